// Any text as an update or archive address: SplitHttpAddress either refuses it
// or gives parts that name one server and one object, and splitting the
// address those parts make gives the same parts again.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/http.h"

namespace {

bool Unsafe(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || std::string("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string::npos;
}

// A ':' in a host stands only inside a bracketed literal.
bool HostHoldsNoStrayColon(const std::string& host) {
  if (host.find(':') == std::string::npos) return true;
  return host.size() >= 2 && host.front() == '[' && host.back() == ']' &&
         host.find_first_of("[]", 1) == host.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  platform::HttpAddress parts;
  if (!platform::SplitHttpAddress(address, parts)) return 0;

  fuzz::Require(!parts.scheme.empty() && !parts.host.empty(), "a split address has a scheme and a host");
  fuzz::Require(HostHoldsNoStrayColon(parts.host), "a host holds no ':' that is not a port's");
  fuzz::Require(parts.host.find_first_of("/?#@") == std::string::npos, "the host ends before the path and the credentials");
  fuzz::Require(parts.port <= 65535 && (parts.port != 0 || (parts.scheme != "http" && parts.scheme != "https")),
                "an http address has a port");
  fuzz::Require(!parts.object.empty() && parts.object[0] == '/', "the object is an absolute path");
  fuzz::Require(parts.object.find('#') == std::string::npos, "the fragment is never sent");
  const std::string path = parts.object.substr(0, parts.object.find('?'));
  for (unsigned char c : path) fuzz::Require(!Unsafe(c), "the path is sent encoded");

  platform::HttpAddress again;
  const std::string rebuilt = parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port) + parts.object;
  fuzz::Require(parts.port == 0 || platform::SplitHttpAddress(rebuilt, again), "the split parts make an address");
  if (parts.port != 0) {
    fuzz::Require(again.scheme == parts.scheme && again.host == parts.host && again.port == parts.port &&
                      again.object == parts.object,
                  "splitting is idempotent");
  }
  return 0;
}
