/*
 * Cuts a text into PEM blocks by searching for the begin and end marks, moving forward past each
 * block taken or on to the next begin mark.
 */
#include "update/auth/key_ring.h"

#include <cstring>

namespace {
const char kBegin[] = "-----BEGIN PUBLIC KEY-----";
const char kEnd[] = "-----END PUBLIC KEY-----";
}  // namespace

std::vector<std::string> SplitPublicKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  for (;;) {
    std::size_t begin = text.find(kBegin, at);
    if (begin == std::string::npos) break;
    std::size_t end = text.find(kEnd, begin + std::strlen(kBegin));
    if (end == std::string::npos) break;
    // A second BEGIN before this END: the first block is broken, the second counts.
    std::size_t again = text.find(kBegin, begin + std::strlen(kBegin));
    if (again != std::string::npos && again < end) {
      at = again;
      continue;
    }
    end += std::strlen(kEnd);
    // The cut stops at the end mark, so one line feed is added whatever followed it.
    keys.push_back(text.substr(begin, end - begin) + "\n");
    at = end;
  }
  return keys;
}
