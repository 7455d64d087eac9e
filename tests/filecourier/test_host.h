#pragma once
// A chat host for tests: it takes the blocks that FileCourier hands over and
// keeps them in order. Natively it listens on the host channel's local socket in
// this process; on Win32 it is a separate program with a real window that logs
// each WM_COPYDATA it receives, so the messages cross between two processes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tarvo_test {

struct HostMessage {
  std::uint32_t tag = 0;
  std::uint32_t size = 0;
  platform::WindowHandle sender = 0;  // wParam
  std::string data;                   // the size bytes of the block
};

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // False when the host could not be set up.
  bool Ready() const { return handle_ != 0; }
  // What the command line names: the host's window, or the channel's number.
  platform::WindowHandle Handle() const { return handle_; }
  // Every block taken so far, in order of arrival.
  std::vector<HostMessage> Messages() const;

 private:
  struct State;
  State* state_;
  platform::WindowHandle handle_ = 0;
};

}  // namespace tarvo_test
