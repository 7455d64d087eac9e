#pragma once
// What start-up offers to update: the update mode and the dialog's message,
// worked out from the installed and the offered versions.
#include <string>

#include "update/common/update_modes.h"

struct VersionSet {
  std::string program;   // the client program
  std::string option;    // option data: server list and bad-file list
  std::string dataFile;  // the client's data file
};

struct UpdateDecision {
  UpdateMode mode = UpdateMode::kNothing;
  std::string message;
  // Why an out-of-date installation is not updated (for the outcome report);
  // empty when nothing was refused.
  std::string refusal;
};

// Versions are compared as byte strings, never as numbers: "1.10" sorts before
// "1.9", and an empty installed version before any offered one.
bool IsOutOfDate(const std::string& installed, const std::string& offered);

// A program update comes alone; otherwise option data and data file add up.
// lowestProgram is the lowest installed program version the update covers
// (empty: any): an installed program below it is refused, with nothing else
// of the document, since its option data and data file belong to the new program.
UpdateDecision DecideUpdate(const VersionSet& installed, const VersionSet& offered,
                            const std::string& lowestProgram = std::string());
