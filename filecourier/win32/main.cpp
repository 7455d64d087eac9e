// FileCourier's process: one transfer dialog, created from the argument string
// that the chat host passes, and the message loop until it is closed.
#include <clocale>
#include <cstring>
#include <new>

#include "filecourier/transfer_dialog.h"
#include "platform/dialog.h"
#include "platform/src/win32/windows_support.h"
#include <commctrl.h>
#include <objbase.h>

namespace {

int RunDialog(const char* arguments, int showCommand) {
  if (arguments == nullptr || arguments[0] == '\0') return 0;
  // A longer line cannot be held; cutting it could change what it names.
  if (std::strlen(arguments) >= static_cast<std::size_t>(kCmdLineBytes)) return 0;

  std::setlocale(LC_ALL, "korean");
  SetThreadLocale(MAKELCID(0x0412, SORT_DEFAULT));

  // Never freed: closing ends the process without waiting for the worker
  // thread, which may still touch the dialog (its socket was just cleaned up
  // under it) until the process is gone.
  TransferDialog* const made = new (std::nothrow) TransferDialog;
  if (!made) return 0;
  TransferDialog& dialog = *made;
  std::memcpy(dialog.m_szCmdLine, arguments, std::strlen(arguments) + 1);
  // Set-up runs inside the creation and may end the program there.
  if (!dialog.Create(kIdDialog)) return 0;
  platform::ShowTopWindow(dialog.Handle(), showCommand);
  return platform::RunMessageLoop();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int showCommand) {
  const HRESULT com = CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);

  const int code = RunDialog(arguments, showCommand);

  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
