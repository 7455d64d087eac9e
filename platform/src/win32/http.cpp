// HTTP through WinINet, in synchronous mode on the calling thread.
#include "platform/http.h"

#include "common/http_authority.h"

#include "win32/windows_support.h"

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace platform {

bool SplitHttpAddress(const std::string& address, HttpAddress& parts) {
  if (!http_address::AuthorityIsWellFormed(address)) return false;
  // Browser mode: unsafe characters before '?' or '#' are encoded, the rest stays.
  std::vector<char> canonical(address.size() * 3 + 64);
  DWORD length = static_cast<DWORD>(canonical.size());
  if (!InternetCanonicalizeUrlA(address.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    // After this error, length holds the size needed, so a second try is enough.
    canonical.resize(length + 1);
    length = static_cast<DWORD>(canonical.size());
    if (!InternetCanonicalizeUrlA(address.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) return false;
  }
  URL_COMPONENTSA uc = {};
  uc.dwStructSize = sizeof uc;
  uc.dwSchemeLength = 1;  // nonzero lengths with null pointers: point into the text
  uc.dwHostNameLength = 1;
  uc.dwUrlPathLength = 1;
  uc.dwExtraInfoLength = 1;
  // The pointers this returns lead into canonical, which must stay unchanged until the parts have
  // been copied out. The length 0 means the text runs up to its null.
  if (!InternetCrackUrlA(canonical.data(), 0, 0, &uc)) return false;
  if (!uc.lpszScheme || !uc.dwSchemeLength || !uc.lpszHostName || !uc.dwHostNameLength) return false;
  std::string scheme(uc.lpszScheme, uc.dwSchemeLength);
  // OpenRequest compares the scheme with lower-case names.
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string object = uc.lpszUrlPath ? std::string(uc.lpszUrlPath, uc.dwUrlPathLength) : std::string();
  std::string extra = uc.lpszExtraInfo ? std::string(uc.lpszExtraInfo, uc.dwExtraInfoLength) : std::string();
  // The extra part begins at '?' or '#', so "?x=1#top" is cut to "?x=1" and "#top" to nothing.
  std::string::size_type hash = extra.find('#');
  if (hash != std::string::npos) extra.erase(hash);  // the fragment stays with the client
  // A request needs a path: an empty one with "?x=1" behind it becomes "/?x=1".
  if (object.empty()) object = "/";
  parts.scheme = scheme;
  parts.host.assign(uc.lpszHostName, uc.dwHostNameLength);
  parts.port = uc.nPort;
  parts.object = object + extra;
  return true;
}

struct HttpTransfer::State {
  std::atomic<bool> aborted{false};
  // Exchanged, never copied: a handle is closed exactly once, by Close on the
  // transfer's thread or by Abort on another.
  std::atomic<HINTERNET> session{nullptr};
  std::atomic<HINTERNET> connection{nullptr};
  std::atomic<HINTERNET> request{nullptr};
  std::unique_ptr<char[]> piece;  // ReadInto's buffer, made at its first call
  DWORD goal = 16 * 1024;         // what ReadInto asks for beyond what has arrived
  bool refused = false;           // a sink refused a piece: the body is over
  DWORD lastCode = 0;             // GetLastError of the latest failed call
};

namespace {

constexpr DWORD kQuickPieceMs = 50;
constexpr DWORD kSlowPieceMs = 100;
constexpr DWORD kSmallestGoal = 4096;

void CloseOne(std::atomic<HINTERNET>& slot) {
  // Whoever swaps the handle out closes it and later callers find null, so Close may follow Abort,
  // or run again from the destructor.
  HINTERNET handle = slot.exchange(nullptr);
  if (handle) InternetCloseHandle(handle);
}

// Notes why a call failed, for LastError; false.
bool Failed(HttpTransfer::State& s) {
  // Has to run straight after the failed call, before another system call changes the thread's
  // last error.
  s.lastCode = GetLastError();
  return false;
}

// Keeps a new handle, unless an abort came meanwhile.
bool Keep(HttpTransfer::State& s, std::atomic<HINTERNET>& slot, HINTERNET handle) {
  if (!handle) return Failed(s);
  // Stored first, checked second, while Abort sets the flag first and empties the slots second. So
  // either Abort finds this handle or the check sees the flag. With the check first, an abort in
  // between would miss the handle, and a later call could block on it.
  slot.store(handle);
  if (s.aborted.load()) {
    CloseOne(slot);
    return false;
  }
  return true;
}

bool QueryText(HINTERNET request, DWORD what, std::string& text, std::size_t capacity) {
  if (!request || capacity == 0) return false;
  std::vector<char> buffer(capacity);
  DWORD length = static_cast<DWORD>(capacity);
  // Fails when the reply lacks the header or its value does not fit. The reason is not noted in
  // lastCode, so LastError does not tell of it.
  if (!HttpQueryInfoA(request, what, buffer.data(), &length, nullptr)) return false;
  // The length excludes the null; the text is held to capacity - 1 characters, so a capacity of 32
  // gives at most 31.
  text.assign(buffer.data(), length < capacity ? length : capacity - 1);
  return true;
}

}  // namespace

// The steps build on each other: OpenSession, Connect, OpenRequest, RequestRangeFrom if wanted,
// Send, then the queries and reads. A step returns false, or -1 for the reads, when the handle it
// needs is not there or the transfer was aborted.
HttpTransfer::HttpTransfer() : state_(new State) {}

HttpTransfer::~HttpTransfer() { Close(); }

bool HttpTransfer::OpenSession(const std::string& agent) {
  if (state_->aborted.load() || state_->session.load()) return false;
  // PRECONFIG takes the proxy settings from the system's configuration.
  HINTERNET session = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  return Keep(*state_, state_->session, session);
}

bool HttpTransfer::Connect(const HttpAddress& address) {
  HINTERNET session = state_->session.load();
  // The port is checked before it is narrowed to 16 bits, where 65537 would become 1.
  if (state_->aborted.load() || !session || address.port == 0 || address.port > 65535) return false;
  HINTERNET connection =
      InternetConnectA(session, address.host.c_str(), static_cast<INTERNET_PORT>(address.port), nullptr,
                       nullptr, INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(state_.get()));
  return Keep(*state_, state_->connection, connection);
}

bool HttpTransfer::OpenRequest(const HttpAddress& address, bool secure) {
  HINTERNET connection = state_->connection.load();
  if (state_->aborted.load() || !connection) return false;
  if (address.scheme != "http" && address.scheme != "https") return false;
  const char* accept[] = {"*/*", nullptr};
  // Always from the origin, nothing into the cache, keep-alive, no proxy cache.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                INTERNET_FLAG_PRAGMA_NOCACHE;
  // The secure argument alone turns TLS on; the scheme above is just checked to be one of the two
  // known.
  if (secure) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request = HttpOpenRequestA(connection, "GET", address.object.c_str(), "HTTP/1.1", nullptr, accept,
                                       flags, reinterpret_cast<DWORD_PTR>(state_.get()));
  return Keep(*state_, state_->request, request);
}

bool HttpTransfer::RequestRangeFrom(std::uint64_t offset) {
  HINTERNET request = state_->request.load();
  if (state_->aborted.load() || !request) return false;
  // Offset 1000 gives "Range: bytes=1000-", all from that byte on. A server may ignore it and send
  // the whole body with status 200, so the caller has to look at the status or Content-Range
  // before appending.
  std::string header = "Range: bytes=" + std::to_string(offset) + "-\r\n";
  return HttpAddRequestHeadersA(request, header.c_str(), static_cast<DWORD>(header.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) != FALSE;
}

bool HttpTransfer::Send() {
  HINTERNET request = state_->request.load();
  if (state_->aborted.load() || !request) return false;
  if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) return Failed(*state_);
  // Success means a reply came, whatever its status: a 404 gets here too. The code of an earlier
  // failure is cleared.
  state_->lastCode = 0;
  return !state_->aborted.load();
}

bool HttpTransfer::QueryStatusText(std::string& text, std::size_t capacity) {
  return QueryText(state_->request.load(), HTTP_QUERY_STATUS_CODE, text, capacity);
}

bool HttpTransfer::QueryContentLengthText(std::string& text, std::size_t capacity) {
  return QueryText(state_->request.load(), HTTP_QUERY_CONTENT_LENGTH, text, capacity);
}

bool HttpTransfer::QueryContentRangeText(std::string& text, std::size_t capacity) {
  return QueryText(state_->request.load(), HTTP_QUERY_CONTENT_RANGE, text, capacity);
}

std::int64_t HttpTransfer::Read(void* buffer, std::uint32_t size) {
  HINTERNET request = state_->request.load();
  if (state_->aborted.load() || !request) return -1;
  INTERNET_BUFFERSA piece = {};
  piece.dwStructSize = sizeof piece;
  piece.lpvBuffer = buffer;
  // Holds the buffer's size going in and the number of bytes read coming out; 0 then means the
  // body is over.
  piece.dwBufferLength = size;
  if (!InternetReadFileExA(request, &piece, IRF_ASYNC, 0)) {
    Failed(*state_);
    return -1;
  }
  // What arrived while an abort came in is not handed on.
  if (state_->aborted.load()) return -1;
  return piece.dwBufferLength <= size ? static_cast<std::int64_t>(piece.dwBufferLength) : -1;
}

std::int64_t HttpTransfer::ReadInto(HttpPieceSink& sink) {
  State& s = *state_;
  if (s.refused) return -1;
  if (!s.piece) s.piece.reset(new (std::nothrow) char[kHttpPiece]);
  if (!s.piece) return -1;
  // A read returns only when its piece is full or the body over, so it asks
  // for what has arrived, or for its goal: the goal doubles while pieces come
  // at once (fewer calls on a fast link) and halves when one keeps the owner
  // waiting (progress on a slow link).
  HINTERNET request = s.request.load();
  DWORD available = 0;
  if (s.aborted.load() || !request) return -1;
  if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
    Failed(s);
    return -1;
  }
  if (s.aborted.load()) return -1;
  if (available == 0) return 0;
  const DWORD want = std::min<DWORD>(std::max(available, s.goal), kHttpPiece);
  const DWORD started = GetTickCount();
  std::int64_t count = Read(s.piece.get(), want);
  if (count <= 0) return count;
  const DWORD took = GetTickCount() - started;
  if (took < kQuickPieceMs && static_cast<DWORD>(count) == want) s.goal = std::min<DWORD>(s.goal * 2, kHttpPiece);
  if (took > kSlowPieceMs) s.goal = std::max<DWORD>(s.goal / 2, kSmallestGoal);
  s.refused = !sink.Take(s.piece.get(), static_cast<std::size_t>(count));
  return s.refused ? -1 : count;
}

HttpError HttpTransfer::LastError() const {
  HttpError error;
  error.library = "WinINet";
  error.code = static_cast<long>(state_->lastCode);
  // Tested first, because a call cut short by closed handles leaves some other code, which would
  // hide the real cause.
  if (state_->aborted.load()) {
    error.failure = HttpFailure::kAborted;
    return error;
  }
  switch (state_->lastCode) {
    case 0: error.failure = HttpFailure::kNone; break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: error.failure = HttpFailure::kCannotResolve; break;
    case ERROR_INTERNET_CANNOT_CONNECT: error.failure = HttpFailure::kCannotConnect; break;
    case ERROR_INTERNET_TIMEOUT: error.failure = HttpFailure::kTimedOut; break;
    case ERROR_INTERNET_INVALID_CA: error.failure = HttpFailure::kTlsUntrusted; break;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID: error.failure = HttpFailure::kTlsWrongName; break;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID: error.failure = HttpFailure::kTlsExpired; break;
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED: error.failure = HttpFailure::kTls; break;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: error.failure = HttpFailure::kBroken; break;
    default: error.failure = HttpFailure::kOther; break;
  }
  return error;
}

// Closes children before the parents they were opened from: request, connection, session.
void HttpTransfer::Close() {
  CloseOne(state_->request);
  CloseOne(state_->connection);
  CloseOne(state_->session);
}

void HttpTransfer::Abort() {
  // Set before the handles close, so that the transfer's thread, woken by the closing, already
  // finds the flag.
  state_->aborted.store(true);
  // Closing the handles makes a blocking WinINet call of the transfer's thread return.
  Close();
}

}  // namespace platform
