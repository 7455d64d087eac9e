#pragma once
// What the update job tells its window: the bar's position, the message's
// text, and how the pass ended. Called on the job's thread; an observer
// publishes and returns at once, it never waits for the window's thread.
#include <string>

struct PassEnd {
  bool installed = false;
  std::string text;  // the message the end shows: completion, or the failure with its reason
};

class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void Progress(int percent) = 0;
  virtual void Status(const std::string& text) = 0;
  // Once, at the end of a pass that was not cancelled.
  virtual void Outcome(const PassEnd& end) = 0;
};
