/*
 * Gathers trace texts in one process-wide list behind a mutex. The constructor empties the list
 * before it installs the sink, and the destructor takes the sink away. Captures must not overlap:
 * a second one would clear the first one's texts, and its end would stop the collecting for both.
 */
#include "support/trace_capture.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "update/common/trace.h"

namespace tarvo_test {
namespace {

std::mutex g_lock;
std::vector<std::string> g_texts;

void Collect(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_texts.push_back(text);
}

}  // namespace

TraceCapture::TraceCapture() {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_texts.clear();
  }
  SetTraceSink(Collect);
}

TraceCapture::~TraceCapture() { SetTraceSink(nullptr); }

// Returns a copy made under the lock, so callers can walk it while other threads go on tracing.
std::vector<std::string> TraceCapture::Texts() const {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_texts;
}

int TraceCapture::Count(const std::string& text) const {
  int count = 0;
  for (const std::string& t : Texts()) count += t == text;
  return count;
}

bool TraceCapture::WaitFor(const std::string& text) const {
  // 3000 rounds of 10 ms make a limit of at least 30 seconds.
  for (int i = 0; i < 3000; ++i) {
    if (Has(text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tarvo_test
