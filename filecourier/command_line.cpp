/*
 * Turns a writable command line into a receive or a send command. The line is cut into items in
 * place, and the nick and save folder of the result point into it, so the line must outlive the
 * command. The file name and the two full paths are built in the command's own fixed buffers. A
 * command becomes usable only after its last check; one refused earlier may already hold some
 * fields, so usable has to be looked at first.
 */
#include "filecourier/command_line.h"

#include <cstring>

namespace {

constexpr std::size_t kPathLimit = kPathBytes;
constexpr std::size_t kNickLimit = kNickBytes;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameWordIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  // At least one word has ended here, so this is true only when both have: "REC" against "RECV"
  // compares the terminator with 'V'.
  return *a == *b;
}

// Only the name is raised to upper case, so the word must be given in capitals.
bool SameStemIgnoringCase(const char* name, std::size_t stem, const char* word) {
  const std::size_t length = std::strlen(word);
  if (stem != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (Upper(name[i]) != word[i]) return false;
  return true;
}

// The names Windows opens as devices, whatever follows a dot: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, and COM or LPT with a digit or a superscript one to
// three (CP949 A9F6 to A9F8).
bool IsDeviceName(const char* name) {
  std::size_t stem = 0;
  while (name[stem] && name[stem] != '.') ++stem;
  while (stem > 0 && name[stem - 1] == ' ') --stem;  // "CON .txt" is CON too
  for (const char* word : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (SameStemIgnoringCase(name, stem, word)) return true;
  // COM or LPT alone is an ordinary name. "COM1" has a stem of 4 and is a device; "COM10" has 5,
  // but its '1' is not the lead byte 0xA9, so it is not.
  if (stem < 4 || !(SameStemIgnoringCase(name, 3, "COM") || SameStemIgnoringCase(name, 3, "LPT"))) return false;
  const auto* number = reinterpret_cast<const unsigned char*>(name + 3);
  if (stem == 4) return number[0] >= '0' && number[0] <= '9';
  return stem == 5 && number[0] == 0xA9 && number[1] >= 0xF6 && number[1] <= 0xF8;
}

}  // namespace

// Stops at the first character that is no digit and gives 0 when there is none. Values wrap at 32
// bits, so "-1" reads as 4294967295.
std::uint32_t ReadNumber(const char* text) {
  while (IsWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  return negative ? 0u - value : value;
}

bool ReadSize(const char* text, std::uint64_t& size) {
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 63;
  std::uint64_t value = 0;
  size = 0;
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
    const auto digit = static_cast<std::uint64_t>(*text - '0');
    // Tested before multiplying, so the sum can't pass 2^63: after 922337203685477580 a digit 8
    // lands exactly on the limit and is taken, a 9 is refused.
    if (value > (kLargest - digit) / 10) return false;
    value = value * 10 + digit;
  }
  size = value;
  return true;
}

const char* StripNickPrefixes(const char* nick) {
  while (*nick == '@' || *nick == '!' || *nick == '*') ++nick;
  return nick;
}

// At the end of the line it returns an empty string and leaves the cursor there, so further calls
// are harmless and missing items come out empty.
char* TakeItem(char*& cursor) {
  while (*cursor == ' ') ++cursor;
  char* item = cursor;
  while (*cursor && *cursor != ' ') ++cursor;
  if (*cursor == ' ') *cursor++ = '\0';
  return item;
}

// Replaces separators, colons and control characters with '_', then drops dots and spaces at the
// end: "a/b. " becomes "a_b", while ".." shrinks to nothing and is refused. On failure out is
// empty.
bool MakeSafeFileName(const char* offered, char (&out)[kPathBytes]) {
  char clean[kPathBytes];
  std::size_t length = 0;
  for (const char* read = offered; *read; ++read) {
    if (length + 1 >= kPathLimit) {
      out[0] = '\0';
      return false;
    }
    unsigned char c = static_cast<unsigned char>(*read);
    bool unsafe = c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':';
    clean[length++] = unsafe ? '_' : *read;
  }
  while (length > 0 && (clean[length - 1] == '.' || clean[length - 1] == ' ')) --length;
  clean[length] = '\0';
  std::size_t prefix = IsDeviceName(clean) ? 1 : 0;
  if (length == 0 || prefix + length + 1 > kPathLimit) {
    out[0] = '\0';
    return false;
  }
  // Kept only for a device name, as "con.txt" becomes "_con.txt"; with a prefix of 0 the copy
  // overwrites it.
  out[0] = '_';
  std::memcpy(out + prefix, clean, length + 1);
  return true;
}

bool JoinPath(const char* folder, const char* name, char (&out)[kPathBytes]) {
  std::size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
  // Counts the added backslash; reaching the limit is already too long, since the terminator needs
  // the last byte.
  if (folderLength + 1 + nameLength >= kPathLimit) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, folder, folderLength);
  out[folderLength] = '\\';
  std::memcpy(out + folderLength + 1, name, nameLength + 1);
  return true;
}

namespace {

void ParseReceive(char* cursor, Command& command) {
  ReceiveCommand& r = command.receive;
  char* items[8];  // items 2 to 9
  for (char*& item : items) item = TakeItem(cursor);
  const char* rest = cursor;  // item 10: right after the one space that ended item 9
  // A second space before item 10 leaves a space at rest[0], which turns the automatic start off.
  r.autoStart = rest[0] == '1';
  r.nick = StripNickPrefixes(items[1]);
  r.hostWindow = ReadNumber(items[7]);
  for (char* item : items)
    if (!*item) return;
  if (r.hostWindow == 0 || std::strlen(r.nick) >= kNickLimit) return;
  if (!MakeSafeFileName(items[0], r.fileName)) return;
  if (!ReadSize(items[4], r.size)) return;
  r.saveFolder = items[5];
  if (std::strlen(r.saveFolder) >= kPathLimit) return;
  if (!JoinPath(items[5], r.fileName, r.finalPath) || !JoinPath(items[6], r.fileName, r.tempPath)) return;
  r.address = ReadNumber(items[2]);
  // Keeps the low 16 bits, so 65537 becomes port 1.
  r.port = ReadNumber(items[3]) & 0xFFFFu;
  command.usable = true;
}

void ParseSend(char* cursor, Command& command) {
  SendCommand& s = command.send;
  char* nick = TakeItem(cursor);
  char* host = TakeItem(cursor);
  s.nick = StripNickPrefixes(nick);
  s.hostWindow = ReadNumber(host);
  command.usable = *s.nick && std::strlen(s.nick) < kNickLimit && s.hostWindow != 0;
}

}  // namespace

void ParseCommandLine(char* line, Command& command) {
  command = Command{};
  char* cursor = line;
  char* keyword = TakeItem(cursor);
  if (SameWordIgnoringCase(keyword, "RECV")) {
    command.kind = CommandKind::Receive;
    ParseReceive(cursor, command);
  } else if (SameWordIgnoringCase(keyword, "SEND")) {
    command.kind = CommandKind::Send;
    ParseSend(cursor, command);
  }
}
