/*
 * Decides whether a parsed update document may be acted on and whether a downloaded archive may be
 * unpacked. Both decisions first look for the built-in public key and pass everything when it is
 * empty. With a key, a document must pass the signature check and then the signing-time check,
 * which share one replay guard made from the stored newest time and the clock. An archive is held
 * to the hash the document signs.
 */
#include "update/app/document_trust.h"

#include <ctime>

#include "platform/resources.h"
#include "update/auth/signed_document.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"
#include "update/res/resource.h"

namespace {

// Seconds since 1970; a clock that cannot be read reads as 0, before every
// signing time, so that the guard refuses rather than trusts.
std::uint64_t MachineClock() {
  const std::time_t now = std::time(nullptr);
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

}  // namespace

std::string BuiltInPublicKey() { return platform::LoadResourceString(IDS_PUBLIC_KEY); }

bool TrustDocument(const std::string& text, const UpdateInfo& info) {
  const std::string key = BuiltInPublicKey();
  if (key.empty()) {
    NoteOutcome("document", "acted on unchecked: this build holds no public key");
    return true;
  }
  const std::uint64_t now = MachineClock();
  const ReplayGuard guard = ReadReplayGuard(ReadNewestSignedAt(), now);
  DocumentCheck check = CheckSignedDocument(text, key, info.m_strSignedAt, guard.newest);
  // Runs only after an acceptance, so an earlier refusal keeps its own verdict for the report
  // below.
  if (check.verdict == DocumentVerdict::kAccepted) check.verdict = CheckSigningTime(check.signedAt, guard, now);
  if (check.verdict != DocumentVerdict::kAccepted) {
    Trace("Update document refused: %s\n", DocumentVerdictText(check.verdict));
    NoteOutcome("document", std::string("refused: ") + DocumentVerdictText(check.verdict));
    return false;
  }
  NoteOutcome("document", "accepted, SIGNED_AT " + std::to_string(check.signedAt));
  // Reached only by an accepted document: a refused one never moves the stored time that later
  // documents are measured against.
  if (RecordsSigningTime(check.signedAt, guard)) WriteNewestSignedAt(std::to_string(check.signedAt));
  return true;
}

bool TrustArchive(const std::string& url, const std::string& signedSha256, const std::string& computedSha256) {
  // Without a key the document itself went unchecked, so a hash taken from it would prove nothing.
  if (BuiltInPublicKey().empty()) return true;
  if (ArchiveHashMatches(signedSha256, computedSha256)) return true;
  const char* why =
      signedSha256.empty() ? "the document signs no SHA-256 for it" : "its SHA-256 differs from the signed one";
  Trace("Archive \"%s\" refused: %s\n", url.c_str(), why);
  NoteOutcome("archive " + url, std::string("refused: ") + why);
  return false;
}
