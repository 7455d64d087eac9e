// The key pair by the system's cryptography (CNG), for update-sign.exe. The
// files are the same PEM that the OpenSSL build writes and reads: PKCS #8 for
// the private key, SubjectPublicKeyInfo for the public one.
#include "update/sign/key_pair.h"

#include <windows.h>
// After windows.h:
#include <bcrypt.h>
#include <sddl.h>

#include <cstring>

#include "platform/crypto.h"
#include "update/auth/base64.h"
#include "update/sign/durable_file.h"

namespace {

// CNG gives and takes each of these numbers at its full width, leading zeros kept, so the offsets
// in this file are fixed and no length has to be parsed.
constexpr std::size_t kPart = 32;  // X, Y and d of a P-256 key
// The DER of P-256 keys around their numbers: what OpenSSL writes.
const unsigned char kPublicPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                                       0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00,
                                       0x04};
const unsigned char kPrivatePrefix[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86,
                                        0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D,
                                        0x03, 0x01, 0x07, 0x04, 0x6D, 0x30, 0x6B, 0x02, 0x01, 0x01, 0x04, 0x20};
const unsigned char kPrivateMiddle[] = {0xA1, 0x44, 0x03, 0x42, 0x00, 0x04};

// Each part is the raw bytes of one number, kPart long once a reader or Generate has succeeded;
// the functions that join them rely on that and do not check it.
struct P256 {
  std::string x, y, d;  // d empty for a public key
};

