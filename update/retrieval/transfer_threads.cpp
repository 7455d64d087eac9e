#include "update/retrieval/transfer_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Long enough for a stopped transfer to leave the HTTP library, short enough
// that a server that never answers cannot hold the program for long.
constexpr auto kExitWait = std::chrono::seconds(10);

struct LiveThreads {
  std::mutex lock;
  std::condition_variable ended;
  int count = 0;
};

void WaitAtExit();

// Never freed: a thread that outlives the wait at exit still finds it.
LiveThreads& Live() {
  static LiveThreads* live = [] {
    auto* threads = new LiveThreads;
    std::atexit(WaitAtExit);
    return threads;
  }();
  return *live;
}

void WaitAtExit() {
  LiveThreads& live = Live();
  std::unique_lock<std::mutex> lock(live.lock);
  live.ended.wait_for(lock, kExitWait, [&live] { return live.count == 0; });
}

void Leave(LiveThreads& live) {
  {
    std::lock_guard<std::mutex> lock(live.lock);
    --live.count;
  }
  live.ended.notify_all();
}

}  // namespace

bool StartTransferThread(std::function<void()> procedure) {
  LiveThreads& live = Live();
  {
    std::lock_guard<std::mutex> lock(live.lock);
    ++live.count;
  }
  try {
    std::thread([procedure = std::move(procedure), &live]() mutable {
      procedure();
      procedure = nullptr;  // what it holds goes before the count says the thread is done
      Leave(live);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    Leave(live);
    return false;
  }
}
