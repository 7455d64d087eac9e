#include "common/http_authority.h"

#include <string>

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
    // An IPv6 literal: hex digits, ':' and the dots of an embedded IPv4 address.
    if (authority.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close) return false;
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  }
  if (rest.find_first_of("[]") != std::string::npos) return false;
  const std::size_t colon = rest.find(':');
  if (colon == std::string::npos) return true;
  // After the host's one ':' comes a port: 1 to 65535, or nothing.
  const std::string port = rest.substr(colon + 1);
  if (port.empty()) return true;
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(port);
  return value >= 1 && value <= 65535;
}

}  // namespace platform::http_address
