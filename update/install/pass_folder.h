#pragma once
// The folder of a pass in progress (the backup folder): the backup files,
// named by number, and beside them the journal, the settle file that ends a
// pass, and, for a pass that cannot be played back yet, the count of starts
// that tried.
#include <string>

constexpr char kJournalName[] = "journal";
constexpr char kSettleName[] = "settle";
constexpr char kAttemptsName[] = "attempts";

// Removes the folder with its backup files, which lie directly in it.
void RemoveBackup(const std::string& folder);

// Removes what a pass left in its folder, all but its settle file.
void ClearPass(const std::string& folder);
