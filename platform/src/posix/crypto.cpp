/*
 * Hashes with SHA-256 and checks P-256 signatures through OpenSSL. Add feeds the running hash;
 * Finish reads it out and starts a new one, so one object can hash several inputs in turn.
 * VerifyP256 uses none of that state: it parses the key, re-encodes the signature and returns
 * false on any failure.
 */
#include "platform/crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>

namespace platform {
namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

// BIO_free returns an int and OPENSSL_free is a macro, so both need a wrapper to fit Freer's void
// function parameter.
void FreeBio(BIO* bio) { BIO_free(bio); }
void FreeBytes(unsigned char* bytes) { OPENSSL_free(bytes); }

// The key when the text is a PEM public key of P-256, else null.
Owned<EVP_PKEY, EVP_PKEY_free> ReadP256Key(const std::string& pem) {
  // The bound also keeps the size within the int cast below. The BIO reads the string in place, so
  // pem must outlive it.
  if (pem.empty() || pem.size() > 4096) return nullptr;
  Owned<BIO, FreeBio> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Owned<EVP_PKEY, EVP_PKEY_free> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  char group[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &length) != 1) return nullptr;
  if (std::strcmp(group, "prime256v1") != 0) return nullptr;
  return key;
}

}  // namespace

struct Sha256::State {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
  // Goes false at the first failed step and stays so until Start, so Finish reports an error from
  // an earlier Add.
  bool ok = false;
  void Start() { ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1; }
};

Sha256::Sha256() : state_(new State) { state_->Start(); }
Sha256::~Sha256() = default;

void Sha256::Add(const void* data, std::size_t size) {
  if (state_->ok && size > 0) state_->ok = EVP_DigestUpdate(state_->context.get(), data, size) == 1;
}

bool Sha256::Finish(unsigned char (&digest)[kSha256Size]) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool ok = state_->ok && EVP_DigestFinal_ex(state_->context.get(), out, &length) == 1 &&
            length == kSha256Size;
  // On failure digest is left untouched; the restart below happens either way.
  if (ok) std::memcpy(digest, out, kSha256Size);
  state_->Start();
  return ok;
}

bool VerifyP256(const std::string& publicKeyPem, const unsigned char (&digest)[kSha256Size],
                const unsigned char (&signature)[kP256SignatureSize]) {
  Owned<EVP_PKEY, EVP_PKEY_free> key = ReadP256Key(publicKeyPem);
  if (!key) return false;
  // OpenSSL takes the signature DER-encoded.
  Owned<ECDSA_SIG, ECDSA_SIG_free> sig(ECDSA_SIG_new());
  // The signature is r followed by s, each 32 big-endian bytes.
  BIGNUM* r = BN_bin2bn(signature, 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature + 32, 32, nullptr);
  // On success set0 hands r and s to sig; until then they are freed here, and BN_free accepts
  // null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  // A null der makes i2d allocate the buffer, which derOwner then frees.
  unsigned char* der = nullptr;
  int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) return false;
  Owned<unsigned char, FreeBytes> derOwner(der);
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  // The digest is verified as given, not hashed again; the SHA-256 setting just names its kind.
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(context.get(), der, static_cast<std::size_t>(derLength), digest,
                         kSha256Size) == 1;
}

}  // namespace platform
