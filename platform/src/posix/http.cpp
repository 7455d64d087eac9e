// HTTP through libcurl's multi interface: one easy handle per transfer, driven
// by the calling thread. In ReadInto the write callback hands libcurl's own
// buffer to the caller's sink; otherwise it keeps what one turn of the transfer
// delivered, and the transfer is driven on only when the caller has taken all
// of it. Either way the body reaches the caller piece by piece and memory stays
// bounded (by one turn's worth) whatever the size of the body.
#include "platform/http.h"

#include "common/http_authority.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

bool IsUnsafe(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// Removes "." and ".." segments of an absolute path.
std::string RemoveDotSegments(const std::string& path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i + 1);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(i, end - i);  // starts with '/'
    if (segment == "/.") {
      if (end == path.size()) out += '/';
    } else if (segment == "/..") {
      std::size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
      if (end == path.size()) out += '/';
    } else {
      out += segment;
    }
    i = end;
  }
  return out.empty() ? "/" : out;
}

unsigned DefaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "ftp") return 21;
  return 0;
}

}  // namespace

bool SplitHttpAddress(const std::string& address, HttpAddress& parts) {
  if (!http_address::AuthorityIsWellFormed(address)) return false;
  std::size_t sep = address.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  std::string scheme = address.substr(0, sep);
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::size_t hostStart = sep + 3;
  std::size_t hostEnd = address.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = address.size();
  std::string authority = address.substr(hostStart, hostEnd - hostStart);
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);  // no credentials are ever sent
  std::string host = authority;
  unsigned port = DefaultPort(scheme);
  std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    std::string digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
      port = static_cast<unsigned>(std::atoi(digits.c_str()));
      if (port == 0 || port > 65535) return false;
    }
  }
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (IsUnsafe(c) && c < 0x80) return false;
  }

  // The rest: path, then '?' query and '#' fragment. Only the path is encoded.
  std::string rest = address.substr(hostEnd);
  std::size_t tail = rest.find_first_of("?#");
  std::string path = rest.substr(0, tail);
  std::string query = tail == std::string::npos ? std::string() : rest.substr(tail);
  std::size_t hash = query.find('#');
  if (hash != std::string::npos) query.erase(hash);  // the fragment stays with the client
  if (path.empty()) path = "/";
  for (char& c : path) {
    if (c == '\\') c = '/';  // as a browser reads a backslash in a web address
  }
  std::string encoded;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : RemoveDotSegments(path)) {
    if (IsUnsafe(c)) {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    } else {
      encoded += static_cast<char>(c);
    }
  }
  parts.scheme = scheme;
  parts.host = host;
  parts.port = port;
  parts.object = encoded + query;
  return true;
}

struct HttpTransfer::State {
  std::atomic<bool> aborted{false};
  std::mutex wakeLock;  // Abort's wake-up against Close's clean-up of the multi handle
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string agent;
  std::string origin;  // scheme://host:port

  bool added = false;  // the easy handle is in the multi handle
  bool done = false;
  CURLcode result = CURLE_OK;
  bool headersDone = false;

  // The answer of the latest response (a redirection starts a new one).
  std::string status;
  std::string contentLength;
  bool haveContentLength = false;
  std::string contentRange;
  bool haveContentRange = false;
  std::string range;  // "N-" when a range is asked for
  bool haveLocation = false;

  // What the write callback took and Read hands out.
  std::string piece;
  std::size_t pieceAt = 0;

  // During ReadInto: where the write callback hands the body, and how much it handed.
  HttpPieceSink* sink = nullptr;
  std::size_t handed = 0;
  bool refused = false;

  // What the certificate check said, read when the transfer ended with a
  // verification failure (the X.509 result tells a self-signed certificate,
  // an unknown issuer and a wrong name apart).
  HttpFailure tlsVerdict = HttpFailure::kTls;

