#include "update/install/install_journal.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace {

const char kMagic[] = "TARVO-INSTALL-JOURNAL 2 ";
const char kHex[] = "0123456789abcdef";
constexpr std::size_t kNonceDigits = 16;
constexpr std::size_t kSumDigits = 16;

// A number of this journal alone: what ties its lines to it.
std::string NewHeader() {
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  std::random_device device;
  // Clock, random device and a stack address are mixed, so the number can still differ when one of
  // them repeats.
  seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
  const void* here = &seed;
  seed ^= reinterpret_cast<std::uintptr_t>(here);
  std::string header = kMagic;
  AppendHex(header, Fnv64(&seed, sizeof seed), kNonceDigits);
  header += '\n';
  return header;
}

// Each call continues the hash of the one before. The line feed after the number keeps it apart
// from the body: without it, position 1 before "2a" would hash the same bytes as position 12
// before "a".
std::uint64_t LineSum(const std::string& header, std::uint64_t position, const std::string& body) {
  char number[24];
  const int n = std::snprintf(number, sizeof number, "%llu\n", static_cast<unsigned long long>(position));
  std::uint64_t hash = Fnv64(header.data(), header.size());
  hash = Fnv64(number, static_cast<std::size_t>(n), hash);
  return Fnv64(body.data(), body.size(), hash);
}

// Fields are written in hex, so that no byte of a path or of registry data
// can be taken for a separator.
std::string Body(const JournalRecord& record) {
  // Kind F with the fields "a" and "" gives "F 61 ": a space opens each field, so an empty one
  // survives as a trailing space.
  std::string line(1, record.kind);
  for (const std::string& field : record.fields) {
    line += ' ';
    // As unsigned char, c >> 4 stays within 0 to 15; a negative char would index before kHex.
    for (unsigned char c : field) {
      line += kHex[c >> 4];
      line += kHex[c & 15];
    }
  }
  return line;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DecodeBody(const std::string& line, JournalRecord& record) {
  if (line.empty() || line[0] == ' ' || line[0] == '\n') return false;
  record.kind = line[0];
  record.fields.clear();
  for (std::size_t at = 1; at < line.size();) {
    if (line[at] != ' ') return false;
    std::string field;
    // Takes two digits at a time. An odd digit at the end fails, and so does a capital letter,
    // which Body never writes.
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

// "<body> <sum>": the record when the sum is this journal's for this position.
bool DecodeLine(const std::string& header, std::uint64_t position, const std::string& line, JournalRecord& record) {
  // With 16 digits, "#" stands 17 bytes from the end and the space 18, so a shorter line is
  // refused before a subtraction can wrap.
  if (line.size() < kSumDigits + 2 || line[line.size() - kSumDigits - 1] != '#') return false;
  const std::string body = line.substr(0, line.size() - kSumDigits - 2);
  if (line[body.size()] != ' ') return false;
  std::uint64_t sum = 0;
  for (std::size_t i = line.size() - kSumDigits; i < line.size(); ++i) {
    const int digit = HexValue(line[i]);
    if (digit < 0) return false;
    sum = sum * 16 + static_cast<std::uint64_t>(digit);
  }
  // The sum is compared first, so record is filled only from a line that passed.
  return sum == LineSum(header, position, body) && DecodeBody(body, record);
}

bool IsHeader(const std::string& line) {
  // sizeof counts the terminating zero, hence the - 1: 24 bytes of kMagic, 16 digits and the line
  // feed make 41.
  if (line.size() != sizeof kMagic - 1 + kNonceDigits + 1 || line.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    return false;
  }
  for (std::size_t i = sizeof kMagic - 1; i + 1 < line.size(); ++i) {
    if (HexValue(line[i]) < 0) return false;
  }
  return line.back() == '\n';
}

}  // namespace

void AppendHex(std::string& out, std::uint64_t value, std::size_t digits) {
  // Goes from the highest digit down: 0x2f with 4 digits gives "002f". More than 16 digits would
  // shift by 64 bits or more, which is undefined.
  for (std::size_t i = digits; i-- > 0;) out += kHex[(value >> (i * 4)) & 15];
}

// Passing an earlier result as hash continues it, so two pieces hashed in turn give the same as
// both joined.
std::uint64_t Fnv64(const void* data, std::size_t size, std::uint64_t hash) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

bool InstallJournal::Create(const std::string& path) {
  m_header = NewHeader();
  m_nLines = 0;
  m_bWaiting = false;
  m_file = platform::File::CreateWrite(path, platform::File::Share::ReadersOnly);
  if (!m_file.IsOpen()) return false;
  // Flushed with the first group of records: a header torn on the disk reads
  // as a journal of no step.
  m_bWaiting = true;
  if (m_file.Write(m_header.data(), static_cast<std::uint32_t>(m_header.size()))) return true;
  m_file.Close();
  return false;
}

bool InstallJournal::Append(const JournalRecord& record) {
  if (!m_file.IsOpen()) return false;
  const std::string body = Body(record);
  std::string line = body + " #";
  AppendHex(line, LineSum(m_header, m_nLines, body), kSumDigits);
  line += '\n';
  if (!m_file.Write(line.data(), static_cast<std::uint32_t>(line.size()))) return false;
  ++m_nLines;
  m_bWaiting = true;
  return true;
}

bool InstallJournal::Flush() {
  if (!m_bWaiting) return true;
  if (!m_file.Flush()) return false;
  m_bWaiting = false;
  return true;
}

JournalState InstallJournal::Read(const std::string& path, std::vector<JournalRecord>& records) {
  records.clear();
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return platform::QueryPath(path).exists ? JournalState::Damaged : JournalState::Missing;
  std::string text;
  char buffer[4096];
  std::int64_t n;
  while ((n = file.Read(buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  if (n < 0) return JournalState::Damaged;
  const std::size_t headerEnd = text.find('\n');
  // A header torn while it was written, whatever the disk kept of it, with
  // nothing after it: no step can have begun.
  if (headerEnd == std::string::npos) return JournalState::Whole;
  const std::string header = text.substr(0, headerEnd + 1);
  if (!IsHeader(header)) {
    // A header torn on the disk before its flush ended, with nothing after it:
    // no step can have begun.
    return headerEnd + 1 == text.size() ? JournalState::Whole : JournalState::Damaged;
  }
  std::uint64_t position = 0;
  for (std::size_t start = header.size(); start < text.size(); ++position) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos || end + 1 == text.size();
    if (end == std::string::npos) end = text.size();
    JournalRecord record;
    if (!DecodeLine(header, position, text.substr(start, end - start), record)) {
      // The last record torn in any way (cut off, its start lost, zeros, a
      // wrong sum) was not on the disk whole, so its step never began.
      if (last) break;
      records.clear();
      return JournalState::Damaged;
    }
    if (end == text.size()) break;  // whole but without its line end: cut off all the same
    records.push_back(record);
    start = end + 1;
  }
  return JournalState::Whole;
}
