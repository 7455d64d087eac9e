#pragma once
// What the steps of a pass see of the job that runs them: whether the user
// cancelled, where a failure's reason goes, the downloader Cancel must reach,
// and the bar.
#include <string>

class HttpDownloader;

class PassControl {
 public:
  virtual bool Cancelled() const = 0;
  // The first reason is what the failed end shows.
  virtual void MarkFailed(const std::string& reason) = 0;
  // The downloader that Cancel aborts while it runs; null when none does.
  virtual void WatchDownloader(HttpDownloader* downloader) = 0;
  // The step's progress in percent, paced.
  virtual void Progress(int percent) = 0;

 protected:
  ~PassControl() = default;
};
