/*
 * Carries out the sign, verify and keygen commands and turns their outcomes into messages and an
 * exit code, 0 for success and 1 for refusal. Signing checks the time and the key, builds the body
 * with its archive hashes, checks the COPY rows against the archives, signs the body's bytes and
 * replaces the document last. Verifying reads the document and keys, checks the signature and
 * then, when a folder is given, the archives, reporting each one instead of stopping at the first
 * refusal. Both commands share the clock limit, the archive lookup and the COPY check, so they
 * judge a document by the same rules.
 */
#include "update/sign/commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "update/auth/base64.h"
#include "update/auth/key_ring.h"
#include "update/auth/signed_document.h"
#include "update/document/update_info.h"
#include "update/sign/archive_file.h"
#include "update/sign/copy_sources.h"
#include "update/sign/document_edit.h"
#include "update/sign/document_signing.h"
#include "update/sign/durable_file.h"
#include "update/sign/key_pair.h"

namespace {

// Replaces the file through a new one beside it, so a failure leaves it as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  if (WriteTemporary(path, bytes) && PlaceTemporary(path)) return true;
  // Either step may have failed, so the new file may be left over. The result of the removal does
  // not matter, as the caller is told of the failure anyway.
  std::remove(TemporaryName(path).c_str());
  return false;
}

std::string ArchivePath(const std::string& folder, const std::string& url) {
  return folder + "/" + ArchiveName(url);
}

// A signing time more than a day ahead is a mistake (milliseconds, a wrong
// clock): an updater that recorded it would refuse every later document.
bool TooFarAhead(std::uint64_t signedAt, std::uint64_t now) { return signedAt > now + kClockSlackSeconds; }

// A time in milliseconds is about a thousand times too large, hence the hint about the unit.
std::string FutureProblem(std::uint64_t signedAt, std::uint64_t now) {
  return "SIGNED_AT=" + std::to_string(signedAt) + " is more than a day after this machine's clock (" +
         std::to_string(now) + "; seconds since 1970, not milliseconds)";
}

// The COPY rows whose source none of the document's archives in the folder
// brings, one per line; empty when every row has one. An archive that cannot be
// read counts as bringing nothing.
std::string CopySourceProblems(const UpdateInfo& info, const ArchiveLocator& locate) {
  // The entries of all the archives go into one list, so a row's source may come from any of them.
  // Only the archives under kDownloadKeys are opened; a patch archive does not count as bringing a
  // source.
  std::vector<std::string> entries;
  for (const DownloadKey& d : kDownloadKeys) {
    const std::string& url = info.*d.url;
    std::vector<std::string> names;
    // An address that is not set, or that the locator cannot place, is passed over here without a
    // message; its rows then show up as having no source.
    if (!url.empty() && !locate(url).empty() && ArchiveEntryNames(locate(url), names))
      entries.insert(entries.end(), names.begin(), names.end());
  }
  std::string problems;
  // Each row brings its own line break in front, so the list can follow straight after a heading,
  // and an empty string means there is no problem.
  for (const std::string& row : CopyRowsWithoutSource(info, entries)) problems += "\n  " + row;
  return problems;
}

const char kCopyAdvice[] =
    "\nThe second argument of a COPY row is the path of an entry in one of the archives ('\\' for '/').";

// The folder is captured by value, so the locator stays usable after the argument is gone. An
// empty path stands for an address without an archive name.
ArchiveLocator InFolder(const std::string& folder) {
  return [folder](const std::string& url) {
    return ArchiveName(url).empty() ? std::string() : ArchivePath(folder, url);
  };
}

// A reason that ends in a line break, as the COPY list does, gets no full stop. This is for
// failures before the file is replaced, since it promises that nothing was written.
void Refuse(std::ostream& err, const std::string& error) {
  err << "update-sign: " << error << (!error.empty() && error.back() == '\n' ? "" : ". ") << "Nothing written.\n";
}

}  // namespace

