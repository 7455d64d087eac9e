/*
 * Converts UTF-8 text to code page 949 one character at a time and stops at the first one that
 * cannot be kept. CharacterLength finds where a character ends, ASCII is copied as it is, and
 * ToCodePage949 converts the rest, an empty result meaning refusal. On failure the output still
 * holds the part converted so far, so it is of use only after true.
 */
#include "update/sign/code_page_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/text.h"
#endif

namespace {

// One character in code page 949 whatever this machine's own code page is;
// empty when 949 has no such character (no best-fit stand-in either).
std::string ToCodePage949(const std::string& character) {
#ifdef _WIN32
  // One character takes at most two UTF-16 units, so this has room to spare.
  wchar_t wide[4];
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                        static_cast<int>(character.size()), wide, 4);
  char bytes[8];
  BOOL defaulted = FALSE;
  const int size = units <= 0 ? 0 : WideCharToMultiByte(949, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes,
                                                         nullptr, &defaulted);
  return size <= 0 || defaulted ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
#else
  const std::string converted = platform::Utf8ToAnsi(character);
  // ASCII characters do not come this way, so a lone '?' can only be the replacement for a
  // character that did not convert.
  return converted == "?" ? std::string() : converted;
#endif
}

// The length of the UTF-8 character at text[at]; 0 when it is none.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Bytes from 0x80 to 0xC1 cannot start a character; a lead of 0xEA, for example, asks for three
  // bytes.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5                   ? 4
                                                                             : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

bool Utf8ToCodePage(const std::string& utf8, std::string& ansi, std::string& problem) {
  ansi.clear();
  // The column counts characters, not bytes: after one ASCII letter and one three-byte character,
  // "at" is 4 and the column is 3.
  for (std::size_t at = 0, column = 1; at < utf8.size(); ++column) {
    const std::size_t length = CharacterLength(utf8, at);
    if (length == 0) {
      problem = "column " + std::to_string(column) + ": not UTF-8 (save the file as UTF-8)";
      return false;
    }
    const std::string character = utf8.substr(at, length);
    const std::string converted = length == 1 ? character : ToCodePage949(character);
    if (converted.empty()) {
      problem = "column " + std::to_string(column) + ": " + character + " is not in code page 949, which the updater "
                "writes";
      return false;
    }
    ansi += converted;
    at += length;
  }
  return true;
}
