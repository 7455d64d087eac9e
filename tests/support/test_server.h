#pragma once
// The test HTTP server (tests/tools/http_server.py) that the CTest fixture runs
// on loopback: its addresses, the folder it serves, and the requests it saw.
#include <string>
#include <utility>
#include <vector>

namespace tarvo_test {

struct SeenRequest {
  std::string line;  // "GET /path?query HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of a header (name without regard to case); empty when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class TestServer {
 public:
  // The server of this test run; Port() is 0 when there is none.
  static const TestServer& Get();

  unsigned Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path and query.
  std::string Url(const std::string& pathAndQuery) const;
  // A file in the folder the server serves, as a program path.
  std::string RootFile(const std::string& name) const;
  // Every request whose request line holds the text, in the order they came.
  std::vector<SeenRequest> RequestsWith(const std::string& text) const;
  // The bytes an endless answer had sent when its client went away, for the
  // first request line holding the text; -1 while no such client went away.
  long long SentBeforeGone(const std::string& text) const;

 private:
  TestServer();
  std::string dir_;  // program path of the server's folder
  unsigned port_ = 0;
};

}  // namespace tarvo_test
