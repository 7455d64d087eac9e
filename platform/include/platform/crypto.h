#pragma once
// SHA-256 and ECDSA P-256 verification, done by the system's own cryptography
// (OpenSSL on POSIX, CNG on Win32).
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

constexpr std::size_t kSha256Size = 32;
// An ECDSA P-256 signature: r then s, 32 big-endian bytes each.
constexpr std::size_t kP256SignatureSize = 64;

// A SHA-256 hash fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const void* data, std::size_t size);
  // The digest of everything added, then the hash starts afresh. False when the
  // system could not hash (CNG missing, as on Windows XP); then digest is untouched.
  bool Finish(unsigned char (&digest)[kSha256Size]);
  // The same digest as lower-case hex; the empty text when the system could not hash.
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when signature (r||s) is an ECDSA P-256 signature of digest made with the
// private half of publicKeyPem, a PEM "PUBLIC KEY" (SubjectPublicKeyInfo) of a
// P-256 key. False for anything else, an unreadable key included.
bool VerifyP256(const std::string& publicKeyPem, const unsigned char (&digest)[kSha256Size],
                const unsigned char (&signature)[kP256SignatureSize]);

}  // namespace platform
