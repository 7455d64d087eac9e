/*
 * Compares two parses of a document field by field and says in words where they first part. The
 * plain text fields and the script sections are reached through tables of member pointers, so one
 * loop serves each kind. MeaningDifference walks the text fields, then the two flags, then the
 * rows, and returns at the first mismatch. An empty string is therefore the answer for equal
 * parses, and a message names one difference even when there are more.
 */
#include "update/sign/document_meaning.h"

#include <algorithm>

namespace {

struct Field {
  const char* key;
  std::string UpdateInfo::*text;
};

// A field without a row here is not compared, so one added to UpdateInfo needs its row too.
// "[section]" stands for the section's name rather than a key; its small letters keep it apart
// from the upper-case keys a caller ignores.
const Field kFields[] = {
    {"[section]", &UpdateInfo::m_strSection},
    {"VERSION", &UpdateInfo::m_strVersion},
    {"OPT_VERSION", &UpdateInfo::m_strOptVersion},
    {"DAT_VERSION", &UpdateInfo::m_strDatVersion},
    {"DEADLINE", &UpdateInfo::m_strDeadline},
    {"PROJECT", &UpdateInfo::m_strProject},
    {"UPDATEVER", &UpdateInfo::m_strUpdateVer},
    {"UPDATEURL", &UpdateInfo::m_strUpdateUrl},
    {"DOWNLOADURL", &UpdateInfo::m_strDownloadUrl},
    {"DOWN_OPT_URL", &UpdateInfo::m_strDownOptUrl},
    {"DOWN_DAT_URL", &UpdateInfo::m_strDownDatUrl},
    {"DOWNLOADURL_SHA256", &UpdateInfo::m_strDownloadUrlSha256},
    {"DOWN_OPT_URL_SHA256", &UpdateInfo::m_strDownOptUrlSha256},
    {"DOWN_DAT_URL_SHA256", &UpdateInfo::m_strDownDatUrlSha256},
    {"SIGNED_AT", &UpdateInfo::m_strSignedAt},
    {"SIGNED_BY", &UpdateInfo::m_strSignedBy},
    {"MIN_VERSION", &UpdateInfo::m_strMinVersion},
};

struct Section {
  const char* name;
  std::vector<std::string> UpdateInfo::*rows;
};

const Section kSections[] = {
    {"[FOLDER]", &UpdateInfo::m_aFolder},
    {"[FILES]", &UpdateInfo::m_aFiles},
    {"[REGISTRY]", &UpdateInfo::m_aRegistry},
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string MeaningDifference(const UpdateInfo& before, const UpdateInfo& after,
                              const std::vector<std::string>& ignored) {
  for (const Field& f : kFields) {
    // The ignored names reach this table only; the flags and the section rows below are compared
    // whatever the caller passes.
    if (std::find(ignored.begin(), ignored.end(), f.key) != ignored.end()) continue;
    if (before.*f.text != after.*f.text)
      return std::string(f.key) + ": " + Quoted(before.*f.text) + " became " + Quoted(after.*f.text);
  }
  if (before.m_bDebug != after.m_bDebug) return "DEBUG changed";
  if (before.m_bValid != after.m_bValid) return "whether the document holds a download key changed";
  for (const Section& s : kSections) {
    const std::vector<std::string>& a = before.*s.rows;
    const std::vector<std::string>& b = after.*s.rows;
    // Running to the longer list makes a row added or lost at the end count. With 2 rows before
    // and 3 after, i = 2 compares "(none)" with the new row and reports row 3.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string was = i < a.size() ? a[i] : "(none)";
      const std::string now = i < b.size() ? b[i] : "(none)";
      if (was != now)
        return std::string(s.name) + " row " + std::to_string(i + 1) + ": " + Quoted(was) + " became " + Quoted(now);
    }
  }
  return std::string();
}
