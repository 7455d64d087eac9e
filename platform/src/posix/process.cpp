// Programs are started detached: a child forks the program and ends at once,
// so the program belongs to init and never stays a zombie of ours. It gets its
// own session and /dev/null for its standard streams, so that it holds no
// terminal or pipe of the caller.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "posix/native_path.h"

namespace platform {
namespace {

// Splits a command line as the Windows C runtime does: blanks separate words
// outside double quotes; 2n backslashes before a quote give n and the quote
// toggles quoting, 2n+1 give n and a literal quote; other backslashes are kept.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < text.size() && text[i] == '\\') {
        ++n;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        word.append(n / 2, '\\');
        if (n % 2 == 1) {
          word += '"';
        } else {
          quoted = !quoted;
        }
      } else {
        word.append(n, '\\');
        --i;
      }
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Starts the program (a path, or a name looked up on PATH); true once it runs.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  int report[2];  // the program's exec error, or end of file once it runs
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    setsid();
    pid_t program = fork();
    if (program == 0) {
      if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
      }
      execvp(argv[0], argv.data());
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    if (program < 0) {
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
    }
    _exit(0);
  }
  close(report[1]);
  if (devNull >= 0) close(devNull);
  if (child < 0) {
    close(report[0]);
    return false;
  }
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return n == 0;
}

bool IsExecutableFile(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

}  // namespace

bool StartHiddenProgram(const std::string& program, const std::string& parameters) {
  if (program.empty()) return false;
  return StartDetached(ToNative(program), SplitParameters(parameters));
}

bool OpenWithShell(const std::string& path, const std::string& parameters, const std::string&) {
  std::string native = ToNative(path);
  struct stat st;
  if (path.empty() || stat(native.c_str(), &st) != 0) return false;
  if (IsExecutableFile(native)) {
    // A relative path is a path here, never a name to look up.
    if (native.find('/') == std::string::npos) native = "./" + native;
    return StartDetached(native, SplitParameters(parameters));
  }
  return StartDetached("xdg-open", {native});
}

}  // namespace platform
