#include "update/sign/commands.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "update/auth/base64.h"
#include "update/auth/signed_document.h"
#include "update/document/update_info.h"
#include "update/sign/archive_file.h"
#include "update/sign/document_edit.h"
#include "update/sign/key_pair.h"

namespace {

// Each download key and the key of its archive's hash.
struct Download {
  const char* key;
  const char* hashKey;
  std::string UpdateInfo::*url;
  std::string UpdateInfo::*hash;
};
const Download kDownloads[] = {
    {"DOWNLOADURL", "DOWNLOADURL_SHA256", &UpdateInfo::m_strDownloadUrl, &UpdateInfo::m_strDownloadUrlSha256},
    {"DOWN_OPT_URL", "DOWN_OPT_URL_SHA256", &UpdateInfo::m_strDownOptUrl, &UpdateInfo::m_strDownOptUrlSha256},
    {"DOWN_DAT_URL", "DOWN_DAT_URL_SHA256", &UpdateInfo::m_strDownDatUrl, &UpdateInfo::m_strDownDatUrlSha256},
};

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  bytes = text.str();
  return !file.bad();
}

// Replaces the file through a new one beside it, so a failure leaves it as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".signing";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string ArchivePath(const std::string& folder, const std::string& url) {
  return folder + "/" + ArchiveName(url);
}

}  // namespace

int KeygenCommand(const std::string& privatePath, const std::string& publicPath, std::ostream& out,
                  std::ostream& err) {
  std::string error;
  if (!WriteKeyPair(privatePath, publicPath, error)) {
    err << "update-sign: " << error << "\n";
    return 1;
  }
  out << "wrote the private key " << privatePath << " (owner only) and the public key " << publicPath << "\n";
  return 0;
}

int SignCommand(const SignRequest& request, std::ostream& out, std::ostream& err) {
  std::string document;
  if (!ReadWhole(request.document, document)) {
    err << "update-sign: cannot read " << request.document << "\n";
    return 1;
  }
  if (FindSignatureLine(document) != std::string::npos && !request.resign) {
    err << "update-sign: " << request.document
        << " is signed already; give --resign to sign it again. Nothing written.\n";
    return 1;
  }
  std::string body = WithoutSignature(document);
  UpdateInfo info;
  info.ParseText(body);
  std::vector<std::string> dropped = {"SIGNED_AT"};
  KeyValues added;
  std::string missing;
  for (const Download& d : kDownloads) {
    dropped.push_back(d.hashKey);
    const std::string& url = info.*d.url;
    if (url.empty()) continue;
    std::string hex;
    if (ArchiveName(url).empty() || !HashFile(ArchivePath(request.archives, url), hex)) {
      missing += "\n  " + std::string(d.key) + " " + url + " (looked for " + ArchivePath(request.archives, url) + ")";
      continue;
    }
    added.emplace_back(d.hashKey, hex);
  }
  if (!missing.empty()) {
    err << "update-sign: archives missing:" << missing << "\nNothing written.\n";
    return 1;
  }
  added.emplace_back("SIGNED_AT", std::to_string(request.signedAt));
  std::string edited;
  std::string error;
  if (!WithKeys(body, dropped, added, edited, error)) {
    err << "update-sign: " << error << ". Nothing written.\n";
    return 1;
  }
  // The updater must read back exactly what was written.
  UpdateInfo check;
  check.ParseText(edited);
  bool same = check.m_strSignedAt == std::to_string(request.signedAt);
  for (const Download& d : kDownloads) {
    std::string expected;
    for (const auto& key : added) {
      if (key.first == d.hashKey) expected = key.second;
    }
    same = same && check.*d.url == info.*d.url && check.*d.hash == expected;
  }
  if (!same) {
    err << "update-sign: the new keys would not be read as written (are the download keys in a key/value "
           "section?). Nothing written.\n";
    return 1;
  }
  std::string end = LineEnd(edited);
  if (edited.empty() || edited.back() != '\n') edited += end;
  std::string signature;
  if (!SignBytes(request.privateKey, edited, signature, error)) {
    err << "update-sign: " << error << ". Nothing written.\n";
    return 1;
  }
  if (!ReplaceFile(request.document, edited + kSignaturePrefix + Base64Encode(signature) + end)) {
    err << "update-sign: cannot write " << request.document << "\n";
    return 1;
  }
  out << "signed " << request.document << ": " << (added.size() - 1) << " archive hash(es), SIGNED_AT="
      << request.signedAt << "\n";
  return 0;
}

int VerifyCommand(const std::string& document, const std::string& publicKey, const std::string& archives,
                  std::ostream& out) {
  std::string text;
  std::string key;
  if (!ReadWhole(document, text)) {
    out << "refused: cannot read " << document << "\n";
    return 1;
  }
  if (!ReadWhole(publicKey, key)) {
    out << "refused: cannot read the public key " << publicKey << "\n";
    return 1;
  }
  UpdateInfo info;
  info.ParseText(text);
  DocumentCheck check = CheckSignedDocument(text, key, info.m_strSignedAt, 0);
  bool accepted = check.verdict == DocumentVerdict::kAccepted;
  if (accepted)
    out << "document accepted (SIGNED_AT=" << check.signedAt << ")\n";
  else
    out << "document refused: " << DocumentVerdictText(check.verdict) << "\n";
  if (archives.empty()) return accepted ? 0 : 1;
  for (const Download& d : kDownloads) {
    const std::string& url = info.*d.url;
    if (url.empty()) continue;
    std::string path = ArchivePath(archives, url);
    std::string hex;
    const std::string& expected = info.*d.hash;
    out << d.key << " " << path << ": ";
    if (expected.empty())
      out << "refused: no " << d.hashKey << "\n";
    else if (!HashFile(path, hex))
      out << "refused: archive missing\n";
    else if (!ArchiveHashMatches(expected, hex))
      out << "refused: its SHA-256 differs from " << d.hashKey << "\n";
    else
      out << "accepted\n";
    accepted = accepted && ArchiveHashMatches(expected, hex);
  }
  return accepted ? 0 : 1;
}
