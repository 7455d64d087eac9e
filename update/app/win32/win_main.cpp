// The program's entry: the single application object runs its pass; the
// process ends with the code of ExitInstance, or earlier inside the pass.
#include "platform/program_entry.h"
#include "update/app/update_app.h"

namespace {
UpdateApp theApp;
}  // namespace

int ProgramMain(const char* commandLine, int) {
  theApp.m_strCmdLine = commandLine ? commandLine : "";
  theApp.InitInstance();
  return theApp.ExitInstance();
}
