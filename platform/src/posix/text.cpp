#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

// Code page 949 (Unified Hangul Code): lead bytes 0x81 to 0xFE.
bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

std::string OemTextToAnsi(const std::string& text) { return text; }

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte),
// so that an unconvertible character turns into one '?'.
std::size_t Utf8SequenceLength(const char* at, std::size_t left) {
  unsigned char lead = static_cast<unsigned char>(*at);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > left) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(at[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& text) {
  std::string out;
  iconv_t cd = iconv_open("CP949", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
  }
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    std::size_t result = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: a character the code page lacks, or broken UTF-8.
    std::size_t skip = Utf8SequenceLength(in, inLeft);
    out += '?';
    in += skip;
    inLeft -= skip;
  }
  iconv_close(cd);
  return out;
}

}  // namespace platform
