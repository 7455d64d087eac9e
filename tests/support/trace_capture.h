#pragma once
// Collects the updater's trace texts while it lives, from every thread.
#include <string>
#include <vector>

namespace tarvo_test {

class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> Texts() const;
  int Count(const std::string& text) const;
  bool Has(const std::string& text) const { return Count(text) > 0; }
  // Waits (up to a generous limit) until the text has been traced.
  bool WaitFor(const std::string& text) const;
};

}  // namespace tarvo_test
