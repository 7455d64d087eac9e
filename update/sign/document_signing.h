#pragma once
// The text update-sign signs: the document with its archives' hashes, the
// signing time and the key's fingerprint in place of the old ones, and a
// check, with the updater's own parser, that nothing else reads differently.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/document/update_info.h"

// Each download key, the key of its archive's hash, and their fields.
struct DownloadKey {
  const char* key;
  const char* hashKey;
  std::string UpdateInfo::*url;
  std::string UpdateInfo::*hash;
};
extern const DownloadKey kDownloadKeys[3];

// The keys signing writes; what a signed document held of them is replaced.
std::vector<std::string> SigningKeys();

// Gives the lower-case hex SHA-256 of the archive of a download key's address,
// or false with the reason.
using ArchiveHasher = std::function<bool(const DownloadKey& key, const std::string& url, std::string& hex,
                                         std::string& problem)>;

struct SignedBody {
  std::string body;       // every byte the signature covers, its last line ended
  std::string lineEnd;    // the end of the signature line
  int hashes = 0;         // archive hashes written
};

// document may be signed already (its signature line is dropped). signedBy
// empty: no SIGNED_BY line. False with the reason (one line or more) when an
// archive has no hash or the result would be read differently.
bool MakeSignedBody(const std::string& document, const ArchiveHasher& hashOf, std::uint64_t signedAt,
                    const std::string& signedBy, SignedBody& result, std::string& error);