std::string Bytes(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The base64 is cut into lines of 64 characters. The 91 bytes of a public key become 124
// characters, so one line of 64 and one of 60; the last line may be shorter because substr stops
// at the end.
std::string Pem(const char* label, const std::string& der) {
  const std::string text = Base64Encode(der);
  std::string pem = std::string("-----BEGIN ") + label + "-----\n";
  for (std::size_t at = 0; at < text.size(); at += 64) pem += text.substr(at, 64) + "\n";
  return pem + "-----END " + label + "-----\n";
}

// The DER of the first block with this label; empty when there is none.
std::string PemBlock(const std::string& text, const std::string& label) {
  // The dashes belong to the search, so asking for "PRIVATE KEY" does not match a block labelled
  // "EC PRIVATE KEY".
  const std::string begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
  const std::size_t from = text.find(begin);
  // A missing begin line carries npos over into "to", so the one test below covers both lines. The
  // end line is looked for only after the begin line.
  const std::size_t to = from == std::string::npos ? from : text.find(end, from);
  if (to == std::string::npos) return std::string();
  std::string base64, der;
  // Line breaks and blanks are dropped, so CRLF files and other line lengths read the same;
  // whatever else stands there is left for the decoder to judge.
  for (std::size_t i = from + begin.size(); i < to; ++i) {
    if (text[i] != '\r' && text[i] != '\n' && text[i] != ' ' && text[i] != '\t') base64 += text[i];
  }
  // The empty result needs no check of its own in the callers: ReadPublic and ReadPrivate refuse
  // it by its length.
  return Base64Decode(base64, der) ? der : std::string();
}

std::string PublicDer(const P256& key) { return Bytes(kPublicPrefix, sizeof kPublicPrefix) + key.x + key.y; }

// Comparing the length (27 + 64 = 91 bytes) and the fixed prefix takes the place of a DER parser,
// so another curve or another encoding of the point is refused. The key is left alone on false.
bool ReadPublic(const std::string& der, P256& key) {
  if (der.size() != sizeof kPublicPrefix + 2 * kPart ||
      der.compare(0, sizeof kPublicPrefix, Bytes(kPublicPrefix, sizeof kPublicPrefix)) != 0)
    return false;
  key.x = der.substr(sizeof kPublicPrefix, kPart);
  key.y = der.substr(sizeof kPublicPrefix + kPart, kPart);
  return true;
}

bool ReadPrivate(const std::string& der, P256& key) {
  // With a prefix of 36 bytes, d starts at 36, the middle part at 68, X at 74 and Y at 106, which
  // makes 138 bytes in all. A private key file that leaves out the public numbers has another
  // length and is refused.
  const std::size_t middle = sizeof kPrivatePrefix + kPart;
  if (der.size() != middle + sizeof kPrivateMiddle + 2 * kPart ||
      der.compare(0, sizeof kPrivatePrefix, Bytes(kPrivatePrefix, sizeof kPrivatePrefix)) != 0 ||
      der.compare(middle, sizeof kPrivateMiddle, Bytes(kPrivateMiddle, sizeof kPrivateMiddle)) != 0)
    return false;
  key.d = der.substr(sizeof kPrivatePrefix, kPart);
  key.x = der.substr(middle + sizeof kPrivateMiddle, kPart);
  key.y = der.substr(middle + sizeof kPrivateMiddle + kPart, kPart);
  return true;
}

// Signing and fingerprinting both read the key through here, so a key that has a fingerprint also
// has the form that SignBytes takes.
bool ReadPrivateKey(const std::string& path, P256& key) {
  std::string text;
  return ReadWholeFile(path, text) && ReadPrivate(PemBlock(text, "PRIVATE KEY"), key);
}

// Owns one algorithm handle for the length of a scope. Copies are ruled out because two owners
// would close the same handle twice. A failed opening shows only as a null get(), which callers
// test before use.
class Provider {
 public:
  Provider() {
    if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// BCRYPT_ECCKEY_BLOB, then X, Y, d.
std::string PrivateBlob(const P256& key) {
  // The header tells CNG the curve, that d is present, and the length of each number. Here d comes
  // last, while in the PKCS #8 file it comes before X and Y.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, kPart};
  return Bytes(reinterpret_cast<const unsigned char*>(&header), sizeof header) + key.x + key.y + key.d;
}

bool Generate(P256& key) {
  Provider provider;
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (!provider.get() || BCryptGenerateKeyPair(provider.get(), &handle, 256, 0) < 0) return false;
  unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kPart];
  ULONG size = 0;
  // A new key can be exported only once it is finalized, so the order of these calls matters. The
  // size is compared because the numbers are then cut out at fixed offsets.
  const bool ok = BCryptFinalizeKeyPair(handle, 0) >= 0 &&
                  BCryptExportKey(handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob, sizeof blob, &size, 0) >= 0 &&
                  size == sizeof blob;
  // Destroyed before the result is looked at, so both outcomes release the handle.
  BCryptDestroyKey(handle);
  if (!ok) return false;
  const unsigned char* numbers = blob + sizeof(BCRYPT_ECCKEY_BLOB);
  key.x = Bytes(numbers, kPart);
  key.y = Bytes(numbers + kPart, kPart);
  key.d = Bytes(numbers + 2 * kPart, kPart);
  return true;
}

// Creates the file (never over an existing one) and writes text; the private
// key's file is its owner's alone.
bool WriteNewFile(const std::string& path, const std::string& text, bool ownerOnly, std::string& error) {
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  // The descriptor holds a single entry, full access for the owner, and its P flag keeps the
  // folder's own entries from being inherited. It is given at creation, so the file does not exist
  // even briefly with wider permissions.
  if (ownerOnly && !ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                         &security.lpSecurityDescriptor, nullptr)) {
    error = "cannot make the private key's owner-only permissions";
    return false;
  }
  // CREATE_NEW fails when the file has appeared since WriteKeyPair looked, and the share mode of 0
  // keeps others from opening it while it is being written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, ownerOnly ? &security : nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (security.lpSecurityDescriptor) LocalFree(security.lpSecurityDescriptor);
  if (file == INVALID_HANDLE_VALUE) {
    // Nothing is deleted here, since a file at this path may be someone else's.
    error = "cannot create " + path;
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  // The calls stand left of "&& ok" so that they run even after a failed write. The handle must be
  // closed before DeleteFileA, which could not remove the file while it is open without sharing.
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  if (!ok) {
    error = "cannot write " + path;
    DeleteFileA(path.c_str());
  }
  return ok;
}

// The hash is over the public DER alone, so the private file and the public file of one pair give
// the same fingerprint.
std::string Fingerprint(const P256& key) {
  const std::string der = PublicDer(key);
  platform::Sha256 hash;
  hash.Add(der.data(), der.size());
  return hash.FinishHex();
}

}  // namespace

bool WriteKeyPair(const std::string& privatePath, const std::string& publicPath, std::string& error) {
  // Both paths are tested before a key is made, so an existing public file does not leave a new
  // private one behind.
  for (const std::string& path : {privatePath, publicPath}) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      error = path + " exists already; nothing written";
      return false;
    }
  }
  P256 key;
  if (!Generate(key)) {
    error = "the system's cryptography (CNG) could not make a P-256 key pair";
    return false;
  }
  const std::string privateDer = Bytes(kPrivatePrefix, sizeof kPrivatePrefix) + key.d +
                                 Bytes(kPrivateMiddle, sizeof kPrivateMiddle) + key.x + key.y;
  if (!WriteNewFile(privatePath, Pem("PRIVATE KEY", privateDer), true, error)) return false;
  if (!WriteNewFile(publicPath, Pem("PUBLIC KEY", PublicDer(key)), false, error)) {
    // Half a pair is of no use, so the private key just created goes too. Giving the same path
    // twice also ends here, as the second creation finds the first file.
    DeleteFileA(privatePath.c_str());
    return false;
  }
  return true;
}

