// The socket layer over real loopback TCP.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

class NetTest : public testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can rely on a started
  // session.
  void SetUp() override { ASSERT_TRUE(session_.Start()); }
  platform::NetSession session_;
};

// A listening socket on a port the system chose.
platform::SocketHandle ListenAnywhere(std::uint32_t& port) {
  // The port is known only after the bind, so it is read back before listening. The checks are
  // EXPECTs because gtest's ASSERTs cannot be used in a function that returns a value. The caller
  // closes the socket.
  platform::SocketHandle s = platform::OpenStreamSocket();
  EXPECT_NE(s, platform::kNoSocket);
  EXPECT_TRUE(platform::BindAnyPort(s));
  EXPECT_TRUE(platform::LocalPort(s, port));
  EXPECT_NE(port, 0u);
  EXPECT_TRUE(platform::Listen(s, 1));
  return s;
}

TEST_F(NetTest, BytesCrossBothWaysAndTheEndOfStreamReadsAsZero) {
  std::uint32_t port = 0;
  platform::SocketHandle listening = ListenAnywhere(port);
  platform::SocketHandle client = platform::OpenStreamSocket();
  // This succeeds before anything accepts, because the system completes the connection in the
  // listener's queue; one thread can therefore play both sides.
  ASSERT_TRUE(platform::ConnectIPv4(client, kLoopback, static_cast<std::uint16_t>(port)));
  platform::SocketHandle server = platform::AcceptConnection(listening);
  ASSERT_NE(server, platform::kNoSocket);

  ASSERT_EQ(platform::SendSome(client, "hello", 5), 5);
  char buffer[16] = {};
  int got = 0;
  // TCP keeps no message boundaries, so the five bytes may come in parts: after a first read of 2,
  // the next asks for 3 at buffer + 2.
  while (got < 5) {
    int n = platform::ReceiveSome(server, buffer + got, 5 - got);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ASSERT_EQ(platform::SendSome(server, "\x00\x01\x02\x03", 4), 4);
  got = 0;
  while (got < 4) {
    int n = platform::ReceiveSome(client, buffer + got, 4 - got);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::memcmp(buffer, "\x00\x01\x02\x03", 4), 0);

  // Asking for no bytes also gives 0 while the connection is still open, so a 0 means end of
  // stream only when the size asked for was not 0.
  EXPECT_EQ(platform::ReceiveSome(server, buffer, 0), 0);
  platform::CloseSocket(client);
  EXPECT_EQ(platform::ReceiveSome(server, buffer, sizeof buffer), 0);
  platform::CloseSocket(server);
  platform::CloseSocket(listening);
}

TEST_F(NetTest, WakingFromAnotherThreadEndsABlockedAccept) {
  std::uint32_t port = 0;
  std::atomic<platform::SocketHandle> listening{ListenAnywhere(port)};
  std::atomic<bool> done{false};
  platform::SocketHandle accepted = 0;
  std::thread worker([&] {
    accepted = platform::AcceptConnection(listening.load());
    done = true;
  });
  // Let the worker reach its accept; the outcome does not depend on it.
  for (int i = 0; i < 20 && !done; ++i) std::this_thread::yield();
  // Waking does not give up the handle. It is closed only after the join, so the worker cannot use
  // a number the system has already handed out again.
  platform::WakeSocket(listening);
  worker.join();
  EXPECT_EQ(accepted, platform::kNoSocket);
  platform::CloseSocket(listening.exchange(platform::kNoSocket));
}

TEST_F(NetTest, WakingFromAnotherThreadEndsABlockedReceive) {
  std::uint32_t port = 0;
  platform::SocketHandle listening = ListenAnywhere(port);
  std::atomic<platform::SocketHandle> client{platform::OpenStreamSocket()};
  ASSERT_TRUE(platform::ConnectIPv4(client.load(), kLoopback, static_cast<std::uint16_t>(port)));
  platform::SocketHandle server = platform::AcceptConnection(listening);
  // Starts at 1 so that the check below passes only if the receive really returned 0 or an error.
  int result = 1;
  std::thread worker([&] {
    char buffer[8];
    result = platform::ReceiveSome(client.load(), buffer, sizeof buffer);
  });
  std::this_thread::yield();
  // The server end stays open and sends nothing, so only this wake can end the receive.
  platform::WakeSocket(client);
  worker.join();
  EXPECT_LE(result, 0);
  platform::CloseSocket(client.exchange(platform::kNoSocket));
  platform::CloseSocket(server);
  platform::CloseSocket(listening);
}

TEST_F(NetTest, ConnectingToAPortNobodyListensOnFails) {
  std::uint32_t port = 0;
  platform::SocketHandle s = platform::OpenStreamSocket();
  // Keeping the port bound stops others from listening on it, so the refusal is certain for as
  // long as this socket is open.
  ASSERT_TRUE(platform::BindAnyPort(s));
  ASSERT_TRUE(platform::LocalPort(s, port));  // bound, never listening
  platform::SocketHandle client = platform::OpenStreamSocket();
  EXPECT_FALSE(platform::ConnectIPv4(client, kLoopback, static_cast<std::uint16_t>(port)));
  EXPECT_FALSE(platform::ConnectOnce("127.0.0.1", static_cast<std::uint16_t>(port)));
  platform::CloseSocket(client);
  platform::CloseSocket(s);
}

TEST_F(NetTest, ConnectOnceReachesAListenerByName) {
  std::uint32_t port = 0;
  platform::SocketHandle listening = ListenAnywhere(port);
  // Nobody accepts here; the listener's queue is enough for a connect to succeed.
  EXPECT_TRUE(platform::ConnectOnce("localhost", static_cast<std::uint16_t>(port)));
  EXPECT_TRUE(platform::ConnectOnce("127.0.0.1", static_cast<std::uint16_t>(port)));
  platform::CloseSocket(listening);
}

TEST_F(NetTest, OwnAddressIsTheHostNamesAddress) {
  std::uint32_t address = 0;
  ASSERT_TRUE(platform::OwnIPv4Address(address));
  // The address depends on the machine, so only its being set can be checked.
  EXPECT_NE(address, 0u);
}

}  // namespace
