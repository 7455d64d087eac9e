#include "filecourier/free_name.h"

#include <cstdio>
#include <string>

#include "platform/text.h"

namespace {

// The stem cut to at most `bytes` bytes without splitting a double-byte
// character; never below the folder part (`nameStart`).
std::string CutStem(const std::string& stem, std::size_t nameStart, std::size_t bytes) {
  std::size_t end = nameStart;
  for (std::size_t i = nameStart; i < stem.size();) {
    const std::size_t width = platform::IsLeadByte(static_cast<unsigned char>(stem[i])) && i + 1 < stem.size() ? 2 : 1;
    if (i + width > bytes) break;
    i += width;
    end = i;
  }
  return stem.substr(0, end);
}

}  // namespace

bool NameBeside(const char* path, int n, char (&out)[kPathBytes]) {
  const std::string whole = path;
  const std::size_t slash = platform::FindLastBackslash(whole);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot that begins the name (".profile") starts no extension. CP949 trail
  // bytes are never '.', so a byte search finds the right one.
  std::size_t dot = whole.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = whole.size();
  const std::string stem = whole.substr(0, dot), extension = whole.substr(dot);
  const std::string number = " (" + std::to_string(n) + ")";
  out[0] = '\0';
  // Room for the number, the extension and the terminating zero.
  const std::size_t room = number.size() + extension.size() + 1;
  if (room > sizeof out) return false;
  const std::string kept = CutStem(stem, nameStart, sizeof out - room);
  if (kept.size() == nameStart) return false;  // nothing of the name would be left
  const int length = std::snprintf(out, sizeof out, "%s%s%s", kept.c_str(), number.c_str(), extension.c_str());
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof out) return true;
  out[0] = '\0';
  return false;
}

platform::File CreateFileBeside(const char* path, char (&out)[kPathBytes]) {
  for (int n = 1; n <= kMostBeside && NameBeside(path, n, out); ++n) {
    bool existed = false;
    platform::File file = platform::File::CreateNew(out, platform::File::Share::None, &existed);
    if (file.IsOpen()) return file;
    if (!existed) break;
  }
  out[0] = '\0';
  return platform::File();
}

platform::File OpenPartialBeside(const char* path, std::uint64_t most, char (&out)[kPathBytes], std::uint64_t& length) {
  for (int n = 1; n <= kMostBeside && NameBeside(path, n, out); ++n) {
    bool existed = false;
    length = 0;
    platform::File file = platform::File::CreateNew(out, platform::File::Share::None, &existed);
    if (file.IsOpen()) return file;
    if (!existed && !platform::QueryPath(out).exists) break;
    // Taken: by a receive that holds it (the open fails), or left by one that
    // broke off, whose bytes are weighed as any found file's. A file of the
    // whole size may be one that a receive has just closed to move it.
    file = platform::File::OpenWriteExisting(out, platform::File::Share::None);
    if (file.IsOpen() && file.SeekToEnd(&length) && length < most) return file;
  }
  out[0] = '\0';
  length = 0;
  return platform::File();
}