bool SignBytes(const std::string& privatePath, const std::string& bytes, std::string& signature,
               std::string& error) {
  P256 key;
  if (!ReadPrivateKey(privatePath, key)) {
    error = privatePath + " holds no P-256 private key";
    return false;
  }
  unsigned char digest[platform::kSha256Size];
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  Provider provider;
  BCRYPT_KEY_HANDLE handle = nullptr;
  std::string blob = PrivateBlob(key);
  // The tests run in order and stop at the first failure, so the import sees only an open
  // provider. When any of them fails there is no key handle to destroy.
  if (!hash.Finish(digest) || !provider.get() ||
      BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &handle,
                          reinterpret_cast<PUCHAR>(&blob[0]), static_cast<ULONG>(blob.size()), 0) < 0) {
    error = "the system's cryptography (CNG) could not read the key";
    return false;
  }
  unsigned char raw[platform::kP256SignatureSize];
  ULONG size = 0;
  // CNG returns the two signature numbers side by side at fixed width, not wrapped in DER, so the
  // size must match exactly. The signature argument is set only on success.
  const bool ok = BCryptSignHash(handle, nullptr, digest, sizeof digest, raw, sizeof raw, &size, 0) >= 0 &&
                  size == sizeof raw;
  BCryptDestroyKey(handle);
  SecureZeroMemory(&blob[0], blob.size());
  if (!ok) {
    error = "the system's cryptography (CNG) could not sign";
    return false;
  }
  signature = Bytes(raw, sizeof raw);
  return true;
}

std::string PublicKeyFingerprint(const std::string& publicPem) {
  P256 key;
  return ReadPublic(PemBlock(publicPem, "PUBLIC KEY"), key) ? Fingerprint(key) : std::string();
}

std::string PrivateKeyFingerprint(const std::string& privatePath) {
  P256 key;
  return ReadPrivateKey(privatePath, key) ? Fingerprint(key) : std::string();
}

// Only the end of the label is searched for, so "EC PRIVATE KEY" and "ENCRYPTED PRIVATE KEY" count
// too, even though this program cannot sign with them.
bool HoldsPrivateKey(const std::string& text) { return text.find("PRIVATE KEY-----") != std::string::npos; }
