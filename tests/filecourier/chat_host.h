#pragma once
// The IRC lines a test's chat host has taken, in order (the host itself is
// the dialog tests' TestHost).
#include <string>
#include <vector>

#include "filecourier/test_host.h"

class ChatHost {
 public:
  // The number that stands for this host on a command line.
  platform::WindowHandle Number() const { return host_.Handle(); }
  // The text of each line block, up to its NUL.
  std::vector<std::string> Lines() const;
  // Waits (generously) until at least count lines have come.
  bool WaitForLines(std::size_t count) const;

 private:
  tarvo_test::TestHost host_;
};
