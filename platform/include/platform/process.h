#pragma once
// Starting other programs, never waiting for them.
//
// Parameters are one text, as a Windows command line carries them: words
// separated by spaces, a word with spaces in double quotes. The POSIX half
// splits them by the same rules into the program's arguments, with no shell
// in between.
#include <string>

namespace platform {

// Starts a program by name (looked up as the system does: the program's own
// folder and the search path on Windows, PATH on POSIX) or by path, with its
// window hidden, and does not wait for it (ShellExecuteA, verb "open", no
// working folder, SW_HIDE). True when it was started.
bool StartHiddenProgram(const std::string& program, const std::string& parameters);

// Opens a file, folder or program with the shell, in a normal window
// (ShellExecuteA with the verb, or the default action when the verb is empty;
// SW_SHOWNORMAL). On POSIX an executable file is started with the parameters;
// anything else is handed to xdg-open, and without xdg-open nothing opens.
// True when something was started.
bool OpenWithShell(const std::string& path, const std::string& parameters, const std::string& verb = std::string());

}  // namespace platform
