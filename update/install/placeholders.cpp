/*
 * Replaces folder placeholders in a text with values from a cache that the whole process shares.
 * An expansion copies the four values out under the lock, then does its replacing on local strings
 * without it. The names, the cases of Find and the cached texts share one index, so a change to
 * one order must be made in all three.
 */
#include "update/install/placeholders.h"

#include <mutex>

#include "platform/fs.h"
#include "platform/resources.h"
#include "update/common/program_folders.h"
#include "update/install/install_settings.h"

namespace {

constexpr int kPlaceholders = 4;
const char* const kNames[kPlaceholders] = {"<WINDIR>", "<WINSYSDIR>", "<PROGRAMFILES>", "<TARGETDIR>"};

std::string Find(int placeholder) {
  switch (placeholder) {
    case 0:
      return platform::WindowsFolder();
    case 1:
      return platform::SystemFolder();
    case 2:
      return ProgramFilesFolder();
    default:
      return ProgramFolder();
  }
}

struct Values {
  std::mutex lock;
  std::string text[kPlaceholders];
};

Values g_values;

// The four values, finding those still empty. The lock is held while they are
// found, so that two first expansions at once find each value only once.
void CurrentValues(std::string (&out)[kPlaceholders]) {
  std::lock_guard<std::mutex> hold(g_values.lock);
  for (int i = 0; i < kPlaceholders; ++i) {
    if (g_values.text[i].empty()) g_values.text[i] = Find(i);
    out[i] = g_values.text[i];
  }
}

void ReplaceAll(std::string& text, const std::string& name, const std::string& value) {
  std::string result;
  std::size_t from = 0;
  // The search goes on behind the name in the old text, so a value that itself holds the name is
  // not expanded again and the loop ends.
  for (std::size_t at; (at = text.find(name, from)) != std::string::npos; from = at + name.size()) {
    result.append(text, from, at - from);
    result += value;
  }
  // Still 0 only when nothing matched: a match at the very start already moves it to the name's
  // length, 8 for the first name.
  if (from == 0) return;
  result.append(text, from, std::string::npos);
  text.swap(result);
}

}  // namespace

std::string ExpandPlaceholders(const std::string& text, const std::string& leafName) {
  std::string values[kPlaceholders];
  CurrentValues(values);
  std::string expanded = text;
  for (int i = 0; i < kPlaceholders; ++i) ReplaceAll(expanded, kNames[i], values[i]);
  if (!leafName.empty()) expanded += "\\" + leafName;
  return expanded;
}

std::string LoadExpandedString(unsigned id, const std::string& leafName) {
  return ExpandPlaceholders(platform::LoadResourceString(id), leafName);
}
