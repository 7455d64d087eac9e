/*
 * Turns the text of an update document into the fields, patch keys and install rows of an
 * UpdateInfo, then hands out those rows and marks them done. ParseText cuts the text into lines
 * and ParseLine scans them; m_nSectionType carries the current section from line to line and
 * decides whether a "=" leads to StoreValue, to a row list or to nothing. MarkRowDone rewrites a
 * row instead of erasing it, so the positions of the other rows hold while an install proceeds.
 */
#include "update/document/update_info.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void Trim(std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && IsBlank(line[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && IsBlank(line[begin])) ++begin;
  line = line.substr(begin, end - begin);
}

void RemoveQuotes(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out += c;
  }
  text.swap(out);
}

// ASCII letters only: a lead byte is never a letter, and the keys are ASCII.
std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The signed document's last line (update/auth); to this parser a comment.
const std::string kSignature = "//SIG:";

bool IsDoneRow(const std::string& row) { return row.substr(0, row.find('=')) == "DONE"; }

}  // namespace

int UpdateInfo::ParseText(const std::string& text) {
  // Only the section state and the text start afresh. Fields, rows and m_bValid build on what the
  // object already holds, so use a new object for another document.
  m_nSectionType = kSectionNone;
  m_strText = text;
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // A line feed ends a line only after two bytes, so an empty line joins the
    // next; but a signature line always stands alone, so that it never becomes
    // part of a row, whatever precedes it.
    if (c == '\n' && (line.size() >= 2 || text.compare(at + 1, kSignature.size(), kSignature) == 0)) {
      // Ends the parse and keeps what was read so far. The test runs before Trim, so the line has
      // to begin with these bytes.
      if (line.compare(0, 5, "<meta") == 0) return m_bValid;
      ParseLine(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ParseLine(line);
  return m_bValid;
}

void UpdateInfo::ParseLine(std::string& line) {
  // An empty line leaves its line feed at the front of the next one; untrimmed, "\nVERSION" would
  // match no key.
  Trim(line);
  std::string token;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '[') {
      m_nSectionType = kSectionHeader;
    } else if (c == ']') {
      if (m_nSectionType == kSectionHeader) {
        m_nSectionType = GetSectionType(token);
        token.clear();
      } else {
        token += c;
      }
    } else if (c == '=') {
      switch (m_nSectionType) {
        case kSectionKeyValue: {
          // The value is cut while its quotes are still there, so a quoted ";" survives:
          // PROJECT="a;b";c stores a;b. Returning at the first "=" also keeps the "//" of an
          // address from being taken for a comment.
          std::string value = GetValue(line, i + 1);
          RemoveQuotes(value);
          StoreValue(UpperAscii(token), value);
          return;
        }
        case kSectionFolder:
        case kSectionFiles:
          RemoveQuotes(line);
          Rows(m_nSectionType)->push_back(GetValue(line, 0));
          return;
        case kSectionRegistry:
          // The quotes stay in registry rows, and a ";" between them does not end the row.
          m_aRegistry.push_back(GetValue(line, 0));
          return;
        default:
          token = "=";
          break;
      }
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      return;
    } else {
      token += c;
    }
  }
}

// Names are compared in their exact case, and one that matches none of these opens a key/value
// section. After [END], lines with "=" store nothing until another header.
int UpdateInfo::GetSectionType(const std::string& name) {
  if (name == "FOLDER") return kSectionFolder;
  if (name == "FILES") return kSectionFiles;
  if (name == "REGISTRY") return kSectionRegistry;
  if (name == "END") return kSectionNone;
  m_strSection = name;
  return kSectionKeyValue;
}

std::string UpdateInfo::GetValue(const std::string& line, std::size_t start) const {
  bool quoted = false;
  std::size_t stop = 0;
  for (; stop < line.size(); ++stop) {
    if (line[stop] == '"') {
      quoted = !quoted;
    } else if (line[stop] == ';' && !quoted) {
      break;
    }
  }
  // The first unquoted ";" can lie before start: in "K;x=1" the value starts at 4 but the scan
  // stops at 1, so the value is empty.
  if (stop <= start) return std::string();
  return line.substr(start, stop - start);
}

