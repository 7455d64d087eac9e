#pragma once
// Whether an update document may be acted on: its last line "//SIG:" + base64 of
// an ECDSA P-256 signature (r||s) over the SHA-256 of every byte before that line,
// made with the publisher's key, and a signing time not older than the newest
// one already acted on.
#include <cstdint>
#include <string>

enum class DocumentVerdict {
  kAccepted,
  kMissing,         // no line begins with "//SIG:"
  kMalformed,       // the line holds no base64 of exactly 64 bytes
  kNotLastLine,     // something follows the signature line
  kBadSignature,    // another key made it, or the bytes were changed
  kNoSigningTime,   // SIGNED_AT missing or not a number
  kReplayed,        // older than the newest document acted on
  kFromTheFuture,   // signed more than a day after this machine's clock
  kOutsideWindow,   // no good record to compare with, and not signed within a day of the clock
};

// Why a document was refused, as a trace line says it; "accepted" for kAccepted.
const char* DocumentVerdictText(DocumentVerdict verdict);

constexpr char kSignaturePrefix[] = "//SIG:";

// Where the signature line starts: after the last line feed followed by
// "//SIG:", or 0 when the document begins with it; npos when there is none.
std::size_t FindSignatureLine(const std::string& document);

struct DocumentCheck {
  DocumentVerdict verdict = DocumentVerdict::kMissing;
  std::uint64_t signedAt = 0;  // the document's SIGNED_AT, once it was read
};

// publicKeyPem holds one or more PEM public keys (see key_ring.h); a signature
// made with any of them counts. signedAtText is the document's SIGNED_AT value as the parser read it;
// newestSignedAt the newest signing time acted on before (0: none yet). The
// signature line may end with one line end (LF or CR LF) and nothing else.
DocumentCheck CheckSignedDocument(const std::string& document, const std::string& publicKeyPem,
                                  const std::string& signedAtText, std::uint64_t newestSignedAt);

// Reads a signing time: 1 to 19 decimal digits, nothing else.
bool ParseSigningTime(const std::string& text, std::uint64_t& seconds);

// How far a signing time may stand from this machine's clock: a day either way.
constexpr std::uint64_t kClockSlackSeconds = 24 * 60 * 60;

// The replay guard as the recorded SignedAt text and the clock make it. A
// missing record (empty text) holds nothing back. A good record is a signing
// time that ParseSigningTime reads and that is no more than a day after the
// clock: a document is then acted on when it is not older. Any other record
// (not a number, 20 digits, or far ahead of the clock, as a build that still
// recorded such times left it) is not a value to compare with, yet it must
// neither let an older document in nor lock every later one out: only a
// document signed within a day of the clock is acted on, and its time becomes
// the record again.
struct ReplayGuard {
  bool windowOnly = false;     // no good record: the clock's window decides
  std::uint64_t newest = 0;    // the good record (0: none)
};
ReplayGuard ReadReplayGuard(const std::string& recordedText, std::uint64_t now);

// The guard's verdict on a signing time (kAccepted, kReplayed, kFromTheFuture
// or kOutsideWindow). A document signed more than a day after the clock is
// never acted on, so its time is never recorded.
DocumentVerdict CheckSigningTime(std::uint64_t signedAt, const ReplayGuard& guard, std::uint64_t now);

// Whether an accepted signing time is to be recorded: it is newer than the
// good record, or it replaces a record that was not good.
bool RecordsSigningTime(std::uint64_t signedAt, const ReplayGuard& guard);

// Whether an archive's SHA-256, computed while it was written, equals the signed
// lower-case hex digest of its key. An empty digest on either side never matches.
bool ArchiveHashMatches(const std::string& signedHex, const std::string& computedHex);
