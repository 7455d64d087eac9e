/*
 * Runs a command line through popen, gathering its output until the pipe closes, and quotes text
 * into single words for such lines.
 */
#include "support/shell_posix.h"

#include <sys/wait.h>

#include <cstdio>

namespace tarvo_test {

ShellResult RunShell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, given \' and
  // reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace tarvo_test
