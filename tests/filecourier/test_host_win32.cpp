/*
 * Runs the chat host as a separate program and learns what it received from its log file. The
 * constructor starts the program and polls the log until the first line names the window. Each
 * later line is one message, and Messages reads and parses the whole log anew on each call. The
 * destructor asks the window to close and ends the process if it doesn't go.
 */
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "filecourier/test_host.h"
#include "filecourier/windows_paths.h"
#include "support/scratch.h"
#include "win32/windows_support.h"

namespace tarvo_test {
namespace {

// A log that doesn't exist yet reads as empty text, which the constructor's polling relies on.
std::string ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

struct TestHost::State {
  ScratchFolder folder;
  std::string log;
  // Zeroed, so a null hProcess tells the destructor that no program was started.
  PROCESS_INFORMATION process{};
};

TestHost::TestHost() : state_(new State) {
  state_->log = state_->folder.Join("host.log");
  std::string command = "\"" + WindowsPathOf(TARVO_TEST_HOST_PROGRAM) + "\" \"" + state_->log + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &state_->process)) {
    return;
  }
  // Bounded wait for the window to exist.
  for (int i = 0; i < 600 && handle_ == 0; ++i) {
    const std::string text = ReadLog(state_->log);
    unsigned long window = 0;
    // Waits for the line's end, since a number read from a half-written line could be cut short.
    // With 600 tries of 50 ms the wait is about 30 seconds, after which handle_ stays 0.
    if (text.size() > 6 && text.find('\n') != std::string::npos &&
        std::sscanf(text.c_str(), "ready %lu", &window) == 1) {
      handle_ = window;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

TestHost::~TestHost() {
  if (state_->process.hProcess) {
    if (handle_) PostMessageA(reinterpret_cast<HWND>(handle_), WM_CLOSE, 0, 0);
    if (WaitForSingleObject(state_->process.hProcess, 10000) != WAIT_OBJECT_0) {
      TerminateProcess(state_->process.hProcess, 1);
    }
    CloseHandle(state_->process.hProcess);
    CloseHandle(state_->process.hThread);
  }
  delete state_;
}

std::vector<HostMessage> TestHost::Messages() const {
  std::vector<HostMessage> messages;
  std::istringstream lines(ReadLog(state_->log));
  std::string line;
  std::getline(lines, line);  // "ready"
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    HostMessage message;
    unsigned long sender = 0;
    std::string hex;
    fields >> message.tag >> message.size >> sender >> hex;
    message.sender = sender;
    // Two hex digits make one byte: "410a" becomes 'A' and a line feed. An empty block has no
    // digits and leaves data empty.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      message.data.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    messages.push_back(message);
  }
  return messages;
}

}  // namespace tarvo_test
