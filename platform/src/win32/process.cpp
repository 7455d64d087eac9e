/*
 * Starts programs and opens documents through the shell; true means the launch was accepted, and
 * nothing waits for the program to end.
 */
#include "platform/process.h"

#include "win32/windows_support.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace platform {
namespace {

bool Execute(const char* verb, const std::string& file, const std::string& parameters, int show) {
  HINSTANCE result = ShellExecuteA(nullptr, verb, file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                   nullptr, show);
  // Values up to 32 are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

bool StartHiddenProgram(const std::string& program, const std::string& parameters) {
  return Execute("open", program, parameters, SW_HIDE);
}

bool OpenWithShell(const std::string& path, const std::string& parameters, const std::string& verb) {
  // A null verb lets the shell use the file type's default action, which need not be "open".
  return Execute(verb.empty() ? nullptr : verb.c_str(), path, parameters, SW_SHOWNORMAL);
}

}  // namespace platform
