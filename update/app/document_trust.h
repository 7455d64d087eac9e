#pragma once
// What a build holding the publisher's public key (string 106) trusts: only a
// signed update document, not older than the newest one acted on, and only
// archives whose SHA-256 is the one it signs. A build without a key trusts both,
// as before signing existed.
#include <string>

class UpdateInfo;

// The built-in PEM public key; empty when the build has none.
std::string BuiltInPublicKey();

// Whether the updater may act on the parsed document (text is what was parsed).
// A refusal leaves a trace line saying why; an accepted signing time newer than
// the recorded one is recorded.
bool TrustDocument(const std::string& text, const UpdateInfo& info);

// Whether the downloaded archive may be unpacked: with a key, only when the hash
// computed while it was written equals the signed one (traced when not).
bool TrustArchive(const std::string& url, const std::string& signedSha256, const std::string& computedSha256);
