/*
 * Turns a path into a one-word name and formats the two announcement lines into the caller's
 * 512-byte array. The builders insert nick and name as given, so spaces must be replaced
 * beforehand. Each zeroes the array first, and snprintf writes at most 511 bytes and a NUL.
 */
#include "filecourier/offer_lines.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"

std::string SpacesToUnderscores(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '_';
  return text;
}

// "C:\my files\a b.txt" gives "a_b.txt"; the folder is cut off first.
std::string OfferedFileName(const std::string& path) {
  std::size_t slash = platform::FindLastBackslash(path);
  return SpacesToUnderscores(slash == std::string::npos ? path : path.substr(slash + 1));
}

void BuildNoticeLine(char (&line)[kIrcLineBytes], const char* nick, const char* name, std::uint32_t address) {
  std::memset(line, 0, sizeof line);
  // The shifts take the host-order address apart from its highest byte down.
  std::snprintf(line, sizeof line, "NOTICE %s :DCC SEND %s (%i.%i.%i.%i)\r\n", nick, name,
                static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
                static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
}

void BuildOfferLine(char (&line)[kIrcLineBytes], const char* nick, const char* name, std::uint32_t address,
                    std::uint32_t port, std::uint64_t size) {
  std::memset(line, 0, sizeof line);
  std::snprintf(line, sizeof line, "PRIVMSG %s :\001DCC SEND %s %lu %lu %llu\001\r\n", nick, name,
                static_cast<unsigned long>(address), static_cast<unsigned long>(port),
                static_cast<unsigned long long>(size));
}