  bool PieceWaiting() const { return pieceAt < piece.size(); }
  // The write callback paused the transfer with a piece's worth waiting.
  bool paused = false;
};

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpTransfer::State*>(user);
  size_t length = size * count;
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {
    std::size_t a = line.find(' ');
    std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    s->status = a == std::string::npos ? std::string() : line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    s->contentLength.clear();
    s->haveContentLength = false;
    s->contentRange.clear();
    s->haveContentRange = false;
    s->haveLocation = false;
  } else if (line.empty()) {
    int code = std::atoi(s->status.c_str());
    bool interim = code >= 100 && code < 200;
    bool followed = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && s->haveLocation;
    if (!interim && !followed) s->headersDone = true;
  } else {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = line.find_first_not_of(" \t", colon + 1);
      std::string value = v == std::string::npos ? std::string() : line.substr(v);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      if (name == "content-length" && !s->haveContentLength) {
        s->contentLength = value;
        s->haveContentLength = true;
      } else if (name == "content-range" && !s->haveContentRange) {
        s->contentRange = value;
        s->haveContentRange = true;
      } else if (name == "location") {
        s->haveLocation = true;
      }
    }
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpTransfer::State*>(user);
  if (s->sink) {
    if (!s->sink->Take(data, size * count)) {
      s->refused = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    s->handed += size * count;
    return size * count;
  }
  if (!s->PieceWaiting()) {
    s->piece.clear();  // keeps its capacity
    s->pieceAt = 0;
  } else if (s->piece.size() - s->pieceAt >= kHttpPiece) {
    // Enough waits: libcurl keeps this piece and reads no more until resumed.
    s->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  s->piece.append(data, size * count);
  return size * count;
}

// The X.509 verification result of a refused certificate (OpenSSL's numbers,
// which libcurl hands on).
HttpFailure TlsVerdict(CURL* easy) {
  long result = 0;
  if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result) != CURLE_OK) return HttpFailure::kTls;
  switch (result) {
    // The chain was good: libcurl's own host name check failed (it reports 1,
    // X509_V_ERR_UNSPECIFIED, for a name that matches no subject name).
    case 0:
    case 1:
      return HttpFailure::kTlsWrongName;
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
      return HttpFailure::kTlsSelfSigned;
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: the chain's root is not trusted
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
      return HttpFailure::kTlsUntrusted;
    case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
      return HttpFailure::kTlsExpired;
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
      return HttpFailure::kTlsWrongName;
    default: return HttpFailure::kTls;
  }
}

// Drives the transfer until `ready` holds, the transfer ends, or it is aborted.
// A paused transfer resumes first; libcurl then hands on the piece it kept.
template <typename Ready>
void Pump(HttpTransfer::State& s, Ready ready) {
  if (s.paused && !ready()) {
    s.paused = false;
    curl_easy_pause(s.easy, CURLPAUSE_CONT);
  }
  while (!ready() && !s.done && !s.aborted.load()) {
    int running = 0;
    if (curl_multi_perform(s.multi, &running) != CURLM_OK) {
      s.done = true;
      s.result = CURLE_FAILED_INIT;
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        s.done = true;
        s.result = message->data.result;
        if (s.result == CURLE_PEER_FAILED_VERIFICATION) s.tlsVerdict = TlsVerdict(s.easy);
      }
    }
    if (ready() || s.done) return;
    curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
  }
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpTransfer::HttpTransfer() : state_(new State) {}

HttpTransfer::~HttpTransfer() { Close(); }

bool HttpTransfer::OpenSession(const std::string& agent) {
  if (state_->aborted.load() || state_->multi) return false;
  InitCurlOnce();
  CURLM* multi = curl_multi_init();
  if (!multi) return false;
  std::lock_guard<std::mutex> lock(state_->wakeLock);
  state_->multi = multi;
  state_->agent = agent;
  return true;
}

bool HttpTransfer::Connect(const HttpAddress& address) {
  // curl connects when the request is sent, as WinINet does; this keeps the target.
  if (state_->aborted.load() || !state_->multi || address.host.empty() || address.port == 0) return false;
  state_->origin = "://" + address.host + ":" + std::to_string(address.port);
  return true;
}

bool HttpTransfer::OpenRequest(const HttpAddress& address, bool secure) {
  State& s = *state_;
  if (s.aborted.load() || s.origin.empty() || s.easy) return false;
  if (address.scheme != "http" && address.scheme != "https") return false;
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  s.easy = easy;
  std::string url = (secure ? "https" : "http") + s.origin + address.object;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, s.agent.c_str());
  s.headers = curl_slist_append(s.headers, "Accept: */*");
  s.headers = curl_slist_append(s.headers, "Pragma: no-cache");
  s.headers = curl_slist_append(s.headers, "Cache-Control: no-cache");
  s.headers = curl_slist_append(s.headers, "Connection: Keep-Alive");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.headers);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Linux builds only: a CA file in place of the system's roots, as a test's
  // private CA is trusted under Wine by the prefix's root store.
  if (const char* caFile = std::getenv("TARVO_CA_FILE")) {
    if (*caFile) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
  }
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // WinINet gives up on a connect after a minute and on a silent server after
  // half a minute; a stalled download must not hang its caller for ever.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpPiece));
  // The proxy comes from the environment (http_proxy, https_proxy, no_proxy), curl's default.
  return true;
}

bool HttpTransfer::RequestRangeFrom(std::uint64_t offset) {
  State& s = *state_;
  if (s.aborted.load() || !s.easy) return false;
  s.range = std::to_string(offset) + "-";
  // Sent as it is; the answer (206 or 200) is the caller's to read.
  return curl_easy_setopt(s.easy, CURLOPT_RANGE, s.range.c_str()) == CURLE_OK;
}

