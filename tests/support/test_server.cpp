/*
 * Finds the running test server through an environment variable that names its folder, and answers
 * from the files kept there. The port is read once, when the single instance is built, while each
 * query reads the request log afresh and so sees entries added since the last one. Without the
 * variable or the port file the port stays 0; without a log the queries give an empty list or -1.
 */
#include "support/test_server.h"

#include <cstdlib>
#include <sstream>

#include "support/scratch.h"

namespace tarvo_test {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The fixture names a Linux folder; a Win32 test under Wine sees it on drive Z:.
std::string ProgramPath(const char* unixPath) {
  std::string path = unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#ifdef _WIN32
  path = "Z:" + path;
#endif
  return path;
}

}  // namespace

std::string SeenRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (Lower(header.first) == Lower(name)) return header.second;
  }
  return std::string();
}

bool SeenRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (Lower(header.first) == Lower(name)) return true;
  }
  return false;
}

const TestServer& TestServer::Get() {
  static const TestServer server;
  return server;
}

TestServer::TestServer() {
  const char* dir = std::getenv("TARVO_HTTP_SERVER_DIR");
  if (!dir || !*dir) return;
  dir_ = ProgramPath(dir);
  if (auto text = ReadFile(dir_ + "\\port")) port_ = static_cast<unsigned>(std::atoi(text->c_str()));
}

std::string TestServer::Url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::string TestServer::RootFile(const std::string& name) const { return dir_ + "\\root\\" + name; }

std::vector<SeenRequest> TestServer::RequestsWith(const std::string& text) const {
  std::vector<SeenRequest> found;
  auto log = ReadFile(dir_ + "\\requests.log");
  if (!log) return found;
  std::istringstream lines(*log);
  std::string line;
  SeenRequest current;
  bool inside = false;
  // A request is added only when its END line is reached, so one whose block is still incomplete
  // in the log is left out.
  while (std::getline(lines, line)) {
    if (line.compare(0, 8, "REQUEST ") == 0) {
      current = SeenRequest();
      current.line = line.substr(8);
      inside = true;
    } else if (inside && line.compare(0, 2, "H ") == 0) {
      // The search starts after the "H " mark. In "H Host: a" the colon is at 6, so the name is
      // the 4 characters from 2 and the value starts at 8.
      std::size_t colon = line.find(": ", 2);
      if (colon != std::string::npos) current.headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
    } else if (inside && line == "END") {
      if (current.line.find(text) != std::string::npos) found.push_back(current);
      inside = false;
    }
  }
  return found;
}

long long TestServer::SentBeforeGone(const std::string& text) const {
  auto log = ReadFile(dir_ + "\\requests.log");
  if (!log) return -1;
  std::istringstream lines(*log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 5, "GONE ") != 0) continue;
    // In "GONE 4096 GET /x" the space is at 9, so the count is the 4 characters from 5. The text
    // is looked for only from that space on, so it cannot match digits of the count.
    std::size_t space = line.find(' ', 5);
    if (space != std::string::npos && line.find(text, space) != std::string::npos) {
      return std::atoll(line.substr(5, space - 5).c_str());
    }
  }
  return -1;
}

}  // namespace tarvo_test
