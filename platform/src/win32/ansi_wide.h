#pragma once
// The ANSI code page's bytes as UTF-16, for the W calls: every text the
// programs hold comes from that code page, so the conversion loses nothing.
#include "win32/windows_support.h"

#include <string>

namespace platform {

inline std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (count <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], count);
  return wide;
}

}  // namespace platform
