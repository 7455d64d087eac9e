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

// Whether an archive's SHA-256, computed while it was written, equals the signed
// lower-case hex digest of its key. An empty digest on either side never matches.
bool ArchiveHashMatches(const std::string& signedHex, const std::string& computedHex);