bool HttpTransfer::Send() {
  State& s = *state_;
  if (s.aborted.load() || !s.easy) return false;
  if (s.added) {
    curl_multi_remove_handle(s.multi, s.easy);
    s.added = false;
  }
  s.done = false;
  s.result = CURLE_OK;
  s.headersDone = false;
  s.status.clear();
  s.contentLength.clear();
  s.haveContentLength = false;
  s.contentRange.clear();
  s.haveContentRange = false;
  s.piece.clear();
  s.pieceAt = 0;
  s.paused = false;
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) return false;
  s.added = true;
  Pump(s, [&s] { return s.headersDone; });
  if (s.aborted.load()) return false;
  // Headers in means the request was answered; a body that then breaks off
  // (even before this returns) is the reading's failure, not the send's.
  return s.headersDone;
}

bool HttpTransfer::QueryStatusText(std::string& text, std::size_t capacity) {
  State& s = *state_;
  if (!s.headersDone || s.status.empty() || s.status.size() + 1 > capacity) return false;
  text = s.status;
  return true;
}

bool HttpTransfer::QueryContentLengthText(std::string& text, std::size_t capacity) {
  State& s = *state_;
  if (!s.headersDone || !s.haveContentLength || s.contentLength.size() + 1 > capacity) return false;
  text = s.contentLength;
  return true;
}

bool HttpTransfer::QueryContentRangeText(std::string& text, std::size_t capacity) {
  State& s = *state_;
  if (!s.headersDone || !s.haveContentRange || s.contentRange.size() + 1 > capacity) return false;
  text = s.contentRange;
  return true;
}

std::int64_t HttpTransfer::Read(void* buffer, std::uint32_t size) {
  State& s = *state_;
  if (s.aborted.load() || !s.added || !s.headersDone) return -1;
  Pump(s, [&s] { return s.PieceWaiting(); });
  if (s.aborted.load()) return -1;
  if (s.PieceWaiting()) {
    std::size_t take = s.piece.size() - s.pieceAt;
    if (take > size) take = size;
    std::memcpy(buffer, s.piece.data() + s.pieceAt, take);
    s.pieceAt += take;
    return static_cast<std::int64_t>(take);
  }
  return s.done && s.result == CURLE_OK ? 0 : -1;
}

std::int64_t HttpTransfer::ReadInto(HttpPieceSink& sink) {
  State& s = *state_;
  if (s.aborted.load() || !s.added || !s.headersDone || s.refused) return -1;
  if (s.PieceWaiting()) {
    // Came in with the headers, before any sink was there.
    std::size_t size = std::min<std::size_t>(s.piece.size() - s.pieceAt, kHttpPiece);
    bool taken = sink.Take(s.piece.data() + s.pieceAt, size);
    s.pieceAt += size;
    s.refused = !taken;
    return taken ? static_cast<std::int64_t>(size) : -1;
  }
  s.sink = &sink;
  s.handed = 0;
  Pump(s, [&s] { return s.handed > 0 || s.refused; });
  s.sink = nullptr;
  if (s.aborted.load() || s.refused) return -1;
  if (s.handed > 0) return static_cast<std::int64_t>(s.handed);
  return s.done && s.result == CURLE_OK ? 0 : -1;
}

HttpError HttpTransfer::LastError() const {
  const State& s = *state_;
  HttpError error;
  error.library = "libcurl";
  error.code = static_cast<long>(s.result);
  if (s.aborted.load()) {
    error.failure = HttpFailure::kAborted;
    return error;
  }
  switch (s.result) {
    case CURLE_OK: error.failure = s.done || s.headersDone ? HttpFailure::kNone : HttpFailure::kOther; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: error.failure = HttpFailure::kCannotResolve; break;
    case CURLE_COULDNT_CONNECT: error.failure = HttpFailure::kCannotConnect; break;
    case CURLE_OPERATION_TIMEDOUT: error.failure = HttpFailure::kTimedOut; break;
    case CURLE_PEER_FAILED_VERIFICATION: error.failure = s.tlsVerdict; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: error.failure = HttpFailure::kTls; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: error.failure = HttpFailure::kBroken; break;
    default: error.failure = HttpFailure::kOther; break;
  }
  return error;
}

void HttpTransfer::Close() {
  State& s = *state_;
  if (s.easy) {
    if (s.added) curl_multi_remove_handle(s.multi, s.easy);
    curl_easy_cleanup(s.easy);
    s.easy = nullptr;
    s.added = false;
  }
  if (s.headers) {
    curl_slist_free_all(s.headers);
    s.headers = nullptr;
  }
  std::lock_guard<std::mutex> lock(s.wakeLock);
  if (s.multi) {
    curl_multi_cleanup(s.multi);
    s.multi = nullptr;
  }
}

void HttpTransfer::Abort() {
  state_->aborted.store(true);
  std::lock_guard<std::mutex> lock(state_->wakeLock);
  if (state_->multi) curl_multi_wakeup(state_->multi);
}

}  // namespace platform
