/*
 * Picks the line blocks out of the messages a test's host has recorded and polls them until enough
 * have come. Each poll rebuilds the whole list.
 */
#include "filecourier/chat_host.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "filecourier/host_link.h"

std::vector<std::string> ChatHost::Lines() const {
  std::vector<std::string> lines;
  for (const tarvo_test::HostMessage& message : host_.Messages())
    if (message.tag == kHostLineTag && message.size == kHostLineBytes)
      lines.emplace_back(message.data.c_str(), strnlen(message.data.data(), message.data.size()));
  return lines;
}

bool ChatHost::WaitForLines(std::size_t count) const {
  // The 30 seconds cover the whole wait; a line that arrives does not extend them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Lines().size() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
