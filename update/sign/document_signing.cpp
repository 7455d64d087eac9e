/*
 * Turns a document into the exact text to be signed. MakeSignedBody drops the old signature, asks
 * hashOf for the hash of each archive the document names, and has WithKeys put the new keys in
 * place of the old. It then parses the edited text again and compares it twice: once without the
 * signing keys, once with the values they should now have.
 */
#include "update/sign/document_signing.h"

#include "update/sign/document_edit.h"
#include "update/sign/document_meaning.h"

const DownloadKey kDownloadKeys[3] = {
    {"DOWNLOADURL", "DOWNLOADURL_SHA256", &UpdateInfo::m_strDownloadUrl, &UpdateInfo::m_strDownloadUrlSha256},
    {"DOWN_OPT_URL", "DOWN_OPT_URL_SHA256", &UpdateInfo::m_strDownOptUrl, &UpdateInfo::m_strDownOptUrlSha256},
    {"DOWN_DAT_URL", "DOWN_DAT_URL_SHA256", &UpdateInfo::m_strDownDatUrl, &UpdateInfo::m_strDownDatUrlSha256},
};

std::vector<std::string> SigningKeys() {
  std::vector<std::string> keys;
  for (const DownloadKey& d : kDownloadKeys) keys.push_back(d.hashKey);
  keys.push_back("SIGNED_AT");
  keys.push_back("SIGNED_BY");
  return keys;
}

bool MakeSignedBody(const std::string& document, const ArchiveHasher& hashOf, std::uint64_t signedAt,
                    const std::string& signedBy, SignedBody& result, std::string& error) {
  const std::string body = WithoutSignature(document);
  UpdateInfo info;
  info.ParseText(body);
  KeyValues added;
  std::string missing;
  for (const DownloadKey& d : kDownloadKeys) {
    const std::string& url = info.*d.url;
    if (url.empty()) continue;
    std::string hex, problem;
    if (!hashOf(d, url, hex, problem)) {
      // Failures are gathered rather than returned at once, so one run names all the archives that
      // need attention.
      missing += "\n  " + std::string(d.key) + " " + url + " (" + problem + ")";
      continue;
    }
    added.emplace_back(d.hashKey, hex);
  }
  if (!missing.empty()) {
    error = "archives missing:" + missing;
    return false;
  }
  const std::string signedAtText = std::to_string(signedAt);
  added.emplace_back("SIGNED_AT", signedAtText);
  if (!signedBy.empty()) added.emplace_back("SIGNED_BY", signedBy);
  std::string edited;
  if (!WithKeys(body, SigningKeys(), added, edited, error)) return false;
  // This may add bytes to edited, so it has to come before the parse below and before the body is
  // stored: the signature covers those bytes too.
  result.lineEnd = CompletedLastLine(edited);
  // The updater must read back what was written, and nothing else differently.
  UpdateInfo check;
  check.ParseText(edited);
  std::string difference = MeaningDifference(info, check, SigningKeys());
  if (!difference.empty()) {
    error = "signing would change what the document means (" + difference + ")";
    return false;
  }
  // The hashes are cleared first, so an old hash left behind for a download key that no longer has
  // an address shows up as a difference.
  UpdateInfo expected = info;
  for (const DownloadKey& d : kDownloadKeys) expected.*d.hash = std::string();
  for (const auto& key : added) {
    for (const DownloadKey& d : kDownloadKeys) {
      if (key.first == d.hashKey) expected.*d.hash = key.second;
    }
  }
  expected.m_strSignedAt = signedAtText;
  expected.m_strSignedBy = signedBy;
  difference = MeaningDifference(expected, check, {});
  if (!difference.empty()) {
    error = "the new keys would not be read as written (are the download keys in a key/value section?): " +
            difference;
    return false;
  }
  result.body = edited;
  // added also holds SIGNED_AT and, when given, SIGNED_BY: two hashes with a fingerprint make 4
  // entries, and 4 - 2 = 2.
  result.hashes = static_cast<int>(added.size()) - (signedBy.empty() ? 1 : 2);
  return true;
}
