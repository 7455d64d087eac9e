/*
 * Makes P-256 key pairs as PEM files, signs bytes with a private key file and names a key by the
 * SHA-256 of its public half. Signing and fingerprinting both turn away a key on another curve
 * through IsP256. The two fingerprint functions end in DerFingerprint, so a private key file and
 * the public PEM of the same pair give the same text.
 */
#include "update/sign/key_pair.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/crypto.h"

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Creates the file with the mode given (never an existing one) and writes text.
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  // O_EXCL makes the test and the creation one step, so a file that appears after the stat check
  // in WriteKeyPair is refused, not overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // The mode asked for, whatever the umask let through.
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t written = 0;
  // write may take fewer bytes than it was given: of 240 it may take 100, and the next round
  // offers the 140 from offset 100.
  while (ok && written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // close comes first so that the descriptor is released even after a failed write; its own
  // failure counts too, as a write error may show only here.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    error = "cannot write " + path;
    ::unlink(path.c_str());
  }
  return ok;
}

// OpenSSL reports the curve asked for as P-256 under the name prime256v1.
bool IsP256(EVP_PKEY* key) {
  char group[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1 &&
         std::strcmp(group, "prime256v1") == 0;
}

}  // namespace

bool WriteKeyPair(const std::string& privatePath, const std::string& publicPath, std::string& error) {
  struct stat info;
  for (const std::string& path : {privatePath, publicPath}) {
    if (::stat(path.c_str(), &info) == 0) {
      error = path + " exists already; nothing written";
      return false;
    }
  }
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  Bio privateText(BIO_new(BIO_s_mem()), BIO_free);
  Bio publicText(BIO_new(BIO_s_mem()), BIO_free);
  if (!key || !privateText || !publicText ||
      PEM_write_bio_PrivateKey(privateText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicText.get(), key.get()) != 1) {
    error = "OpenSSL could not make a P-256 key pair";
    return false;
  }
  if (!WriteNewFile(privatePath, BioText(privateText.get()), 0600, error)) return false;
  // If the public file fails, the private one goes too, so no private key is left without its
  // public file.
  if (!WriteNewFile(publicPath, BioText(publicText.get()), 0644, error)) {
    ::unlink(privatePath.c_str());
    return false;
  }
  return true;
}

bool SignBytes(const std::string& privatePath, const std::string& bytes, std::string& signature,
               std::string& error) {
  FILE* file = std::fopen(privatePath.c_str(), "rb");
  if (!file) {
    error = "cannot read the private key " + privatePath;
    return false;
  }
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::fclose(file);
  if (!key || !IsP256(key.get())) {
    error = privatePath + " holds no P-256 private key";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t derSize = 0;
  // A null output asks only for the largest size the DER form can take; the second call signs and
  // sets derSize to the real length.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &derSize,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    error = "OpenSSL could not sign";
    return false;
  }
  std::string der(derSize, '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(&der[0]);
  if (EVP_DigestSign(context.get(), out, &derSize, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1) {
    error = "OpenSSL could not sign";
    return false;
  }
  // DER SEQUENCE { r, s } to the fixed-size r||s of the document's line.
  const unsigned char* in = out;
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(derSize)),
                                                          ECDSA_SIG_free);
  unsigned char raw[64];
  // A DER integer gains a zero byte when its top bit is set and drops leading zeros, so r may take
  // 33 bytes or 31. Padding each number to 32 puts r at bytes 0 to 31 and s at 32 to 63.
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32) != 32) {
    error = "OpenSSL gave an unreadable signature";
    return false;
  }
  signature.assign(reinterpret_cast<const char*>(raw), sizeof raw);
  return true;
}

namespace {

// i2d_PUBKEY encodes only the public half, even from a private key. It allocates the buffer
// because der starts as null, so OPENSSL_free must release it.
std::string DerFingerprint(EVP_PKEY* key) {
  if (!key || !IsP256(key)) return std::string();
  unsigned char* der = nullptr;
  int size = i2d_PUBKEY(key, &der);
  if (size <= 0) return std::string();
  platform::Sha256 hash;
  hash.Add(der, static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return hash.FinishHex();
}

}  // namespace

std::string PublicKeyFingerprint(const std::string& publicPem) {
  Bio text(BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())), BIO_free);
  if (!text) return std::string();
  Key key(PEM_read_bio_PUBKEY(text.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  return DerFingerprint(key.get());
}

// A file that cannot be opened, one without a key and a key on another curve all give the same
// empty string.
std::string PrivateKeyFingerprint(const std::string& privatePath) {
  FILE* file = std::fopen(privatePath.c_str(), "rb");
  if (!file) return std::string();
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::fclose(file);
  return DerFingerprint(key.get());
}

bool HoldsPrivateKey(const std::string& text) {
  return text.find("PRIVATE KEY-----") != std::string::npos;
}
