/*
 * Turns the finished digest into lowercase hex, high nibble first (0x3A gives "3a"); a failed
 * Finish gives an empty string.
 */
#include "platform/crypto.h"

namespace platform {

std::string Sha256::FinishHex() {
  unsigned char digest[kSha256Size];
  if (!Finish(digest)) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace platform
