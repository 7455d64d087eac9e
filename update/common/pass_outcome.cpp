#include "update/common/pass_outcome.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/fs.h"

namespace {

struct Report {
  std::mutex lock;
  std::vector<std::string> lines;
};

Report& TheReport() {
  static Report* report = new Report;  // never freed: a late thread still finds it
  return *report;
}

// Called under the report's lock, which also guards gmtime's shared result.
std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  const std::tm* parts = std::gmtime(&now);
  char text[32];
  if (!parts || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", parts) == 0) return "unknown";
  return text;
}

}  // namespace

void NoteOutcome(const std::string& key, const std::string& text) {
  std::string line = key + ": " + text;
  // One line per note: a line end inside a text would read as another key.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  Report& report = TheReport();
  std::lock_guard<std::mutex> hold(report.lock);
  report.lines.push_back(line);
}

std::vector<std::string> OutcomeLines() {
  Report& report = TheReport();
  std::lock_guard<std::mutex> hold(report.lock);
  return report.lines;
}

void ClearOutcome() {
  Report& report = TheReport();
  std::lock_guard<std::mutex> hold(report.lock);
  report.lines.clear();
}

bool WriteOutcomeFile(const std::string& path, const std::string& result) {
  if (path.empty()) return false;
  std::string text;
  {
    Report& report = TheReport();
    std::lock_guard<std::mutex> hold(report.lock);
    text = "time: " + UtcNow() + "\r\n";
    for (const std::string& line : report.lines) text += line + "\r\n";
  }
  text += "result: " + result + "\r\n";
  platform::File file = platform::File::CreateWrite(path, platform::File::Share::ReadersOnly);
  return file.IsOpen() && file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}
