/*
 * Writes the text's bytes to stderr unchanged, embedded nulls included, with no newline added.
 */
#include "platform/debug_output.h"

#include <cstdio>

namespace platform {
void WriteDebugText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }
}  // namespace platform
