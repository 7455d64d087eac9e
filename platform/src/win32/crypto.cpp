/*
 * Hashes with SHA-256 and checks ECDSA P-256 signatures through Windows' CNG, whose functions are
 * bound at run time into one table on first use. A Sha256 object takes data through Add and gives
 * the digest in Finish, which also starts the next hash; a failure on the way is kept and comes
 * out as false from Finish. VerifyP256 has CryptoAPI decode the PEM key to a raw point, wraps that
 * in a CNG key blob and checks the signature against a digest the caller has already computed.
 */
#include "platform/crypto.h"

#include <cstring>
#include <string>
#include <vector>

#include "win32/windows_support.h"
// After windows.h:
#include <bcrypt.h>
#include <wincrypt.h>

namespace platform {
namespace {

template <typename F>
bool Load(HMODULE module, const char* name, F& function) {
  function = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  return function != nullptr;
}

// A library of the system folder only, never one from beside the program.
HMODULE SystemLibrary(const char* name) {
  char folder[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, so such a length means the
  // folder was not written.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryA((std::string(folder, length) + "\\" + name).c_str());
}

// CNG arrived with Windows Vista: bcrypt.dll is looked up at run time so that the
// program still starts on Windows XP, where hashing and verifying then fail.
struct Cng {
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithm = nullptr;
  decltype(&BCryptGetProperty) getProperty = nullptr;
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  decltype(&BCryptImportKeyPair) importKeyPair = nullptr;
  decltype(&BCryptVerifySignature) verifySignature = nullptr;
  decltype(&BCryptDestroyKey) destroyKey = nullptr;
  bool ok = false;

  Cng() {
    // Not freed again, because the pointers loaded from it stay in use.
    HMODULE module = SystemLibrary("bcrypt.dll");
    // The first missing name stops the chain and leaves the later pointers null, so ok must be
    // checked before a call through the table.
    ok = Load(module, "BCryptOpenAlgorithmProvider", openAlgorithm) &&
         Load(module, "BCryptCloseAlgorithmProvider", closeAlgorithm) &&
         Load(module, "BCryptGetProperty", getProperty) &&
         Load(module, "BCryptCreateHash", createHash) && Load(module, "BCryptHashData", hashData) &&
         Load(module, "BCryptFinishHash", finishHash) &&
         Load(module, "BCryptDestroyHash", destroyHash) &&
         Load(module, "BCryptImportKeyPair", importKeyPair) &&
         Load(module, "BCryptVerifySignature", verifySignature) &&
         Load(module, "BCryptDestroyKey", destroyKey);
  }
};

// CryptoAPI reads the public key. It too is looked up when first needed, so a
// program that never checks a signature does not load it (and what it brings).
struct PemReader {
  decltype(&CryptStringToBinaryA) stringToBinary = nullptr;
  decltype(&CryptDecodeObjectEx) decodeObject = nullptr;
  bool ok = false;

  PemReader() {
    HMODULE module = SystemLibrary("crypt32.dll");
    ok = Load(module, "CryptStringToBinaryA", stringToBinary) && Load(module, "CryptDecodeObjectEx", decodeObject);
  }
};

const Cng& TheCng() {
  static const Cng cng;
  return cng;
}

// Error codes have the top bit set and are negative as signed numbers, such as 0xC000000D.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An open algorithm provider, closed with the object.
class Algorithm {
 public:
  explicit Algorithm(LPCWSTR name) {
    const Cng& cng = TheCng();
    // A null handle stands for a missing CNG as well as a failed open, so a non-null get() also
    // proves that the function table is complete.
    if (cng.ok && !Succeeded(cng.openAlgorithm(&handle_, name, nullptr, 0))) handle_ = nullptr;
  }
  ~Algorithm() {
    if (handle_) TheCng().closeAlgorithm(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The uncompressed point (0x04, X, Y) of a PEM SubjectPublicKeyInfo of a P-256
// key, decoded by CryptoAPI; empty when the text is anything else.
std::vector<unsigned char> P256Point(const std::string& pem) {
  static const PemReader reader;
  if (!reader.ok || pem.empty() || pem.size() > 4096) return {};
  DWORD derSize = 0;
  if (!reader.stringToBinary(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &derSize, nullptr, nullptr) ||
      derSize == 0)
    return {};
  std::vector<BYTE> der(derSize);
  if (!reader.stringToBinary(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &derSize, nullptr, nullptr))
    return {};
  CERT_PUBLIC_KEY_INFO* info = nullptr;
  DWORD infoSize = 0;
  if (!reader.decodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), derSize,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
    return {};
  std::vector<unsigned char> point;
  // The curve's object identifier 1.2.840.10045.3.1.7, DER-encoded.
  static const BYTE kP256Oid[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  const CRYPT_ALGORITHM_IDENTIFIER& algorithm = info->Algorithm;
  const CRYPT_BIT_BLOB& key = info->PublicKey;
  // Lengths are compared first so that memcmp reads no further than the data. The 65 bytes are the
  // 0x04 mark and two coordinates of 32.
  if (algorithm.pszObjId && std::strcmp(algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
      algorithm.Parameters.cbData == sizeof kP256Oid &&
      std::memcmp(algorithm.Parameters.pbData, kP256Oid, sizeof kP256Oid) == 0 &&
      key.cbData == 65 && key.cUnusedBits == 0 && key.pbData[0] == 0x04)
    point.assign(key.pbData, key.pbData + key.cbData);
  // CryptoAPI allocated info and key.pbData points into it, so the point is copied before this,
  // and a failed check must come here too rather than return early.
  LocalFree(info);
  return point;
}

}  // namespace

// The hash works inside the memory of object. The destructor closes it before the members go, and
// object must not be resized while a hash is open.
struct Sha256::State {
  Algorithm algorithm{BCRYPT_SHA256_ALGORITHM};
  std::vector<UCHAR> object;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;

  void Start() {
    Close();
    const Cng& cng = TheCng();
    DWORD objectSize = 0;
    ULONG got = 0;
    // Vista wants the hash object's memory from the caller.
    ok = algorithm.get() &&
         Succeeded(cng.getProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH,
                                   reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize, &got, 0));
    if (!ok) return;
    object.assign(objectSize, 0);
    ok = Succeeded(cng.createHash(algorithm.get(), &hash, object.data(), objectSize, nullptr, 0, 0));
    if (!ok) hash = nullptr;
  }
  void Close() {
    if (hash) TheCng().destroyHash(hash);
    hash = nullptr;
  }
  ~State() { Close(); }
};

// A failure to start is not reported here; it shows as false from Finish.
Sha256::Sha256() : state_(new State) { state_->Start(); }
Sha256::~Sha256() = default;

void Sha256::Add(const void* data, std::size_t size) {
  const UCHAR* bytes = static_cast<const UCHAR*>(data);
  while (state_->ok && size > 0) {
    // CNG takes 32-bit lengths, so 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    state_->ok = Succeeded(TheCng().hashData(state_->hash, const_cast<UCHAR*>(bytes), piece, 0));
    bytes += piece;
    size -= piece;
  }
}

bool Sha256::Finish(unsigned char (&digest)[kSha256Size]) {
  // A separate buffer leaves digest unchanged on failure.
  UCHAR out[kSha256Size];
  bool ok = state_->ok && Succeeded(TheCng().finishHash(state_->hash, out, kSha256Size, 0));
  if (ok) std::memcpy(digest, out, kSha256Size);
  // A finished CNG hash takes no more data. Starting anew also drops an earlier failure before the
  // next message.
  state_->Start();
  return ok;
}

// CNG wants the signature as raw r then s, not DER. False covers an unusable key and a missing
// library as well as a signature that does not match.
bool VerifyP256(const std::string& publicKeyPem, const unsigned char (&digest)[kSha256Size],
                const unsigned char (&signature)[kP256SignatureSize]) {
  std::vector<unsigned char> point = P256Point(publicKeyPem);
  if (point.empty()) return false;
  const Cng& cng = TheCng();
  Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!algorithm.get()) return false;
  // BCRYPT_ECCKEY_BLOB: magic, size of a coordinate, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  // Skips the 0x04 mark: bytes 1 to 64 are X and Y.
  std::memcpy(blob.data() + sizeof header, point.data() + 1, 64);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!Succeeded(cng.importKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                                   static_cast<ULONG>(blob.size()), 0)))
    return false;
  UCHAR hash[kSha256Size];
  UCHAR sig[kP256SignatureSize];
  std::memcpy(hash, digest, sizeof hash);
  std::memcpy(sig, signature, sizeof sig);
  bool valid = Succeeded(cng.verifySignature(key, nullptr, hash, sizeof hash, sig, sizeof sig, 0));
  // The key goes before the provider it was imported with, which algorithm closes on return.
  cng.destroyKey(key);
  return valid;
}

}  // namespace platform
