/*
 * Passes the Windows entry on to ProgramMain and wraps the system calls for COM, bar controls and
 * thread locale.
 */
#include "platform/program_entry.h"

#include "win32/windows_support.h"
// After <windows.h>, which they need.
#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int showCommand) {
  return ProgramMain(arguments, showCommand);
}

namespace platform {

// S_FALSE, given when COM was already initialised on this thread, also counts as success and needs
// its CoUninitialize.
ComApartment::ComApartment() : started_(SUCCEEDED(CoInitialize(nullptr))) {}

ComApartment::~ComApartment() {
  if (started_) CoUninitialize();
}

void InitBarControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
}

void UseKoreanThreadLocale() { SetThreadLocale(MAKELCID(0x0412, SORT_DEFAULT)); }

}  // namespace platform
