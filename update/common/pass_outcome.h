#pragma once
// The outcome report of one pass: what a maker reads, without a debugger, to
// learn why an update did or did not happen. The layers add lines as they
// decide ("document: refused: ...", "download ...: ...", "row failed: ...");
// the application writes them, after the time, to a small text file beside
// the program when the build names one (string 107; off in release builds,
// which log nothing to a file). Each pass overwrites the file.
#include <string>
#include <vector>

// Adds "key: text" to the report. Safe from any thread.
void NoteOutcome(const std::string& key, const std::string& text);
// The lines so far, and a fresh start (a new pass, or a test).
std::vector<std::string> OutcomeLines();
void ClearOutcome();

// Writes "time: <UTC>", the lines so far and "result: <result>" to the file,
// replacing it; false when it cannot be written. An empty path writes nothing.
bool WriteOutcomeFile(const std::string& path, const std::string& result);
