#pragma once
// Where the network probe connects: string 105 when it names a host ("host"
// on port 80, or "host:port"), else the update address's own host and port
// (443 for https, the port it names when it names one), so that a maker who
// sets only the address probes the server that will be asked.
#include <cstdint>
#include <string>

struct ProbeTarget {
  std::string host;
  std::uint16_t port = 0;  // 0: no target (the address cannot be read)
};

ProbeTarget ProbeTargetFor(const std::string& probeHost, const std::string& updateAddress);
