#include "update/app/document_trust.h"

#include "platform/resources.h"
#include "update/auth/signed_document.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"
#include "update/res/resource.h"

std::string BuiltInPublicKey() { return platform::LoadResourceString(IDS_PUBLIC_KEY); }

bool TrustDocument(const std::string& text, const UpdateInfo& info) {
  const std::string key = BuiltInPublicKey();
  if (key.empty()) {
    NoteOutcome("document", "acted on unchecked: this build holds no public key");
    return true;
  }
  // A record that is not a number, written by no build of ours, holds nothing back.
  std::uint64_t newest = 0;
  ParseSigningTime(ReadNewestSignedAt(), newest);
  DocumentCheck check = CheckSignedDocument(text, key, info.m_strSignedAt, newest);
  if (check.verdict != DocumentVerdict::kAccepted) {
    Trace("Update document refused: %s\n", DocumentVerdictText(check.verdict));
    NoteOutcome("document", std::string("refused: ") + DocumentVerdictText(check.verdict));
    return false;
  }
  NoteOutcome("document", "accepted, SIGNED_AT " + std::to_string(check.signedAt));
  if (check.signedAt > newest) WriteNewestSignedAt(std::to_string(check.signedAt));
  return true;
}

bool TrustArchive(const std::string& url, const std::string& signedSha256, const std::string& computedSha256) {
  if (BuiltInPublicKey().empty()) return true;
  if (ArchiveHashMatches(signedSha256, computedSha256)) return true;
  const char* why =
      signedSha256.empty() ? "the document signs no SHA-256 for it" : "its SHA-256 differs from the signed one";
  Trace("Archive \"%s\" refused: %s\n", url.c_str(), why);
  NoteOutcome("archive " + url, std::string("refused: ") + why);
  return false;
}
