#include "filecourier/command_line.h"

#include <cstring>
#include <string>

#include "platform/text.h"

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

namespace {

bool IsTrailByte(unsigned char c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
}

// The bytes of the CP949 character at text[i]: 2 for a lead and trail byte,
// 1 for a byte below 0x80, 0 for a byte that makes no character there.
std::size_t Cp949Width(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  if (!platform::IsLeadByte(c)) return 0;
  return i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1])) ? 2 : 0;
}

bool IsCp949Text(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = Cp949Width(text, i);
    if (width == 0) return false;
    i += width;
  }
  return true;
}

// Well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF)
// holding at least one character past ASCII.
bool IsUtf8BeyondAscii(const std::string& text) {
  bool beyond = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t value = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    beyond = true;
    i += length;
  }
  return beyond;
}

bool IsForbiddenInName(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("\\/:\"*?<>|", c) != nullptr;
}

enum class SafeName { Made, Empty, TooLong };

SafeName MakeSafe(const char* offered, char (&out)[kPathBytes]) {
  out[0] = '\0';
  std::string name = offered;
  if (!IsCp949Text(name) && IsUtf8BeyondAscii(name)) name = platform::Utf8ToAnsi(name);
  std::string clean;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t width = Cp949Width(name, i);
    if (width == 2) {
      clean.append(name, i, 2);
    } else {
      clean += width == 0 || IsForbiddenInName(static_cast<unsigned char>(name[i])) ? '_' : name[i];
    }
    i += width == 2 ? 2 : 1;
  }
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  if (clean.empty()) return SafeName::Empty;
  if (IsDeviceName(clean.c_str())) clean.insert(0, 1, '_');
  if (clean.size() + 1 > kPathLimit) return SafeName::TooLong;
  std::memcpy(out, clean.c_str(), clean.size() + 1);
  return SafeName::Made;
}

}  // namespace

bool MakeSafeFileName(const char* offered, char (&out)[kPathBytes]) { return MakeSafe(offered, out) == SafeName::Made; }

bool ReadAddress(const char* text, std::uint32_t& address) {
  address = 0;
  if (std::strchr(text, '.')) {
    std::uint32_t value = 0;
    int parts = 0;
    for (const char* part = text;; ++part) {
      std::uint32_t byte = 0;
      int digits = 0;
      for (; *part >= '0' && *part <= '9' && digits < 4; ++part, ++digits) {
        byte = byte * 10 + static_cast<std::uint32_t>(*part - '0');
      }
      if (digits == 0 || digits > 3 || byte > 255) return false;
      value = (value << 8) | byte;
      ++parts;
      if (*part == '\0') break;
      if (*part != '.' || parts == 4) return false;
    }
    if (parts != 4) return false;
    address = value;
    return true;
  }
  const bool negative = *text == '-';
  if (negative) ++text;
  std::uint64_t value = 0;
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  // The signed form of the same 32 bits reaches down to -2^31.
  if (negative && value > 0x80000000ull) return false;
  address = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  return true;
}

bool ReadPort(const char* text, std::uint32_t& port) {
  port = 0;
  std::uint32_t value = 0;
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  port = value;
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

// Why a line is refused, as the user reads it.
const char kMissingItems[] = "파일 전송 명령의 항목이 모자랍니다.";
const char kNoHost[] = "켈보라 메인 프로그램을 찾을수 없습니다.";
const char kLongNick[] = "상대방의 대화명이 너무 깁니다.";
const char kNoNick[] = "상대방의 대화명이 없습니다.";
const char kUnusableName[] = "받으려는 파일의 이름을 쓸 수 없습니다.";
const char kLongPath[] = "받으려는 파일의 이름이나 폴더 경로가 너무 깁니다.";
const char kBadSize[] = "받으려는 파일의 크기가 올바르지 않습니다.";
const char kBadAddress[] = "상대방의 주소가 올바르지 않습니다.";
const char kBadPort[] = "상대방의 포트 번호가 올바르지 않습니다.";
const char kUnknownCommand[] = "알 수 없는 파일 전송 명령입니다.";

// The name item: a quoted one runs to the '"' that ends an item, and the
// quotes go; without such a quote it is an item as any other.
char* TakeNameItem(char*& cursor) {
  while (*cursor == ' ') ++cursor;
  if (*cursor == '"') {
    for (char* close = cursor + 1; (close = std::strchr(close, '"')) != nullptr; ++close) {
      if (close[1] != ' ' && close[1] != '\0') continue;
      char* item = cursor + 1;
      *close = '\0';
      cursor = close + 1;
      if (*cursor == ' ') ++cursor;
      return item;
    }
  }
  return TakeItem(cursor);
}

bool Refuse(Command& command, const char* why, const char* item = "") {
  command.refusal = why;
  command.refusedItem = item;
  return false;
}

// The items past the name; false (with the reason) for an unusable line.
bool ReadReceiveItems(char* (&items)[8], Command& command) {
  ReceiveCommand& r = command.receive;
  for (char* item : items)
    if (!*item) return Refuse(command, kMissingItems);
  if (r.hostWindow == 0) return Refuse(command, kNoHost, items[7]);
  if (std::strlen(r.nick) >= kNickLimit) return Refuse(command, kLongNick);
  const SafeName name = MakeSafe(items[0], r.fileName);
  if (name == SafeName::Empty) return Refuse(command, kUnusableName, items[0]);
  if (name == SafeName::TooLong) return Refuse(command, kLongPath);
  if (!ReadSize(items[4], r.size)) return Refuse(command, kBadSize, items[4]);
  r.saveFolder = items[5];
  if (std::strlen(r.saveFolder) >= kPathLimit) return Refuse(command, kLongPath);
  if (!JoinPath(items[5], r.fileName, r.finalPath) || !JoinPath(items[6], r.fileName, r.tempPath))
    return Refuse(command, kLongPath);
  if (!ReadAddress(items[2], r.address)) return Refuse(command, kBadAddress, items[2]);
  if (!ReadPort(items[3], r.port)) return Refuse(command, kBadPort, items[3]);
  return true;
}

void ParseReceive(char* cursor, Command& command) {
  ReceiveCommand& r = command.receive;
  char* items[8];  // items 2 to 9
  items[0] = TakeNameItem(cursor);
  for (std::size_t i = 1; i < 8; ++i) items[i] = TakeItem(cursor);
  const char* rest = cursor;  // item 10: right after the one space that ended item 9
  r.autoStart = rest[0] == '1';
  r.nick = StripNickPrefixes(items[1]);
  r.hostWindow = ReadNumber(items[7]);
  command.usable = ReadReceiveItems(items, command);
}

void ParseSend(char* cursor, Command& command) {
  SendCommand& s = command.send;
  char* nick = TakeItem(cursor);
  char* host = TakeItem(cursor);
  s.nick = StripNickPrefixes(nick);
  s.hostWindow = ReadNumber(host);
  if (!*nick || !*host) {
    Refuse(command, kMissingItems);
  } else if (s.hostWindow == 0) {
    Refuse(command, kNoHost, host);
  } else if (!*s.nick) {
    Refuse(command, kNoNick, nick);
  } else if (std::strlen(s.nick) >= kNickLimit) {
    Refuse(command, kLongNick);
  } else {
    command.usable = true;
  }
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
  } else {
    Refuse(command, kUnknownCommand);
  }
}
