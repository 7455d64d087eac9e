// The publisher's key ring (string 106) built from pieces: whole keys of three
// key pairs made once per run, keys cut off before their end line, keys with
// a changed byte, and text between them. One document is signed with each key.
//   - the ring's keys are exactly its whole blocks, in order;
//   - a document is trusted exactly when the ring holds its signer's key
//     whole and unchanged.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "update/auth/base64.h"
#include "update/auth/key_ring.h"
#include "update/auth/signed_document.h"
#include "update/sign/key_pair.h"

namespace {

constexpr int kKeys = 3;
const char kBody[] = "[UPDATE]\nVERSION=2.0\nSIGNED_AT=1700000000\n";

struct Signer {
  std::string publicPem;
  std::string document;  // kBody and its signature line
};

const std::vector<Signer>& Signers() {
  static const std::vector<Signer> signers = [] {
    std::vector<Signer> all;
    for (int i = 0; i < kKeys; ++i) {
      const std::string name = "ring" + std::to_string(i);
      const std::string folder = fuzz::NativePath(fuzz::ScratchFolder());
      std::string error, signature;
      fuzz::Require(WriteKeyPair(folder + "/" + name + ".pem", folder + "/" + name + ".pub", error), "a key pair is made");
      Signer s;
      fuzz::Require(fuzz::ReadWholeFile(fuzz::ScratchFolder() + "\\" + name + ".pub", s.publicPem), "its key is read");
      fuzz::Require(SignBytes(folder + "/" + name + ".pem", kBody, signature, error), "the document is signed");
      s.document = std::string(kBody) + kSignaturePrefix + Base64Encode(signature) + "\n";
      all.push_back(s);
    }
    return all;
  }();
  return signers;
}

bool Trusted(const std::string& ring, int signer) {
  const DocumentVerdict verdict =
      CheckSignedDocument(Signers()[static_cast<std::size_t>(signer)].document, ring, "1700000000", 0).verdict;
  return verdict != DocumentVerdict::kBadSignature && verdict != DocumentVerdict::kMalformed &&
         verdict != DocumentVerdict::kMissing && verdict != DocumentVerdict::kNotLastLine;
}

// The key's text without its line end, as SplitPublicKeys gives it back (with "\n").
std::string Block(int key) {
  std::string pem = Signers()[static_cast<std::size_t>(key)].publicPem;
  while (!pem.empty() && (pem.back() == '\n' || pem.back() == '\r')) pem.pop_back();
  return pem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string ring;
  std::vector<std::string> whole;   // the blocks that are whole, in order
  bool held[kKeys] = {};
  for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
    const int key = data[i + 1] % kKeys;
    const std::string block = Block(key);
    switch (data[i] % 5) {
      case 0:  // whole
        ring += block + "\n";
        whole.push_back(block + "\n");
        held[key] = true;
        break;
      case 1:  // cut before its end line: a later whole block still counts
        ring += block.substr(0, block.rfind("-----END"));
        break;
      case 2: {  // a byte of its base64 changed (or the key's text otherwise broken)
        std::string broken = block;
        // In the first line of base64, whose bits all count (a last
        // character's spare bits would change nothing).
        const std::size_t at = 27 + data[i + 1] % 64;
        broken[at] = broken[at] == 'A' ? 'B' : 'A';
        ring += broken + "\n";
        whole.push_back(broken + "\n");
        break;
      }
      case 3:
        ring += "text between keys\n";
        break;
      default:
        ring += "\r\n";
        break;
    }
  }
  const std::vector<std::string> split = SplitPublicKeys(ring);
  fuzz::Require(split == whole, "the ring's keys are exactly its whole blocks, in order");
  for (int key = 0; key < kKeys; ++key) {
    fuzz::Require(Trusted(ring, key) == held[key], "a key is trusted exactly when the ring holds it");
  }
  return 0;
}
