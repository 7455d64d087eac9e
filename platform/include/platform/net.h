#pragma once
// IPv4 stream sockets: Windows Sockets 1.1 on Win32, BSD sockets on POSIX.
//
// A socket is a plain word (SocketHandle) so that two threads can share it in
// a std::atomic: one thread may wake the other from a blocked accept or
// receive (WakeSocket); the owner closes the socket after its call returned.
#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// The socket library for as long as it is started (WSAStartup 1.1 and
// WSACleanup on Win32; nothing to do on POSIX). Stopped by its destructor too.
class NetSession {
 public:
  NetSession() = default;
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  bool Start();
  void Stop();

 private:
  bool started_ = false;
};

// A new IPv4 stream socket, or kNoSocket.
SocketHandle OpenStreamSocket();
// Shuts the socket down and closes it; kNoSocket is ignored. Only the thread
// that may be blocked on the socket closes it: another one wakes it instead.
void CloseSocket(SocketHandle socket);
// From any thread: a call blocked on the socket held in word returns (an
// accept with kNoSocket, a receive or send with 0 or -1). The socket stays in
// word for its owner to close, except where only closing ends the blocked
// call (a listening socket of Windows Sockets): it is closed here then, and
// word cleared. A wake never meets a close half-way.
void WakeSocket(std::atomic<SocketHandle>& word);

// Binds to any local address and a port the system picks.
bool BindAnyPort(SocketHandle socket);
// The local port the socket is bound to.
bool LocalPort(SocketHandle socket, std::uint32_t& port);
bool Listen(SocketHandle socket, int backlog);
// One connection from the listening socket, or kNoSocket.
SocketHandle AcceptConnection(SocketHandle listening);
// Connects to an IPv4 address given in host byte order (a.b.c.d is a*2^24 + ... + d).
bool ConnectIPv4(SocketHandle socket, std::uint32_t address, std::uint16_t port);

// Small writes (acknowledgements) leave at once instead of waiting on
// Nagle's algorithm for the peer's acknowledgement of earlier data.
bool SendWithoutDelay(SocketHandle socket);

// Asks for send and receive buffers of the socket of this many bytes each
// (the system may give less).
bool SetSocketBuffers(SocketHandle socket, int bytes);

// One receive or send of at most count bytes: the bytes moved, 0 at the end of
// the stream (or for a count of 0), -1 on a socket error.
int ReceiveSome(SocketHandle socket, void* buffer, int count);
int SendSome(SocketHandle socket, const void* buffer, int count);

// The first IPv4 address of this machine's host name (gethostname, then
// gethostbyname), in host byte order; false when either cannot be had.
bool OwnIPv4Address(std::uint32_t& address);

// Connects once to host:port with the system's own time-out and closes the
// connection again; true when the connection was made. Starts the socket
// library itself.
bool ConnectOnce(const std::string& host, std::uint16_t port);

}  // namespace platform
