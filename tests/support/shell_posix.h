#pragma once
// Running real command-line tools from a native test (POSIX only).
#include <string>

namespace tarvo_test {

struct ShellResult {
  int code = -1;       // the exit code; -1 when the command did not end normally
  std::string output;  // standard output and standard error together
};

// Runs the command line with /bin/sh and waits for it.
ShellResult RunShell(const std::string& command);
// The text as one word of a shell command line.
std::string ShellQuote(const std::string& text);

}  // namespace tarvo_test
