/*
 * Converts between raw bytes and Base64 text, three bytes to four characters at a time through a
 * 24-bit group.
 */
#include "update/auth/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast keeps bytes from 0x80 up from sign-extending into the other bits. A lone "M" gives
    // 0x4D0000, digits 19 and 16, hence "TQ==".
    unsigned long group = static_cast<unsigned char>(bytes[i]) << 16;
    std::size_t left = bytes.size() - i;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    unsigned long group = 0;
    for (int k = 0; k < 4; ++k) {
      // Only the padding places of the last group count as zero; "=" anywhere else has no digit
      // and fails the whole text.
      int digit = k >= 4 - padding ? 0 : Digit(text[i + k]);
      if (digit < 0) return false;
      group = group << 6 | static_cast<unsigned long>(digit);
    }
    // Bits that padding leaves over must be zero, so each text has one meaning.
    if ((padding == 1 && (group & 0xFF)) || (padding == 2 && (group & 0xFFFF))) return false;
    // "TQ==" makes 0x4D0000 and yields the single byte "M"; "TR==" makes 0x4D1000 and was refused
    // above.
    out += static_cast<char>(group >> 16);
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  // The caller's string is written only on success; empty text succeeds with no bytes.
  bytes = out;
  return true;
}
