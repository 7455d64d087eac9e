#pragma once
// The publisher's P-256 key pair, by OpenSSL: made, read and used for signing.
#include <string>

// Writes a new key pair as PEM: the private key (PKCS #8) readable by its owner
// only, the public one (SubjectPublicKeyInfo). Refuses to replace either file.
bool WriteKeyPair(const std::string& privatePath, const std::string& publicPath, std::string& error);

// The ECDSA P-256 signature (r||s, 64 bytes) of the SHA-256 of bytes, made with
// the private key in the PEM file.
bool SignBytes(const std::string& privatePath, const std::string& bytes, std::string& signature,
               std::string& error);

// The fingerprint of a P-256 public key: the lower-case hex SHA-256 of its DER
// SubjectPublicKeyInfo, as `openssl pkey -pubin -outform DER | sha256sum`
// gives it. Empty when the PEM text holds no such key.
std::string PublicKeyFingerprint(const std::string& publicPem);
// The fingerprint of the public half of the private key in the PEM file.
std::string PrivateKeyFingerprint(const std::string& privatePath);

// Whether the text holds a PEM private key.
bool HoldsPrivateKey(const std::string& text);
