/*
 * Converts OEM and UTF-8 text to the system's ANSI code page, the latter by way of UTF-16, and
 * tests for DBCS lead bytes.
 */
#include "platform/text.h"

#include <vector>

#include "win32/windows_support.h"

namespace platform {

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(CP_ACP, byte) != FALSE; }

std::string OemTextToAnsi(const std::string& text) {
  if (text.empty()) return text;
  // The conversion keeps the byte count, so the output buffer takes the input's size.
  std::vector<char> buffer(text.begin(), text.end());
  OemToCharBuffA(text.data(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::string(buffer.data(), buffer.size());
}

std::string Utf8ToAnsi(const std::string& text) {
  if (text.empty()) return text;
  // The first call of each pair only measures. With explicit lengths no NUL is counted, so the
  // vectors hold just the text.
  int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide <= 0) return std::string();
  std::vector<wchar_t> utf16(static_cast<std::size_t>(wide));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf16.data(), wide);
  int bytes = WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::vector<char> ansi(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_ACP, 0, utf16.data(), wide, ansi.data(), bytes, nullptr, nullptr);
  return std::string(ansi.data(), ansi.size());
}

}  // namespace platform