void UpdateInfo::StoreValue(const std::string& key, const std::string& value) {
  struct Field {
    const char* key;
    std::string UpdateInfo::*field;
    bool url;
  };
  static const Field kFields[] = {
      {"VERSION", &UpdateInfo::m_strVersion, false},
      {"OPT_VERSION", &UpdateInfo::m_strOptVersion, false},
      {"DAT_VERSION", &UpdateInfo::m_strDatVersion, false},
      {"DEADLINE", &UpdateInfo::m_strDeadline, false},
      {"PROJECT", &UpdateInfo::m_strProject, false},
      {"UPDATEVER", &UpdateInfo::m_strUpdateVer, false},
      {"UPDATEURL", &UpdateInfo::m_strUpdateUrl, false},
      {"DOWNLOADURL", &UpdateInfo::m_strDownloadUrl, true},
      {"DOWN_OPT_URL", &UpdateInfo::m_strDownOptUrl, true},
      {"DOWN_DAT_URL", &UpdateInfo::m_strDownDatUrl, true},
      {"DOWNLOADURL_SHA256", &UpdateInfo::m_strDownloadUrlSha256, false},
      {"DOWN_OPT_URL_SHA256", &UpdateInfo::m_strDownOptUrlSha256, false},
      {"DOWN_DAT_URL_SHA256", &UpdateInfo::m_strDownDatUrlSha256, false},
      {"SIGNED_AT", &UpdateInfo::m_strSignedAt, false},
      {"SIGNED_BY", &UpdateInfo::m_strSignedBy, false},
      {"MIN_VERSION", &UpdateInfo::m_strMinVersion, false},
  };
  // Patch keys carry a number in their name and so cannot be listed in kFields; they are kept
  // whole under their upper-case name.
  if (key.compare(0, 6, "PATCH_") == 0) {
    m_mapPatchKeys[key] = value;
    return;
  }
  if (key == "DEBUG") {
    m_bDebug = value == "1" ? 1 : 0;
    return;
  }
  for (const Field& f : kFields) {
    if (key == f.key) {
      this->*f.field = value;
      // One archive address key is enough to make the document valid, and nothing here sets it
      // back to 0.
      if (f.url) m_bValid = 1;
      return;
    }
  }
}

std::vector<std::string>* UpdateInfo::Rows(int section) {
  return const_cast<std::vector<std::string>*>(static_cast<const UpdateInfo*>(this)->Rows(section));
}

const std::vector<std::string>* UpdateInfo::Rows(int section) const {
  switch (section) {
    case kSectionFolder:
      return &m_aFolder;
    case kSectionFiles:
      return &m_aFiles;
    case kSectionRegistry:
      return &m_aRegistry;
    default:
      return nullptr;
  }
}

std::size_t UpdateInfo::RowCount(int section) const {
  const std::vector<std::string>* rows = Rows(section);
  return rows ? rows->size() : 0;
}

std::string UpdateInfo::GetRow(int section, std::size_t position) const {
  const std::vector<std::string>* rows = Rows(section);
  if (!rows || position >= rows->size()) return std::string();
  const std::string& row = (*rows)[position];
  // A done row and a position past the end look alike to the caller, so loops have to be bounded
  // by RowCount, not by an empty result.
  if (IsDoneRow(row)) return std::string();
  return row;
}

void UpdateInfo::MarkRowDone(int section, std::size_t position) {
  std::vector<std::string>* rows = Rows(section);
  if (!rows || position >= rows->size()) return;
  std::string& row = (*rows)[position];
  if (IsDoneRow(row)) return;
  const std::size_t equals = row.find('=');
  // Only the keyword changes: "COPY=a,b" becomes "DONE=a,b", and a row without "=" becomes plain
  // "DONE", which IsDoneRow also recognizes.
  row = "DONE" + (equals == std::string::npos ? std::string() : row.substr(equals));
}
