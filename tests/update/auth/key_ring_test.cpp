// Several built-in keys: the road from one publisher key to the next.
#include "update/auth/key_ring.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sample_file.h"
#include "update/auth/base64.h"
#include "update/auth/signed_document.h"
#include "update/document/update_info.h"

namespace {

// Expects text with bare LF ends; an existing CR LF would become CR CR LF. The insert pushes the
// LF to at + 1, so the step of 2 lands behind it; a step of 1 would find the same LF again and
// never end.
std::string WithCrLf(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// The newest time is 0, so no document can count as replayed and the keys decide the verdict.
DocumentVerdict Verdict(const std::string& document, const std::string& keys) {
  UpdateInfo info;
  info.ParseText(document);
  return CheckSignedDocument(document, keys, info.m_strSignedAt, 0).verdict;
}

TEST(KeyRingTest, SplitsBlocksAndSkipsWhatIsNoKey) {
  const std::string key = Sample("key.pub.pem");
  const std::string other = Sample("other.pub.pem");
  // Put before a whole key, this leaves a BEGIN line with no END of its own. The splitter has to
  // drop it and start again at the next BEGIN, not join the two into one block.
  std::string broken = other.substr(0, other.find("-----END"));  // no end line
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"one key", key, {key}},
      {"two keys", key + other, {key, other}},
      {"blank lines and words between", "old:\n" + key + "\n\nnew:\n" + other + "\n", {key, other}},
      {"a block without its end, then a whole one", broken + key, {key}},
      {"a whole one, then a block without its end", key + broken, {key}},
      {"nothing", "", {}},
      {"no block", "not a key", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPublicKeys(c.text), c.keys) << c.what;
  // CR LF line ends stay inside a block, as CryptoAPI and OpenSSL both read them.
  std::vector<std::string> crlf = SplitPublicKeys(WithCrLf(key + other));
  ASSERT_EQ(crlf.size(), 2u);
  // The second block must start right at its BEGIN line, with no CR or LF carried over from the
  // end of the first.
  EXPECT_EQ(crlf[1].find("-----BEGIN"), 0u);
}

TEST(KeyRingTest, ADocumentSignedByAnyBuiltInKeyIsTrusted) {
  const std::string key = Sample("key.pub.pem");
  const std::string other = Sample("other.pub.pem");
  const std::string p384 = Sample("p384.pub.pem");
  const std::string body = Sample("message.bin");
  // Both documents share one body and differ in who signed it, so a changed verdict comes from the
  // key ring alone.
  const std::string byKey = body + kSignaturePrefix + Base64Encode(Sample("message.sig")) + "\r\n";
  const std::string byOther = body + kSignaturePrefix + Base64Encode(Sample("message.other.sig")) + "\r\n";
  const struct {
    const char* what;
    const std::string& document;
    std::string keys;
    DocumentVerdict verdict;
  } cases[] = {
      {"old key, ring old+new", byKey, key + other, DocumentVerdict::kAccepted},
      {"new key, ring old+new", byOther, key + other, DocumentVerdict::kAccepted},
      {"new key, ring new+old", byOther, other + key, DocumentVerdict::kAccepted},
      {"old key, ring of CR LF lines", byKey, WithCrLf(other + key), DocumentVerdict::kAccepted},
      {"old key after the old one was dropped", byKey, other, DocumentVerdict::kBadSignature},
      {"a key of another curve beside", byOther, p384 + other, DocumentVerdict::kAccepted},
      {"only keys that did not sign", byKey, p384 + other, DocumentVerdict::kBadSignature},
  };
  // The P-384 rows show that a key which cannot verify the signature does not end the search: the
  // key behind it still gets its turn, and kBadSignature comes when none of them fits.
  for (const auto& c : cases) EXPECT_EQ(Verdict(c.document, c.keys), c.verdict) << c.what;
}

}  // namespace
