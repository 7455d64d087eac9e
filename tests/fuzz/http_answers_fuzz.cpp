// The real download engine (HttpDownloader, the platform's HTTP) against a
// server on loopback that answers every request with the same bytes: a status
// line and headers built from the input (status, Content-Length, Content-Range,
// chunked framing, each right, wrong or missing) and a body cut or not. Half
// the inputs keep a part of the file first, so the engine asks for a range.
//   - a transfer finishes only on 200 (401 and 407 as an empty file), or on
//     a 206 to a range that was asked for, starting where the part ends;
//   - a body cut short of its Content-Length never finishes;
//   - the hash the engine reports is the hash of the file it placed.
// No answer carries a Location header, so nothing leaves loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "platform/crypto.h"
#include "update/retrieval/http_downloader.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  unsigned Byte() { return at < size ? data[at++] : 0; }
  std::string Rest() { return std::string(reinterpret_cast<const char*>(data) + at, size - at); }
};

std::string Sha256Of(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

// The loopback server: every connection reads one request and gets the answer.
class ReplayingServer {
 public:
  ReplayingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    fuzz::Require(::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener_, 8) == 0 &&
                      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) == 0,
                  "the loopback server listens");
    port_ = ntohs(at.sin_port);
  }
  unsigned Port() const { return port_; }
  // Answers until Stop; the requests' Range headers are counted.
  void Start(const std::string& answer) {
    answer_ = answer;
    stop_ = false;
    ranges_ = requests_ = 0;
    thread_ = std::thread([this] { Serve(); });
  }
  void Stop() {
    stop_ = true;
    const int poke = ::socket(AF_INET, SOCK_STREAM, 0);  // wakes the accept
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::connect(poke, reinterpret_cast<sockaddr*>(&at), sizeof at);
    thread_.join();
    ::close(poke);
  }
  int Ranges() const { return ranges_; }

 private:
  void Serve() {
    for (;;) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) continue;
      if (stop_) {
        ::close(peer);
        return;
      }
      std::string request;
      char piece[1024];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        const ssize_t n = ::recv(peer, piece, sizeof piece, 0);
        if (n <= 0) break;
        request.append(piece, static_cast<std::size_t>(n));
      }
      ++requests_;
      if (request.find("\r\nRange: ") != std::string::npos) ++ranges_;
      std::size_t sent = 0;
      while (sent < answer_.size()) {
        const ssize_t n = ::send(peer, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(peer, SHUT_WR);
      while (::recv(peer, piece, sizeof piece, 0) > 0) {
      }
      ::close(peer);
    }
  }

  int listener_ = -1;
  unsigned port_ = 0;
  std::thread thread_;
  std::string answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ranges_{0}, requests_{0};
};

struct Built {
  std::string answer;
  unsigned status = 0;
  bool cut = false;        // the body is shorter than its Content-Length
  bool rangeFromPart = false;  // a Content-Range that starts at the kept part's end
};

Built Build(Reader& in, std::size_t kept) {
  static const unsigned kStatuses[] = {200, 206, 206, 200, 401, 407, 404, 416, 500, 204};
  Built b;
  b.status = kStatuses[in.Byte() % (sizeof kStatuses / sizeof kStatuses[0])];
  const unsigned length = in.Byte(), range = in.Byte(), framing = in.Byte() % 4, cut = in.Byte();
  std::string body = in.Rest();
  const std::size_t total = kept + body.size();
  std::string headers = "HTTP/1.1 " + std::to_string(b.status) + " X\r\n";
  switch (range % 6) {
    case 1:
      headers += "Content-Range: bytes " + std::to_string(kept) + "-" + std::to_string(total - 1) + "/" +
                 std::to_string(total) + "\r\n";
      b.rangeFromPart = true;
      break;
    case 2:
      headers += "Content-Range: bytes " + std::to_string(kept + 1) + "-" + std::to_string(total) + "/" +
                 std::to_string(total + 1) + "\r\n";
      break;
    case 3:
      headers += "Content-Range: bytes 0-" + std::to_string(body.size() ? body.size() - 1 : 0) + "/" +
                 std::to_string(body.size()) + "\r\n";
      break;
    case 4:
      // From the part's end, its total untold: the range asked for, as far
      // as the answer can say (the signed hash vouches for the rest).
      headers += "Content-Range: bytes " + std::to_string(kept) + "-" + std::to_string(kept) + "/*\r\n";
      b.rangeFromPart = true;
      break;
    default:
      break;
  }
  if (framing == 1) {
    headers += "Transfer-Encoding: chunked\r\n";
    char size[24];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const std::string chunked = body.empty() ? std::string() : std::string(size) + "\r\n" + body + "\r\n";
    body = chunked + ((cut & 1) ? std::string() : std::string("0\r\n\r\n"));
  } else if (length % 4 != 0) {
    const std::size_t said = length % 4 == 1 ? body.size() : body.size() + 1 + length;
    headers += "Content-Length: " + std::to_string(said) + "\r\n";
    b.cut = said > body.size();
  }
  headers += "Connection: close\r\n\r\n";
  b.answer = headers + body;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ReplayingServer server;
  static const bool quiet = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      ::unsetenv(name);
    }
    return true;
  }();
  (void)quiet;
  Reader in{data, size};
  const unsigned mode = in.Byte();
  const bool resume = (mode & 1) != 0;
  const std::string part = resume ? std::string(1 + mode % 97, 'k') : std::string();
  const Built built = Build(in, part.size());
  const std::string folder = fuzz::ScratchFolder() + "\\http\\";
  fuzz::ResetFolder(folder.substr(0, folder.size() - 1));
  fuzz::ResetFolder(PartialFolderFor(folder).substr(0, PartialFolderFor(folder).size() - 1));

  HttpDownloader downloader;
  downloader.SetFolder(folder);
  downloader.m_bHashFiles = true;
  const std::size_t bodyAt = built.answer.find("\r\n\r\n") + 4;
  // The signed hash: the kept part and the body as sent make the file.
  downloader.m_strResumeSha256 = Sha256Of(part + built.answer.substr(bodyAt));
  // Without a hash to name a part by, the body goes straight to its place.
  if (!resume && (mode & 2)) downloader.m_strResumeSha256.clear();
  if (resume) fuzz::WriteWholeFile(PartialFolderFor(folder) + downloader.m_strResumeSha256 + ".part", part);

  server.Start(built.answer);
  const DownloadResult result = downloader.Download("http://127.0.0.1:" + std::to_string(server.Port()) + "/f/pack.zip");
  server.Stop();

  const std::string& placed = result.path;
  if (placed.empty()) return 0;
  const unsigned s = built.status;
  fuzz::Require(s == 200 || s == 401 || s == 407 || (s == 206 && resume && server.Ranges() > 0 && built.rangeFromPart),
                "only 200, or a 206 to the range asked for, finishes");
  fuzz::Require(!built.cut, "a body cut short of its length never finishes");
  std::string bytes;
  fuzz::Require(fuzz::ReadWholeFile(placed, bytes), "the finished file is there");
  fuzz::Require(result.sha256 == Sha256Of(bytes), "the hash reported is the placed file's");
  if (s == 401 || s == 407) fuzz::Require(bytes.empty(), "an answer asking for credentials leaves an empty file");
  return 0;
}
