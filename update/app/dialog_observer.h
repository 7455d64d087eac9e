#pragma once
// The update dialog's side of the job's reports: the job's thread queues them
// and posts the dialog a wake-up (a posted message returns at once, and to a
// window that is gone does nothing): one for each text and for the end, one
// for progress only while no other waits. The dialog's thread takes them in
// their order and shows them.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/window.h"
#include "update/app/pass_observer.h"

class DialogObserver : public PassObserver {
 public:
  struct Report {
    enum Kind { kProgress, kStatus, kOutcome } kind = kProgress;
    int percent = 0;
    PassEnd end;  // kStatus: its text
  };
  // The message posted to the dialog when reports wait.
  // WM_APP + 1: above the dialog manager's own (WM_USER + 1 is DM_SETDEFID).
  static constexpr unsigned kMsgReports = 0x8001;
  // The wake-up's wParam for a text or the end (0: progress).
  static constexpr std::uintptr_t kTextReport = 1;

  explicit DialogObserver(platform::WindowHandle dialog) : m_hDialog(dialog) {}

  void Progress(int percent) override;
  void Status(const std::string& text) override;
  void Outcome(const PassEnd& end) override;

  // On the dialog's thread: what was reported since the last call, in order.
  std::deque<Report> Take();

 private:
  void Queue(Report report);

  const platform::WindowHandle m_hDialog;
  std::mutex m_lock;
  std::deque<Report> m_reports;
};
