#include "update/app/dialog_observer.h"

void DialogObserver::Progress(int percent) {
  Report report{Report::kProgress};
  report.percent = percent;
  Queue(report);
}

void DialogObserver::Status(const std::string& text) {
  Report report{Report::kStatus};
  report.end.text = text;
  Queue(report);
}

void DialogObserver::Outcome(const PassEnd& end) {
  Report report{Report::kOutcome};
  report.end = end;
  Queue(report);
}

void DialogObserver::Queue(Report report) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    wake = m_reports.empty();
    m_reports.push_back(std::move(report));
  }
  // One wake-up takes all that queued behind it.
  if (wake) platform::PostWindowMessage(m_hDialog, kMsgReports, 0, 0);
}

std::deque<DialogObserver::Report> DialogObserver::Take() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::deque<Report> reports;
  reports.swap(m_reports);
  return reports;
}
