/*
 * Steps go from any thread through waiting_ to the owner's Drain; lock_ guards the shared fields
 * but is released while a step runs, so a step may itself push or drain.
 */
#include "filecourier/display_queue.h"

#include <utility>

void DisplayQueue::SetOwner(std::thread::id owner) {
  std::lock_guard<std::mutex> guard(lock_);
  owner_ = owner;
}

bool DisplayQueue::OnOwner() const {
  std::lock_guard<std::mutex> guard(lock_);
  return owner_ == std::this_thread::get_id();
}

bool DisplayQueue::Push(std::function<void()> step, bool waitsForUser) {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_.push_back(Step{std::move(step), waitsForUser});
  ++pending_;
  // Drain pops a step before running it, so a push during the last step's run returns true and
  // wakes the owner again.
  return waiting_.size() == 1;
}

bool DisplayQueue::RunNowIfIdle(const std::function<void()>& step, bool waitsForUser) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (owner_ != std::this_thread::get_id() || pending_ != 0) return false;
    if (!waitsForUser) ++pending_;
  }
  step();
  if (waitsForUser) return true;
  std::lock_guard<std::mutex> guard(lock_);
  --pending_;
  return true;
}

void DisplayQueue::Drain() {
  for (;;) {
    Step step;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (waiting_.empty()) return;
      step = std::move(waiting_.front());
      waiting_.pop_front();
      // Uncounted before it runs, so RunNowIfIdle can still show steps from inside the box's loop.
      if (step.waitsForUser) --pending_;
    }
    step.run();
    if (step.waitsForUser) continue;
    std::lock_guard<std::mutex> guard(lock_);
    --pending_;
  }
}

bool DisplayQueue::Idle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_ == 0;
}
