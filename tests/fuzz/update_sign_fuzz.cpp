// update-sign's edit of any document, with every archive's hash given: when it
// signs, the parser reads the signed document as the one given apart from the
// keys signing writes, reads those as written, and signing the result again
// gives the same bytes.
#include <string>

#include "fuzz/fuzz_support.h"
#include "update/auth/signed_document.h"
#include "update/document/update_info.h"
#include "update/sign/document_meaning.h"
#include "update/sign/document_signing.h"

namespace {

const std::string kHash(64, 'a');
const std::string kBy(64, 'b');
// Any 64 bytes in base64: the parser does not look at it.
const std::string kSignature = std::string(86, 'A') + "==";

UpdateInfo Parsed(const std::string& text) {
  UpdateInfo info;
  info.ParseText(text);
  return info;
}

bool Sign(const std::string& document, std::uint64_t at, SignedBody& body) {
  ArchiveHasher hashOf = [](const DownloadKey&, const std::string&, std::string& hex, std::string&) {
    hex = kHash;
    return true;
  };
  std::string error;
  return MakeSignedBody(document, hashOf, at, kBy, body, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SignedBody once;
  if (!Sign(input, 1700000000, once)) return 0;
  const std::string signedText = once.body + kSignaturePrefix + kSignature + once.lineEnd;
  const UpdateInfo before = Parsed(input);
  const UpdateInfo after = Parsed(signedText);
  fuzz::Require(MeaningDifference(before, after, SigningKeys()).empty(), "signing never changes what the parser reads");
  fuzz::Require(after.m_strSignedAt == "1700000000" && after.m_strSignedBy == kBy, "the signing keys read as written");
  for (const DownloadKey& d : kDownloadKeys)
    fuzz::Require(after.*d.hash == ((after.*d.url).empty() ? std::string() : kHash),
                  "each archive's hash reads as written");
  fuzz::Require(FindSignatureLine(signedText) == once.body.size(), "the signature line is the last line");
  SignedBody twice;
  fuzz::Require(Sign(signedText, 1700000000, twice), "a signed document signs again");
  fuzz::Require(twice.body == once.body && twice.lineEnd == once.lineEnd, "signing again gives the same bytes");
  return 0;
}
