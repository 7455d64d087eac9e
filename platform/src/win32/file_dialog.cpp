#include "platform/file_dialog.h"

#include "win32/windows_support.h"
#include <commdlg.h>

#include "win32/window_placement.h"

namespace platform {

namespace {

// The Explorer-style dialog is the hook's parent. Once it is laid out, it
// goes to the centre of its owner, inside the screen's work area (the system
// puts it at the owner's top-left corner, where its buttons can fall off).
UINT_PTR CALLBACK PlaceChooser(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY || reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code != CDN_INITDONE) return 0;
  HWND chooser = GetParent(hook);
  RECT owner;
  HWND ownerWindow = GetWindow(chooser, GW_OWNER);
  if (!ownerWindow || !GetWindowRect(ownerWindow, &owner)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &owner, 0);
  win32::CentreWindowWithin(chooser, owner);
  return 0;
}

}  // namespace

bool ChooseFileToOpen(WindowHandle owner, const std::string& title, std::string& path, std::string& name) {
  char full[260] = {};
  char bare[256] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = reinterpret_cast<HWND>(owner);
  ofn.lpstrFilter = "All files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = full;
  ofn.nMaxFile = sizeof full;
  ofn.lpstrFileTitle = bare;
  ofn.nMaxFileTitle = sizeof bare;
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
  ofn.lpfnHook = PlaceChooser;
  if (!GetOpenFileNameA(&ofn)) return false;
  path = full;
  name = bare;
  return true;
}

}  // namespace platform