// The clock comes first because it needs no file. A fingerprint proves that the key can be read,
// so the steps after it only choose the wording: the file cannot be opened, it holds a public key,
// or it holds something else.
std::string SigningProblem(const std::string& privateKey, std::uint64_t signedAt, std::uint64_t now) {
  if (TooFarAhead(signedAt, now)) return FutureProblem(signedAt, now);
  if (!PrivateKeyFingerprint(privateKey).empty()) return std::string();
  std::string keyText;
  if (!ReadWholeFile(privateKey, keyText)) return "cannot read the private key " + privateKey;
  return privateKey + " holds no P-256 private key" +
         (SplitPublicKeys(keyText).empty() ? "" : " (it is a public key; sign takes the private one)");
}

bool SignText(const std::string& document, const std::string& privateKey, const ArchiveLocator& locate,
              std::uint64_t signedAt, std::string& signedText, std::string& said, std::string& error) {
  // The key is tested here too, so SignText does not depend on SigningProblem having run. The
  // signing time is not tested here: a caller that wants the clock limit must call SigningProblem
  // first. Both output texts are set only on success.
  const std::string fingerprint = PrivateKeyFingerprint(privateKey);
  if (fingerprint.empty()) {
    error = privateKey + " holds no P-256 private key";
    return false;
  }
  ArchiveHasher hashOf = [&](const DownloadKey&, const std::string& url, std::string& hex, std::string& problem) {
    const std::string path = locate(url);
    // Set before the file is tried, so a failure can name the path that was looked for. An empty
    // path is not hashed at all.
    problem = "looked for " + path;
    return !path.empty() && HashFile(path, hex);
  };
  SignedBody body;
  if (!MakeSignedBody(document, hashOf, signedAt, fingerprint, body, error)) return false;
  UpdateInfo info;
  // The finished body is parsed, not the text that came in, so the COPY check looks at exactly
  // what will be signed.
  info.ParseText(body.body);
  const std::string copies = CopySourceProblems(info, locate);
  if (!copies.empty()) {
    error = "COPY rows whose source is in none of the archives:" + copies + kCopyAdvice + "\n";
    return false;
  }
  std::string signature;
  if (!SignBytes(privateKey, body.body, signature, error)) return false;
  // The signature covers body.body alone, byte for byte; its own line is added afterwards. Any
  // change to the body between signing and this line would make the document fail to verify.
  signedText = body.body + kSignaturePrefix + Base64Encode(signature) + body.lineEnd;
  said = std::to_string(body.hashes) + " archive hash(es), SIGNED_AT=" + std::to_string(signedAt) + ", key " +
         fingerprint;
  return true;
}

int SignCommand(const SignRequest& request, std::ostream& out, std::ostream& err) {
  std::string document;
  if (!ReadWholeFile(request.document, document)) {
    err << "update-sign: cannot read " << request.document << "\n";
    return 1;
  }
  // Signing again replaces an existing signature, so it has to be asked for.
  if (FindSignatureLine(document) != std::string::npos && !request.resign) {
    Refuse(err, request.document + " is signed already; give --resign to sign it again");
    return 1;
  }
  std::string problem = SigningProblem(request.privateKey, request.signedAt, request.now);
  std::string signedText, said;
  const ArchiveLocator locate = InFolder(request.archives);
  // SignText runs only when no problem was found before, and puts its own reason into the same
  // string, so one refusal serves both.
  if (!problem.empty() ||
      !SignText(document, request.privateKey, locate, request.signedAt, signedText, said, problem)) {
    Refuse(err, problem);
    return 1;
  }
  // The only change on disk, made once everything else has succeeded.
  if (!ReplaceFile(request.document, signedText)) {
    err << "update-sign: cannot write " << request.document << "\n";
    return 1;
  }
  out << "signed " << request.document << ": " << said << "\n";
  return 0;
}

