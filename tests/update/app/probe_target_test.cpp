// The probe's target from string 105 and the update address.
#include "update/app/probe_target.h"

#include <gtest/gtest.h>

namespace {

// With an empty probe host the target comes from the address, its port 80 or 443 by scheme when
// none is written. A given probe host wins over the address and means port 80 unless a valid port
// follows its colon. With nothing after the colon, or 99999, which is above 65535, the whole text
// stays the host and the port is 80.
TEST(ProbeTargetTest, TheProbeHostOrTheAddressesHostAndPort) {
  const struct {
    const char* probeHost;
    const char* address;
    const char* host;
    unsigned port;
  } cases[] = {
      {"", "http://updates.example.test/UpdateInfo_279.php", "updates.example.test", 80},
      {"", "https://updates.example.test/feed/info.txt", "updates.example.test", 443},
      {"", "http://updates.example.test:8080/info", "updates.example.test", 8080},
      {"", "https://localhost:8443/info", "localhost", 8443},
      {"probe.example.test", "https://updates.example.test:8443/info", "probe.example.test", 80},
      {"probe.example.test:8080", "https://updates.example.test/info", "probe.example.test", 8080},
      {"probe.example.test:", "http://x/", "probe.example.test:", 80},
      {"probe.example.test:99999", "http://x/", "probe.example.test:99999", 80},
      {"", "not an address", "", 0},
      {"", "", "", 0},
  };
  for (const auto& c : cases) {
    ProbeTarget target = ProbeTargetFor(c.probeHost, c.address);
    EXPECT_EQ(target.port, c.port) << c.probeHost << " " << c.address;
    // Port 0 stands for no target; the host is not compared for those rows.
    if (c.port != 0) {
      EXPECT_EQ(target.host, c.host) << c.probeHost << " " << c.address;
    }
  }
}

}  // namespace
