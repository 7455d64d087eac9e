/*
 * Formats a printf-style message into a string and hands it to the sink, an atomic pointer loaded
 * once per call so that its test and its use see the same value.
 */
#include "update/common/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/debug_output.h"

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void Trace(const char* format, ...) {
  TraceSink sink = g_sink.load();
#ifndef TARVO_TRACE
  if (!sink) return;
#endif
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so it works on a copy and args stays fresh for the second
  // vsnprintf.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
#ifdef TARVO_TRACE
  platform::WriteDebugText(text);
#endif
  if (sink) sink(text);
}
