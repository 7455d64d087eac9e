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
  // must be woken to run the queue (later steps ride on that wake). A step
  // that waits for the user (a modal box) counts as shown once it starts.
  bool Push(std::function<void()> step, bool waitsForUser);
  // On the owner's thread with nothing waiting or running: runs the step at
  // once and returns true. Otherwise does nothing and returns false.
  bool RunNowIfIdle(const std::function<void()>& step, bool waitsForUser);
  // Runs the waiting steps, in order, each outside the lock (a step may show a
  // modal box, in whose loop later steps run).
  void Drain();
  // No step waits, and none runs but those that wait for the user.
  bool Idle() const;

 private:
  mutable std::mutex lock_;
  struct Step {
    std::function<void()> run;
    bool waitsForUser;
  };
  std::deque<Step> waiting_;
  int pending_ = 0;  // waiting, and running without waiting for the user
  std::thread::id owner_;
};
