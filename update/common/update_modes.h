#pragma once
// Update modes, as start-up decides them and the dialog, the download job and
// the install runner read them: the program alone, or option data, the
// client's data file, or both.
#include <string>

enum class UpdateMode { kNothing, kProgram, kOption, kDataFile, kOptionAndDataFile };

// The number the outcome report gives the mode ("mode 5" for option and data file).
inline int ModeNumber(UpdateMode mode) {
  switch (mode) {
    case UpdateMode::kProgram: return 1;
    case UpdateMode::kOption: return 2;
    case UpdateMode::kDataFile: return 3;
    case UpdateMode::kOptionAndDataFile: return 5;
    case UpdateMode::kNothing: break;
  }
  return 0;
}

// Whether the mode brings option data: the install then records its version.
inline bool ModeHasOption(UpdateMode mode) {
  return mode == UpdateMode::kOption || mode == UpdateMode::kOptionAndDataFile;
}
