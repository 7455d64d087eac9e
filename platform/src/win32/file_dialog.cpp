/*
 * Shows the standard open dialog and returns the chosen file's full path and bare name, or false
 * with both untouched when the user cancels or the dialog fails.
 */
#include "platform/file_dialog.h"

#include "win32/windows_support.h"
#include <commdlg.h>

namespace platform {

bool ChooseFileToOpen(WindowHandle owner, const std::string& title, std::string& path, std::string& name) {
  char full[260] = {};
  char bare[256] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = reinterpret_cast<HWND>(owner);
  // Pairs of label and pattern; the literal's own terminator supplies the second null that ends
  // the list.
  ofn.lpstrFilter = "All files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = full;
  ofn.nMaxFile = sizeof full;
  ofn.lpstrFileTitle = bare;
  ofn.nMaxFileTitle = sizeof bare;
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_EXPLORER;
  if (!GetOpenFileNameA(&ofn)) return false;
  path = full;
  name = bare;
  return true;
}

}  // namespace platform