namespace {

// Why no key of the list accepted the signature, as far as the document tells.
std::string BadSignatureReason(const UpdateInfo& info, const std::vector<std::string>& fingerprints) {
  // The signature has failed already, so this only chooses among three explanations: no SIGNED_BY,
  // one that names a key of the list, or one that names another key. SIGNED_BY is itself part of
  // the text that did not verify, which is why the last wording leaves room for a changed
  // document.
  std::string ours;
  for (const std::string& f : fingerprints) ours += (ours.empty() ? "" : ", ") + f;
  const std::string& signedBy = info.m_strSignedBy;
  if (signedBy.empty())
    return "the signature is not this key's over these bytes: the document was changed after signing, or "
           "another key signed it (it has no SIGNED_BY to tell which); this key is " + ours;
  for (const std::string& f : fingerprints) {
    if (f == signedBy)
      return "changed after signing: SIGNED_BY names this key (" + f +
             "), but its signature does not cover these bytes";
  }
  return "signed by another key: SIGNED_BY is " + signedBy + ", this key is " + ours +
         " (or the document was changed after signing)";
}

}  // namespace

namespace {

// Says whether the archive the address names in the folder has the signed hash.
bool ArchiveAccepted(const std::string& folder, const std::string& key, const std::string& url,
                     const std::string& expected, const std::string& hashKey, std::ostream& out) {
  const std::string path = ArchivePath(folder, url);
  std::string hex;
  // The key and path are written first, and each branch below completes the same line, so every
  // archive gets one line. A missing hash is reported before the file is read, since there would
  // be nothing to compare with.
  out << key << " " << path << ": ";
  if (expected.empty())
    out << "refused: no " << hashKey << "\n";
  else if (!HashFile(path, hex))
    out << "refused: archive missing\n";
  else if (!ArchiveHashMatches(expected, hex))
    out << "refused: its SHA-256 differs from " << hashKey << "\n";
  else
    out << "accepted\n";
  return ArchiveHashMatches(expected, hex);
}

// The document and the public keys of a verify request, with the keys'
// fingerprints; false, with the reason told, when they cannot serve.
bool ReadVerifyInputs(const VerifyRequest& request, std::string& text, std::string& key,
                      std::vector<std::string>& fingerprints, std::ostream& out) {
  if (!ReadWholeFile(request.document, text)) {
    out << "refused: cannot read " << request.document << "\n";
    return false;
  }
  if (!ReadWholeFile(request.publicKey, key)) {
    out << "refused: cannot read the public key " << request.publicKey << "\n";
    return false;
  }
  // Tested before the keys are split, so that handing over the wrong half of the pair gets a
  // message of its own.
  if (HoldsPrivateKey(key)) {
    out << "refused: " << request.publicKey
        << " holds a private key; give the public key (keygen wrote it beside the private one)\n";
    return false;
  }
  const std::vector<std::string> keys = SplitPublicKeys(key);
  // Each block adds one fingerprint, and an empty one marks a block that is no P-256 key. One such
  // block refuses the whole file: two good keys and a bad one do not pass as two.
  for (const std::string& block : keys) fingerprints.push_back(PublicKeyFingerprint(block));
  if (keys.empty() || std::find(fingerprints.begin(), fingerprints.end(), std::string()) != fingerprints.end()) {
    out << "refused: " << request.publicKey << " holds no P-256 public key (PEM) or one that is not\n";
    return false;
  }
  return true;
}

// Why a signature does not verify: another known key's signature verifies over
// these very bytes with that key (proof, where SIGNED_BY is a hint), or what
// the document itself tells.
std::string BadSignatureText(const VerifyRequest& request, const std::string& text, const UpdateInfo& info,
                             const std::vector<std::string>& fingerprints) {
  std::string known;
  // The known keys are optional, and a file that cannot be read is passed over, leaving the
  // explanation to the document.
  if (!request.knownKeys.empty() && ReadWholeFile(request.knownKeys, known)) {
    for (const std::string& block : SplitPublicKeys(known)) {
      // Any other verdict means that the signature itself did verify with this key, even if the
      // document would be refused for another reason.
      if (CheckSignedDocument(text, block, info.m_strSignedAt, 0).verdict == DocumentVerdict::kBadSignature)
        continue;
      return "signed by another key: " + PublicKeyFingerprint(block) + " of " + request.knownKeys + " made it";
    }
  }
  return BadSignatureReason(info, fingerprints);
}

// Whether the document's signature holds with the keys, as the updater takes
// them: any one of them will do.
bool DocumentAccepted(const VerifyRequest& request, const std::string& text, const std::string& key,
                      const UpdateInfo& info, const std::vector<std::string>& fingerprints, std::ostream& out) {
  // The whole key text goes in, so several keys may stand in it. The fingerprints serve only to
  // explain a bad signature and do not affect the verdict.
  const DocumentCheck check = CheckSignedDocument(text, key, info.m_strSignedAt, 0);
  const bool accepted = check.verdict == DocumentVerdict::kAccepted;
  // A good signature is not enough: a document dated too far ahead is refused here, by the same
  // limit that signing applies.
  if (accepted && TooFarAhead(check.signedAt, request.now)) {
    out << "document refused: " << FutureProblem(check.signedAt, request.now) << "\n";
    return false;
  }
  if (accepted) {
    out << "document accepted (SIGNED_AT=" << check.signedAt << ")\n";
  } else if (check.verdict == DocumentVerdict::kBadSignature) {
    out << "document refused: " << BadSignatureText(request, text, info, fingerprints) << "\n";
  } else {
    out << "document refused: " << DocumentVerdictText(check.verdict) << "\n";
  }
  return accepted;
}

// Whether every archive the document names is in the archives' folder with
// its hash, the patch archives among them, and holds the COPY rows' sources.
bool ArchivesAccepted(const std::string& archives, const UpdateInfo& info, std::ostream& out) {
  bool accepted = true;
  for (const DownloadKey& d : kDownloadKeys) {
    // The call stands left of "&& accepted", so an archive is still checked and reported after an
    // earlier one was refused.
    if (!(info.*d.url).empty())
      accepted = ArchiveAccepted(archives, d.key, info.*d.url, info.*d.hash, d.hashKey, out) && accepted;
  }
  // The patch archives, under the same signature.
  for (const auto& [key, url] : info.m_mapPatchKeys) {
    // The 10 is the length of "PATCH_URL_". The hashes lie in the same map under the longer names:
    // PATCH_URL_3 is an archive, and PATCH_URL_3_SHA256 is the hash looked up for it, not an
    // archive of its own.
    if (key.compare(0, 10, "PATCH_URL_") != 0 || key.find("_SHA256") != std::string::npos) continue;
    auto hash = info.m_mapPatchKeys.find(key + "_SHA256");
    // A patch without a hash entry gets an empty expected value, which ArchiveAccepted reports as
    // a refusal, so it is not passed over in silence.
    const std::string expected = hash == info.m_mapPatchKeys.end() ? std::string() : hash->second;
    accepted = ArchiveAccepted(archives, key, url, expected, key + "_SHA256", out) && accepted;
  }
  const std::string copies = CopySourceProblems(info, InFolder(archives));
  if (!copies.empty()) {
    out << "refused: COPY rows whose source is in none of the archives:" << copies << kCopyAdvice << "\n";
    accepted = false;
  }
  return accepted;
}

}  // namespace

