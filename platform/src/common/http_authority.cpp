#include "common/http_authority.h"

namespace platform::http_address {

bool AuthorityIsWellFormed(const std::string& address) {
  const std::size_t sep = address.find("://");
  if (sep == std::string::npos) return true;
  const std::size_t start = sep + 3;
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string::npos) end = address.size();
  std::string authority = address.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  // The bracketed literal, if any, is set aside: what follows it is the port.
  std::string rest = authority;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  }
  if (rest.find_first_of("[]") != std::string::npos) return false;
  const std::size_t colon = rest.find(':');
  return colon == std::string::npos || rest.find(':', colon + 1) == std::string::npos;
}

}  // namespace platform::http_address
