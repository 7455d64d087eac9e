#pragma once
// The update information document: an INI-like text with the offered versions,
// the archive addresses and the install script. Parsed once, then read by
// start-up, the download jobs and the install script runner.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class UpdateInfo {
 public:
  // Section types. 1 is the state inside a header, between "[" and "]".
  static constexpr int kSectionNone = 0;
  static constexpr int kSectionHeader = 1;
  static constexpr int kSectionKeyValue = 3;
  static constexpr int kSectionFolder = 4;
  static constexpr int kSectionFiles = 5;
  static constexpr int kSectionRegistry = 6;

  UpdateInfo() = default;
  ~UpdateInfo() = default;

  // Parses the whole document; returns m_bValid.
  int ParseText(const std::string& text);
  // Parses one line; trims it in place.
  void ParseLine(std::string& line);
  // The type of a section name; remembers a key/value section's name.
  int GetSectionType(const std::string& name);
  // The bytes from start up to the first ";" outside double quotes, the quotes
  // counted from the line's first byte.
  std::string GetValue(const std::string& line, std::size_t start) const;

  std::string GetSection() const { return m_strSection; }
  std::string GetProgramVersion() const { return m_strVersion; }
  std::string GetOptVersion() const { return m_strOptVersion; }
  std::string GetDatVersion() const { return m_strDatVersion; }
  std::string GetDownloadUrl() const { return m_strDownloadUrl; }
  std::string GetDownOptUrl() const { return m_strDownOptUrl; }
  std::string GetDownDatUrl() const { return m_strDownDatUrl; }
  std::string GetMinVersion() const { return m_strMinVersion; }

  // Rows of the install-script sections (types 4, 5 and 6).
  std::size_t RowCount(int section) const;
  // A copy of the row, or the empty text past the end or for a done row.
  std::string GetRow(int section, std::size_t position) const;
  // Replaces the row's keyword by DONE; a done row stays as it is.
  void MarkRowDone(int section, std::size_t position);

  int m_nSectionType = kSectionNone;
  int m_bValid = 0;
  std::string m_strSection;
  int m_bDebug = 0;
  std::string m_strVersion;
  std::string m_strOptVersion;
  std::string m_strDatVersion;
  std::string m_strDeadline;
  std::string m_strProject;
  std::string m_strUpdateVer;
  std::string m_strUpdateUrl;
  std::string m_strDownloadUrl;
  std::string m_strDownOptUrl;
  std::string m_strDownDatUrl;
  // What a signed document adds: each archive's SHA-256 (lower-case hex) and the
  // signing time (seconds since 1970, UTC). Older updaters ignore these keys.
  std::string m_strDownloadUrlSha256;
  std::string m_strDownOptUrlSha256;
  std::string m_strDownDatUrlSha256;
  std::string m_strSignedAt;
  // The fingerprint of the key that signed (update-sign writes it, so that a
  // maker's check can tell another key from a changed document); informative.
  std::string m_strSignedBy;
  // The lowest installed program version the update brings to VERSION: one
  // below it lacks changes the archive does not carry. Updaters from before it
  // ignore the key, as they ignore every key they do not know.
  std::string m_strMinVersion;
  // The keys of the per-release patch archives (PATCH_FROM_<n>, PATCH_URL_<n>,
  // PATCH_URL_<n>_SHA256), read by update/document/patch_release.
  std::map<std::string, std::string> m_mapPatchKeys;
  std::string m_strText;
  std::vector<std::string> m_aFolder;
  std::vector<std::string> m_aFiles;
  std::vector<std::string> m_aRegistry;

 private:
  void StoreValue(const std::string& key, const std::string& value);
  std::vector<std::string>* Rows(int section);
  const std::vector<std::string>* Rows(int section) const;
};
