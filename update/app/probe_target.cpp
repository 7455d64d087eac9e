/*
 * Picks the host and port for the connection probe: a configured probe host comes first, and the
 * update address is split only when there is none.
 */
#include "update/app/probe_target.h"

#include "platform/http.h"

namespace {
constexpr std::uint16_t kClassicProbePort = 80;

// "host:port" with 1 to 5 digits and a port of 1 to 65535.
bool SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  std::size_t colon = text.rfind(':');
  // At most five digits keeps the value at 99999 or below, so it cannot overflow before the range
  // test, which then refuses 65536.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon - 1 > 5) return false;
  unsigned value = 0;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (value == 0 || value > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}
}  // namespace

ProbeTarget ProbeTargetFor(const std::string& probeHost, const std::string& updateAddress) {
  ProbeTarget target;
  if (!probeHost.empty()) {
    if (!SplitHostPort(probeHost, target.host, target.port)) {
      // Text the split refuses is taken whole as the host. The split writes its outputs only on
      // success, so nothing half-read is left here.
      target.host = probeHost;
      target.port = kClassicProbePort;
    }
    return target;
  }
  platform::HttpAddress address;
  if (!platform::SplitHttpAddress(updateAddress, address) || address.port == 0 || address.port > 65535) return target;
  target.host = address.host;
  target.port = static_cast<std::uint16_t>(address.port);
  return target;
}
