// The POSIX half's sockets in a process that takes timer signals, as one run
// by a fuzzer or a profiler does.
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

std::atomic<int> g_signals{0};
void CountSignal(int) { ++g_signals; }

// A connect that a signal breaks off goes on in the background; it still
// ends connected. The listener's queue is full, so that the connect waits
// (for the system's retry of its first packet) and the timer's signals fall
// inside it; the queue gets room only once three of them have come (or the
// connect has given up).
TEST(NetPosixTest, AConnectBrokenOffByASignalStillConnects) {
  platform::NetSession session;
  ASSERT_TRUE(session.Start());
  const platform::SocketHandle listening = platform::OpenStreamSocket();
  std::uint32_t port = 0;
  ASSERT_TRUE(platform::BindAnyPort(listening) && platform::LocalPort(listening, port) &&
              platform::Listen(listening, 1));
  std::vector<platform::SocketHandle> queued;
  for (int i = 0; i < 2; ++i) {  // a backlog of 1 holds two
    queued.push_back(platform::OpenStreamSocket());
    ASSERT_TRUE(platform::ConnectIPv4(queued.back(), kLoopback, static_cast<std::uint16_t>(port)));
  }

  struct sigaction counting {}, before{};
  counting.sa_handler = CountSignal;  // no SA_RESTART: a waiting call ends with EINTR
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &counting, &before), 0);
  g_signals = 0;
  std::atomic<bool> returned{false};
  std::thread accepter([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the signals are the connect's
    while (g_signals < 3 && !returned) std::this_thread::yield();
    platform::CloseSocket(platform::AcceptConnection(listening));
  });
  itimerval every{{0, 20000}, {0, 20000}};
  setitimer(ITIMER_REAL, &every, nullptr);
  const platform::SocketHandle client = platform::OpenStreamSocket();
  const bool connected = platform::ConnectIPv4(client, kLoopback, static_cast<std::uint16_t>(port));
  returned = true;
  const int signals = g_signals;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  accepter.join();
  sigaction(SIGALRM, &before, nullptr);

  EXPECT_TRUE(connected);
  EXPECT_GE(signals, 3) << "the connect did not wait";
  platform::CloseSocket(client);
  for (platform::SocketHandle s : queued) platform::CloseSocket(s);
  platform::CloseSocket(listening);
}

}  // namespace
