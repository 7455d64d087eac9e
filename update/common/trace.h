#pragma once
// The updater's diagnostic trace, printf-style. Its texts never reach the user:
// a release build writes them nowhere; a build with TARVO_TRACE sends them to
// the debugger output (standard error on POSIX). A sink, when one is set, sees
// every text, so that tests can read what the engine and the runner report.
#include <string>

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

using TraceSink = void (*)(const std::string& text);
// Sets the sink (nullptr removes it); safe to call while other threads trace.
void SetTraceSink(TraceSink sink);
