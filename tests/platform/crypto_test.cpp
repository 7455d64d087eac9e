/*
 * Checks the SHA-256 hash and the P-256 signature check of the platform layer against known
 * answers. The hash tests compare digests as hex text, with the input fed whole or in pieces. The
 * signature tests share a fixture that reads a message, its signature and the public key and
 * hashes the message itself; they then ask whether the three still agree after one of them is
 * altered or exchanged.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "signing_sample.h"
#include "support/scratch.h"

namespace {

std::string Hex(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  };
  // The third input is 56 bytes long: with the padding's end mark and 8-byte length it no longer
  // fits one 64-byte block, so the hash must run a second one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.input), c.hex) << c.input;
}

TEST(Sha256Test, PiecesOfAnySizeGiveTheWholeDigest) {
  // A million 'a', fed in uneven pieces (the download engine hands over what arrives).
  const std::string block(1000000, 'a');
  platform::Sha256 hash;
  std::size_t at = 0;
  // Pieces grow as 1, 4, 13, 40 and so on, so the block boundaries fall at changing places; the
  // thirteenth would be 797161 bytes and is cut to the 601426 that are left.
  for (std::size_t piece = 1; at < block.size(); piece = piece * 3 + 1) {
    std::size_t size = std::min(piece, block.size() - at);
    hash.Add(block.data() + at, size);
    at += size;
  }
  hash.Add(block.data(), 0);
  EXPECT_EQ(hash.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Finishing starts afresh.
  hash.Add("abc", 3);
  EXPECT_EQ(hash.FinishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class VerifyP256Test : public ::testing::Test {
 protected:
  static std::string Sample(const char* name) {
    std::string path = std::string(TARVO_SIGNING_SAMPLE) + "\\" + name;
    std::optional<std::string> bytes = tarvo_test::ReadFile(path);
    // Marks the test as failed without ending it, since a function that returns a string cannot
    // use ASSERT; the caller goes on with empty bytes.
    if (!bytes) ADD_FAILURE() << "missing " << path;
    return bytes.value_or(std::string());
  }

  void SetUp() override {
    std::string message = Sample("message.bin");
    platform::Sha256 hash;
    hash.Add(message.data(), message.size());
    ASSERT_TRUE(hash.Finish(digest_));
    std::string signature = Sample("message.sig");
    // Must come before the copy, which reads a fixed number of bytes from the string.
    ASSERT_EQ(signature.size(), platform::kP256SignatureSize);
    std::memcpy(signature_, signature.data(), sizeof signature_);
    key_ = Sample("key.pub.pem");
  }

  unsigned char digest_[platform::kSha256Size] = {};
  unsigned char signature_[platform::kP256SignatureSize] = {};
  std::string key_;
};

TEST_F(VerifyP256Test, AcceptsWhatOpensslSigned) {
  EXPECT_TRUE(platform::VerifyP256(key_, digest_, signature_));
  // The key's text may arrive with Windows line ends.
  std::string crlf;
  for (char c : key_) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(platform::VerifyP256(crlf, digest_, signature_));
}

TEST_F(VerifyP256Test, RefusesAnyChange) {
  for (std::size_t i : {std::size_t{0}, std::size_t{17}, platform::kSha256Size - 1}) {
    unsigned char digest[platform::kSha256Size];
    std::memcpy(digest, digest_, sizeof digest);
    digest[i] ^= 1;
    EXPECT_FALSE(platform::VerifyP256(key_, digest, signature_)) << "digest byte " << i;
  }
  // The first and last byte of each 32-byte half, so that a change in either half is seen to
  // count.
  for (std::size_t i : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
    unsigned char signature[platform::kP256SignatureSize];
    std::memcpy(signature, signature_, sizeof signature);
    signature[i] ^= 0x80;
    EXPECT_FALSE(platform::VerifyP256(key_, digest_, signature)) << "signature byte " << i;
  }
  // ECDSA permits zero for neither number of a signature.
  unsigned char zero[platform::kP256SignatureSize] = {};
  EXPECT_FALSE(platform::VerifyP256(key_, digest_, zero));
}

TEST_F(VerifyP256Test, RefusesOtherKeysAndTexts) {
  std::string garbled = key_;
  // An 'A' becomes 'B' and another character 'A', so the text surely changes but stays within the
  // base64 alphabet.
  garbled[40] = garbled[40] == 'A' ? 'B' : 'A';
  const struct {
    const char* what;
    std::string key;
  } cases[] = {
      {"another P-256 key", Sample("other.pub.pem")},
      {"a P-384 key", Sample("p384.pub.pem")},
      {"a private key", Sample("key.pem")},
      {"a changed key", garbled},
      {"no key", ""},
      {"not PEM", "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE"},
  };
  for (const auto& c : cases) EXPECT_FALSE(platform::VerifyP256(c.key, digest_, signature_)) << c.what;
}

}  // namespace
