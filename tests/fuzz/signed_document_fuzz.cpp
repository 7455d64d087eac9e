// The signed-document check fed any document: as it came, and signed here
// (with a key pair made once per run) with one byte then changed before the
// signature line. A document is accepted only when the signature verifies over
// exactly the bytes before its line, and the signature line adds nothing to
// what the parser reads.
#include <string>

#include "fuzz/fuzz_support.h"
#include "update/auth/base64.h"
#include "update/auth/signed_document.h"
#include "update/document/update_info.h"
#include "update/sign/document_meaning.h"
#include "update/sign/key_pair.h"

namespace {

struct Keys {
  std::string privatePath;
  std::string publicPem;
};

const Keys& TheKeys() {
  static const Keys keys = [] {
    Keys k;
    const std::string folder = fuzz::NativePath(fuzz::ScratchFolder());
    k.privatePath = folder + "/key.pem";
    std::string error;
    fuzz::Require(WriteKeyPair(k.privatePath, folder + "/key.pub", error), "a key pair is made");
    fuzz::Require(fuzz::ReadWholeFile(fuzz::ScratchFolder() + "\\key.pub", k.publicPem), "the public key is read");
    return k;
  }();
  return keys;
}

UpdateInfo Parsed(const std::string& text) {
  UpdateInfo info;
  info.ParseText(text);
  return info;
}

DocumentCheck Check(const std::string& document) {
  return CheckSignedDocument(document, TheKeys().publicPem, Parsed(document).m_strSignedAt, 0);
}

bool SignatureHeld(DocumentVerdict verdict) {
  return verdict == DocumentVerdict::kAccepted || verdict == DocumentVerdict::kNoSigningTime ||
         verdict == DocumentVerdict::kReplayed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const DocumentCheck raw = Check(input);
  if (SignatureHeld(raw.verdict)) {
    const std::size_t line = FindSignatureLine(input);
    fuzz::Require(MeaningDifference(Parsed(input), Parsed(input.substr(0, line)), {}).empty(),
                  "an accepted document reads as the bytes before its signature line");
  }

  std::string document = input;
  if (!document.empty() && document.back() != '\n') document += '\n';
  std::string signature, error;
  fuzz::Require(SignBytes(TheKeys().privatePath, document, signature, error), "the body is signed");
  const std::size_t line = document.size();
  document += kSignaturePrefix + Base64Encode(signature) + (size % 2 ? "\r\n" : "\n");
  const DocumentCheck good = Check(document);
  fuzz::Require(SignatureHeld(good.verdict), "the signature verifies over the bytes it was made over");
  fuzz::Require(FindSignatureLine(document) == line, "the signature line is found where it was put");
  fuzz::Require(MeaningDifference(Parsed(document), Parsed(document.substr(0, line)), {}).empty(),
                "the signature line is never part of what the parser reads");
  if (line == 0) return 0;
  std::size_t at = 0;
  for (unsigned char c : input) at = at * 131 + c;
  at %= line;
  std::string changed = document;
  changed[at] = static_cast<char>(changed[at] ^ (1 + (size % 255)));
  fuzz::Require(!SignatureHeld(Check(changed).verdict), "a byte changed before the signature line is refused");
  return 0;
}