int VerifyCommand(const VerifyRequest& request, std::ostream& out) {
  std::string text;
  std::string key;
  std::vector<std::string> fingerprints;
  // Without a readable document and usable keys there is nothing to judge; the reason has been
  // written already.
  if (!ReadVerifyInputs(request, text, key, fingerprints, out)) return 1;
  UpdateInfo info;
  info.ParseText(text);
  bool accepted = DocumentAccepted(request, text, key, info, fingerprints, out);
  // Without an archives folder the document alone decides, and neither hashes nor COPY rows are
  // looked at.
  if (request.archives.empty()) return accepted ? 0 : 1;
  // The archives are checked even when the document was refused, so one run shows everything that
  // is wrong; both must pass for exit code 0.
  accepted = ArchivesAccepted(request.archives, info, out) && accepted;
  return accepted ? 0 : 1;
}

int KeygenCommand(const std::string& privatePath, const std::string& publicPath, std::ostream& out,
                  std::ostream& err) {
  std::string error;
  // WriteKeyPair gives the full reason, including whether a file was in the way, so it is passed
  // on as it is.
  if (!WriteKeyPair(privatePath, publicPath, error)) {
    err << "update-sign: " << error << "\n";
    return 1;
  }
  out << "wrote the private key " << privatePath << " (owner only) and the public key " << publicPath << "\n";
  return 0;
}

