#include "update/app/dialog_observer.h"

void DialogObserver::Progress(int percent) {
  Report report;
  report.kind = Report::kProgress;
  report.percent = percent;
  Queue(report);
}

void DialogObserver::Status(const std::string& text) {
  Report report;
  report.kind = Report::kStatus;
  report.end.text = text;
  Queue(report);
}

void DialogObserver::Outcome(const PassEnd& end) {
  Report report;
  report.kind = Report::kOutcome;
  report.end = end;
  Queue(report);
}

void DialogObserver::Queue(Report report) {
  const bool text = report.kind != Report::kProgress;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    wake = text || m_reports.empty();
    m_reports.push_back(std::move(report));
  }
  // A wake-up takes all that queued behind it; a text or the end has one of
  // its own, so that each is a message of the dialog's queue.
  if (wake) platform::PostWindowMessage(m_hDialog, kMsgReports, text ? kTextReport : 0, 0);
}

std::deque<DialogObserver::Report> DialogObserver::Take() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::deque<Report> reports;
  reports.swap(m_reports);
  return reports;
}
