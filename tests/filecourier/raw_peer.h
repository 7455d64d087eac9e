#pragma once
// A hand-driven DCC peer over real loopback TCP, for what another client may
// do that a copy of FileCourier never does: acknowledge often, claim too much,
// reset the connection, close early, or offer nothing.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/net.h"

class RawPeer {
 public:
  RawPeer() = default;
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Sender role: listens on 127.0.0.1 and a free port.
  bool Listen();
  std::uint32_t Port() const { return port_; }
  bool Accept();
  // Receiver role.
  bool Connect(std::uint32_t port);

  bool SendBytes(const std::string& bytes);
  // Exactly count bytes, or fewer when the stream ends or fails.
  std::string ReceiveBytes(std::size_t count);
  // At most count bytes in one read; empty at the end of the stream.
  std::string ReceiveSome(std::size_t count);
  bool SendAck(std::uint32_t value);
  // The next acknowledgement; false when the stream ends first.
  bool ReceiveAck(std::uint32_t& value);
  // True when the stream has ended (or failed) without further bytes.
  bool AtEnd();
  // True when nothing has arrived and the stream is still open (no waiting).
  bool NothingPending();
  // Ends the connection with a reset instead of an orderly close.
  void Reset();
  void Close();
  // From another thread: a call blocked on the connection returns; Close comes after.
  void Wake();

 private:
  platform::NetSession net_;  // the socket library, where one must be started
  std::intptr_t listening_ = -1;
  std::atomic<std::intptr_t> connection_{-1};  // Wake reads it from another thread
  std::uint32_t port_ = 0;
};
