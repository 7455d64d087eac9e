// What a hand-driven peer does the same way on both systems.
#include "filecourier/raw_peer.h"

std::string RawPeer::ReceiveBytes(std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    std::string part = ReceiveSome(count - bytes.size());
    if (part.empty()) break;
    bytes += part;
  }
  return bytes;
}

bool RawPeer::SendAck(std::uint32_t value) {
  const unsigned char ack[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return SendBytes(std::string(reinterpret_cast<const char*>(ack), 4));
}

bool RawPeer::ReceiveAck(std::uint32_t& value) {
  std::string ack = ReceiveBytes(4);
  if (ack.size() != 4) return false;
  value = 0;
  for (unsigned char c : ack) value = (value << 8) | c;
  return true;
}
