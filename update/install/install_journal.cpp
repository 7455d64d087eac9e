#include "update/install/install_journal.h"

namespace {

const char kHeader[] = "TARVO-INSTALL-JOURNAL 1\n";
const char kHex[] = "0123456789abcdef";

// Fields are written in hex, so that no byte of a path or of registry data
// can be taken for a separator.
std::string Encode(const JournalRecord& record) {
  std::string line(1, record.kind);
  for (const std::string& field : record.fields) {
    line += ' ';
    for (unsigned char c : field) {
      line += kHex[c >> 4];
      line += kHex[c & 15];
    }
  }
  line += '\n';
  return line;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Decode(const std::string& line, JournalRecord& record) {
  if (line.empty() || line[0] == ' ') return false;
  record.kind = line[0];
  record.fields.clear();
  for (std::size_t at = 1; at < line.size();) {
    if (line[at] != ' ') return false;
    std::string field;
    for (++at; at < line.size() && line[at] != ' '; at += 2) {
      if (at + 1 >= line.size()) return false;
      int high = HexValue(line[at]), low = HexValue(line[at + 1]);
      if (high < 0 || low < 0) return false;
      field += static_cast<char>(high * 16 + low);
    }
    record.fields.push_back(field);
  }
  return true;
}

bool WriteFlushed(platform::File& file, const std::string& bytes) {
  return file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) && file.Flush();
}

}  // namespace

bool InstallJournal::Create(const std::string& path) {
  m_file = platform::File::CreateWrite(path, platform::File::Share::ReadersOnly);
  if (!m_file.IsOpen()) return false;
  if (WriteFlushed(m_file, kHeader)) return true;
  m_file.Close();
  return false;
}

bool InstallJournal::Append(const JournalRecord& record) {
  return m_file.IsOpen() && WriteFlushed(m_file, Encode(record));
}

bool InstallJournal::Read(const std::string& path, std::vector<JournalRecord>& records) {
  records.clear();
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return false;
  std::string text;
  char buffer[4096];
  for (std::int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  // A journal whose header did not reach the disk recorded no step either.
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) return true;
  for (std::size_t start = sizeof kHeader - 1; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // the last line was cut off
    JournalRecord record;
    if (!Decode(text.substr(start, end - start), record)) break;
    records.push_back(record);
    start = end + 1;
  }
  return true;
}
