#pragma once
// Message boxes: the only way the programs speak to the user.
#include <string>

#include "platform/window.h"

namespace platform {

enum class MessageBoxKind {
  Plain,  // MB_OK
  Error,  // MB_OK | MB_ICONERROR
};

// Shows a box owned by the window (0: no owner) and returns the button pressed
// (kIdOk). The owner cannot be used until the box is closed.
int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                   MessageBoxKind kind);

}  // namespace platform
