#pragma once
// Update modes, as start-up decides them and the dialog, the download jobs and
// the install runner read them: the program alone, or option data and the
// client's data file, which add up.
constexpr int kModeNothing = 0;
constexpr int kModeProgram = 1;
constexpr int kModeOption = 2;
constexpr int kModeDataFile = 3;
constexpr int kModeOptionAndDataFile = kModeOption + kModeDataFile;
