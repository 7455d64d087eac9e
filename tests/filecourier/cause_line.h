#pragma once
// A failure box's text: what the program has always said, exactly, then a
// line of its own that names the system's cause ("disk full (system error
// 28)"). The code after the cause's words differs between the halves.
#include <gtest/gtest.h>

#include <string>

namespace tarvo_test {

inline ::testing::AssertionResult SaysWithCause(const std::string& box, const std::string& text,
                                                const std::string& causeWords) {
  const std::string head = text + "\r\n";
  const std::string line = box.size() > head.size() ? box.substr(head.size()) : std::string();
  const bool named = causeWords.empty() ? !line.empty() : line.rfind(causeWords + " (system error ", 0) == 0;
  if (box.compare(0, head.size(), head) == 0 && named && line.find('\n') == std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "box text \"" << box << "\" is not \"" << text << "\" and a line naming \""
                                       << (causeWords.empty() ? "a system error" : causeWords) << "\"";
}

}  // namespace tarvo_test
