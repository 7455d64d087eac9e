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
