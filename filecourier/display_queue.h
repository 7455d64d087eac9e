#pragma once
// Steps for the display's thread, queued by any thread: a worker hands its
// reports over and goes on; the display's thread runs them in the order given.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DisplayQueue {
 public:
  // The thread that runs the steps (the dialog's).
  void SetOwner(std::thread::id owner);
  bool OnOwner() const;
  // Queues the step; true when it is the only one waiting, so the owner
  // must be woken to run the queue (later steps ride on that wake).
  bool Push(std::function<void()> step);
  // On the owner's thread with nothing waiting or running: runs the step at
  // once and returns true. Otherwise does nothing and returns false.
  bool RunNowIfIdle(const std::function<void()>& step);
  // Runs the waiting steps, in order, each outside the lock (a step may show a
  // modal box, in whose loop later steps run).
  void Drain();
  // No step waits or runs.
  bool Idle() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::function<void()>> waiting_;
  int pending_ = 0;  // waiting and running
  std::thread::id owner_;
};
