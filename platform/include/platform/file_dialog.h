#pragma once
// The system's dialog for choosing one existing file to open.
#include <string>

#include "platform/window.h"

namespace platform {

// Shows the file-open dialog (GetOpenFileNameA, Explorer style, the one filter
// "All files (*.*)") owned by the window, with the title. On a choice, path is
// the full path (at most 259 bytes) and name the file's name without folder
// (at most 255); false when the user cancels.
//
// The POSIX half has no dialog: the choice is the setting TARVO_OPEN_FILE_CHOICE,
// a path of this system, for headless runs; unset or empty is a cancel.
bool ChooseFileToOpen(WindowHandle owner, const std::string& title, std::string& path, std::string& name);

}  // namespace platform
