/*
 * Decides whether an update document may be acted on, in two independent checks.
 * CheckSignedDocument finds the signature line, verifies the bytes before it and compares the
 * signing time with the newest one it is given, without looking at the clock. ReadReplayGuard
 * turns the recorded time and the clock into a guard, which CheckSigningTime applies to a signing
 * time and RecordsSigningTime consults before that time is stored. No state is kept here: the
 * record and the clock come from the caller.
 */
#include "update/auth/signed_document.h"

#include <cstring>

#include "platform/crypto.h"
#include "update/auth/base64.h"
#include "update/auth/key_ring.h"

const char* DocumentVerdictText(DocumentVerdict verdict) {
  switch (verdict) {
    case DocumentVerdict::kAccepted: return "accepted";
    case DocumentVerdict::kMissing: return "no signature line";
    case DocumentVerdict::kMalformed: return "malformed signature line";
    case DocumentVerdict::kNotLastLine: return "signature line not last";
    case DocumentVerdict::kBadSignature: return "signature not made by the built-in key over these bytes";
    case DocumentVerdict::kNoSigningTime: return "no valid SIGNED_AT";
    case DocumentVerdict::kReplayed: return "older than the newest document acted on";
    case DocumentVerdict::kFromTheFuture: return "signed more than a day after this machine's clock";
    case DocumentVerdict::kOutsideWindow:
      return "the recorded SignedAt is not a good value and the document was not signed within a day of this "
             "machine's clock";
  }
  return "refused";
}

std::size_t FindSignatureLine(const std::string& document) {
  // The search runs from the end, so an earlier line with the same prefix is just part of the
  // signed bytes.
  std::size_t at = document.rfind(std::string("\n") + kSignaturePrefix);
  if (at != std::string::npos) return at + 1;
  return document.compare(0, std::strlen(kSignaturePrefix), kSignaturePrefix) == 0 ? 0 : std::string::npos;
}

bool ParseSigningTime(const std::string& text, std::uint64_t& seconds) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits with room for the
  // slack added later, so neither sum wraps.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  seconds = value;
  return true;
}

namespace {

// Any one of the built-in keys will do: while the publisher moves to a new key
// the program holds the old and the new one.
bool VerifiedByAnyKey(const std::string& keys, const unsigned char (&digest)[platform::kSha256Size],
                      const unsigned char (&signature)[platform::kP256SignatureSize]) {
  // A text without a complete key block gives an empty list, and then no signature verifies.
  for (const std::string& key : SplitPublicKeys(keys)) {
    if (platform::VerifyP256(key, digest, signature)) return true;
  }
  return false;
}

}  // namespace

DocumentCheck CheckSignedDocument(const std::string& document, const std::string& publicKeyPem,
                                  const std::string& signedAtText, std::uint64_t newestSignedAt) {
  DocumentCheck check;
  std::size_t line = FindSignatureLine(document);
  if (line == std::string::npos) return check;
  std::size_t end = document.find('\n', line);
  std::size_t textEnd = end == std::string::npos ? document.size() : end;
  // A line feed after the signature must be the document's very last byte.
  if (end != std::string::npos && end + 1 != document.size()) {
    check.verdict = DocumentVerdict::kNotLastLine;
    return check;
  }
  if (textEnd > line && document[textEnd - 1] == '\r') --textEnd;
  std::size_t start = line + std::strlen(kSignaturePrefix);
  std::string raw;
  if (!Base64Decode(document.substr(start, textEnd - start), raw) ||
      raw.size() != platform::kP256SignatureSize) {
    check.verdict = DocumentVerdict::kMalformed;
    return check;
  }
  unsigned char signature[platform::kP256SignatureSize];
  std::memcpy(signature, raw.data(), sizeof signature);
  platform::Sha256 hash;
  // The hash includes the line feed just before the signature line, so changing that line end
  // breaks the signature too.
  hash.Add(document.data(), line);
  unsigned char digest[platform::kSha256Size];
  if (!hash.Finish(digest) || !VerifiedByAnyKey(publicKeyPem, digest, signature)) {
    check.verdict = DocumentVerdict::kBadSignature;
    return check;
  }
  // Reached only once the signature holds; on every refusal up to here signedAt stays 0.
  if (!ParseSigningTime(signedAtText, check.signedAt)) {
    check.verdict = DocumentVerdict::kNoSigningTime;
    return check;
  }
  // An equal time passes, so the newest document can be acted on again.
  check.verdict = check.signedAt < newestSignedAt ? DocumentVerdict::kReplayed : DocumentVerdict::kAccepted;
  return check;
}

ReplayGuard ReadReplayGuard(const std::string& recordedText, std::uint64_t now) {
  ReplayGuard guard;
  if (recordedText.empty()) return guard;
  std::uint64_t recorded = 0;
  // A recorded time too far ahead would refuse every later document as replayed, so it only
  // switches the guard to the clock's window.
  if (ParseSigningTime(recordedText, recorded) && recorded <= now + kClockSlackSeconds) {
    guard.newest = recorded;
  } else {
    guard.windowOnly = true;
  }
  return guard;
}

DocumentVerdict CheckSigningTime(std::uint64_t signedAt, const ReplayGuard& guard, std::uint64_t now) {
  if (signedAt > now + kClockSlackSeconds) return DocumentVerdict::kFromTheFuture;
  // The slack is added to signedAt because now minus the slack could wrap below zero. With now at
  // 1000000, a time of 913600 is accepted and 913599 is outside.
  if (guard.windowOnly) return signedAt + kClockSlackSeconds < now ? DocumentVerdict::kOutsideWindow
                                                                   : DocumentVerdict::kAccepted;
  return signedAt < guard.newest ? DocumentVerdict::kReplayed : DocumentVerdict::kAccepted;
}

bool RecordsSigningTime(std::uint64_t signedAt, const ReplayGuard& guard) {
  // An equal time leaves a good record as it is.
  return guard.windowOnly || signedAt > guard.newest;
}

bool ArchiveHashMatches(const std::string& signedHex, const std::string& computedHex) {
  // One empty test is enough, since a computed digest equal to a non-empty one is not empty
  // either.
  return !signedHex.empty() && signedHex == computedHex;
}
