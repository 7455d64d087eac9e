// FileCourier's process: one transfer dialog, created from the argument string
// that the chat host passes, and the message loop until it is closed.
#include <clocale>
#include <cstring>
#include <new>

#include "filecourier/transfer_dialog.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/program_entry.h"

namespace {

// A line the dialog cannot even be made from: the user still learns why.
int Refuse(const char* text) {
  platform::ShowMessageBox(0, text, "Kelvora File Send", platform::MessageBoxKind::Error);
  return 0;
}

int RunDialog(const char* arguments, int showCommand) {
  std::setlocale(LC_ALL, "korean");
  platform::UseKoreanThreadLocale();
  if (arguments == nullptr || arguments[0] == '\0') {
    return Refuse("파일 전송 명령이 없습니다.\r\n켈보라 메인 프로그램에서 시작하시기 바랍니다.");
  }
  // A longer line cannot be held; cutting it could change what it names.
  if (std::strlen(arguments) >= static_cast<std::size_t>(kCmdLineBytes)) return Refuse("파일 전송 명령이 너무 깁니다.");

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

int ProgramMain(const char* arguments, int showCommand) {
  const platform::ComApartment com;
  platform::InitBarControls();
  return RunDialog(arguments, showCommand);
}
