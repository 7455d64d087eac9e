#pragma once
// The chat host's end of the POSIX host channel, for tests: takes each line
// the program hands over and answers it, as the chat program would.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"

class ChatHost {
 public:
  ChatHost();
  ~ChatHost();
  ChatHost(const ChatHost&) = delete;
  ChatHost& operator=(const ChatHost&) = delete;

  // The number that stands for this host on a command line.
  platform::WindowHandle Number() const { return number_; }
  // The lines taken so far (up to their NUL), in order.
  std::vector<std::string> Lines();
  // Waits (generously) until at least count lines have come.
  bool WaitForLines(std::size_t count);

 private:
  void Serve();
  platform::WindowHandle number_;
  int listening_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;
  std::thread thread_;
};
