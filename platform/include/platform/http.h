#pragma once
// The HTTP client: WinINet on Win32, libcurl on POSIX, both giving the same
// request (GET, HTTP/1.1, the agent name, "Accept: */*", no cache use,
// keep-alive, the system's proxy, TLS with certificate checks, redirections
// followed), the same status and Content-Length texts and the same reading in
// pieces. What to do with them is the caller's business.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An address split into its parts.
struct HttpAddress {
  std::string scheme;  // "http", "https", or whatever else the address names
  std::string host;
  unsigned port = 0;   // the scheme's default port when the address names none
  std::string object;  // path with its query text, as sent in the request line
};

// Canonicalises the address (unsafe characters before any '?' or '#' are
// percent-encoded, the query is left alone) and splits it. False when the text
// is not an address with a scheme and a host.
bool SplitHttpAddress(const std::string& address, HttpAddress& parts);

// Why a call of a transfer failed, as far as the HTTP library tells.
enum class HttpFailure {
  kNone,
  kCannotResolve,     // the host name has no address
  kCannotConnect,     // nothing accepted the connection
  kTimedOut,
  kTlsUntrusted,      // the certificate's chain ends at no trusted root
  kTlsSelfSigned,     // a certificate that signed itself and is not trusted
  kTlsWrongName,      // the certificate is for another host name
  kTlsExpired,        // outside its validity dates
  kTls,               // another failure of the TLS handshake
  kBroken,            // the connection broke off or the answer was garbled
  kAborted,
  kOther,
};

// A short English text for a failure, for a trace or the outcome file.
const char* HttpFailureText(HttpFailure failure);
bool IsTlsFailure(HttpFailure failure);

struct HttpError {
  HttpFailure failure = HttpFailure::kNone;
  long code = 0;        // the library's own number (WinINet error, CURLcode)
  const char* library;  // "WinINet" or "libcurl"
};

// Takes the pieces of a body as they arrive.
class HttpPieceSink {
 public:
  // False refuses the piece and ends the transfer.
  virtual bool Take(const char* data, std::size_t size) = 0;

 protected:
  ~HttpPieceSink() = default;
};

// The largest piece ReadInto hands on. WinINet fills each piece it is asked
// for, so ReadInto asks for what has arrived or a little more, growing toward
// this size on a fast link; libcurl hands on what each turn brought, in its
// own pieces of at most 16 KiB, and never more than this.
constexpr std::uint32_t kHttpPiece = 1024 * 1024;

// One transfer: session, connection, request. Closes what it opened when it
// goes. Abort may be called from any thread: it makes a blocking call of the
// transfer's own thread return with failure, and every later call fail; the
// transfer's thread still owns the object and destroys it.
class HttpTransfer {
 public:
  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // The internet session, with this agent name and the system's proxy settings.
  bool OpenSession(const std::string& agent);
  // The connection to the address's host and port.
  bool Connect(const HttpAddress& address);
  // The GET request of the address's object; over TLS when secure is set.
  bool OpenRequest(const HttpAddress& address, bool secure);
  // Asks for the body from this byte on ("Range: bytes=N-"); called after
  // OpenRequest, before Send. The server may answer 206 from there, or 200
  // with the whole body.
  bool RequestRangeFrom(std::uint64_t offset);
  // Sends the request and takes the answer's headers (after redirections).
  // May be called again after a failure.
  bool Send();

  // Header texts of the answer, as the server wrote them. False when the
  // header is missing or its text does not fit `capacity` bytes with a
  // terminating zero.
  bool QueryStatusText(std::string& text, std::size_t capacity);
  bool QueryContentLengthText(std::string& text, std::size_t capacity);
  bool QueryContentRangeText(std::string& text, std::size_t capacity);

  // Reads the next piece of the body: bytes read (at most size), 0 at the end,
  // -1 on failure.
  std::int64_t Read(void* buffer, std::uint32_t size);
  // Hands the next pieces of the body to the sink, each at most kHttpPiece
  // bytes and each taken before more is read: bytes handed on, 0 at the end,
  // -1 on failure (also when the sink refused a piece).
  std::int64_t ReadInto(HttpPieceSink& sink);

  // Why the latest failed call failed; kNone when none did.
  HttpError LastError() const;

  // Closes request, connection and session.
  void Close();
  void Abort();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
