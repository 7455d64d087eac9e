/*
 * Shows a message box with one OK button and waits for it; the Error kind adds the error icon.
 */
#include "platform/message_box.h"

#include "win32/windows_support.h"

namespace platform {

int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                   MessageBoxKind kind) {
  UINT type = MB_OK | (kind == MessageBoxKind::Error ? MB_ICONERROR : 0);
  return MessageBoxA(reinterpret_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
}

}  // namespace platform
