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

bool DisplayQueue::Push(std::function<void()> step) {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_.push_back(std::move(step));
  ++pending_;
  return waiting_.size() == 1;
}

bool DisplayQueue::RunNowIfIdle(const std::function<void()>& step) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (owner_ != std::this_thread::get_id() || pending_ != 0) return false;
    ++pending_;
  }
  step();
  std::lock_guard<std::mutex> guard(lock_);
  --pending_;
  return true;
}

void DisplayQueue::Drain() {
  for (;;) {
    std::function<void()> step;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (waiting_.empty()) return;
      step = std::move(waiting_.front());
      waiting_.pop_front();
    }
    step();
    std::lock_guard<std::mutex> guard(lock_);
    --pending_;
  }
}

bool DisplayQueue::Idle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_ == 0;
}
