// FileCourier's command line as a chat program (or anyone) may give it, and
// the safe file name made of an offered name.
#include <algorithm>
#include <cstring>
#include <string>

#include "filecourier/command_line.h"
#include "fuzz/fuzz_support.h"

namespace {

// Changes ASCII letters only, so the locale has no say in the comparison.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens these as devices in any folder, whatever extension follows.
bool IsDevice(const std::string& name) {
  // Cuts at the first dot, so "nul.tar.gz" gives "nul"; without a dot, find returns npos and the
  // whole name stays. Spaces before the dot go too: "con .txt" is still CON.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = Upper(c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // Exactly four characters: COM1 to COM9 and LPT1 to LPT9 match, COM0 and COM10 do not.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// Checks the rules on an accepted name byte by byte, then feeds the name back to MakeSafeFileName,
// which must return it unchanged.
void CheckSafeName(const char* name) {
  const std::size_t length = std::strlen(name);
  fuzz::Require(length > 0 && length < kPathBytes, "a safe name is not empty and fits");
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Pairs are stepped over whole, because a trail byte can look like a lead: in B0 A1, A1 alone
    // would be taken for the start of another character. A lead at the very end sees the
    // terminator as its trail and is refused.
    if (c >= 0x81 && c <= 0xFE) {
      // A CP949 character: a lead byte and a trail byte.
      const unsigned char trail = static_cast<unsigned char>(p[1]);
      const bool isTrail = (trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A) || trail >= 0x81;
      fuzz::Require(isTrail && trail <= 0xFE, "a safe name's lead byte has its trail byte");
      ++p;
      continue;
    }
    // Catches 0x80 and 0xFF, the two high bytes outside the lead range.
    fuzz::Require(c < 0x80, "a safe name's single bytes are ASCII");
    fuzz::Require(c >= 0x20 && c != 0x7F, "a safe name has no control byte");
    fuzz::Require(std::strchr("\\/:\"*?<>|", c) == nullptr, "a safe name has no character Windows forbids");
  }
  // Windows drops trailing dots and spaces, so such a name would open a different file.
  fuzz::Require(name[length - 1] != '.' && name[length - 1] != ' ', "a safe name has no trailing dot or space");
  fuzz::Require(!IsDevice(name), "a safe name is no device name");
  char again[kPathBytes];
  fuzz::Require(MakeSafeFileName(name, again), "a safe name stays usable");
  fuzz::Require(std::strcmp(again, name) == 0, "making a safe name safe changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The functions below read C strings, so the input is cut at its first zero byte to compare like
  // with like.
  const std::string text = input.substr(0, input.find('\0'));

  // The whole input as an offered name.
  char safe[kPathBytes];
  if (MakeSafeFileName(text.c_str(), safe)) {
    CheckSafeName(safe);
  } else {
    fuzz::Require(safe[0] == '\0', "a refused name leaves the buffer empty");
  }

  // The whole input as an offer's size item.
  std::uint64_t sizeItem = 1;
  if (ReadSize(text.c_str(), sizeItem)) {
    fuzz::Require(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos,
                  "a size is decimal digits only");
    fuzz::Require(sizeItem <= (std::uint64_t{1} << 63), "a size is at most 2^63");
    // Leading zeros are skipped but one digit is kept: "007" is compared as "7", and "000", where
    // the search finds nothing, as its last "0".
    fuzz::Require(std::to_string(sizeItem) == text.substr(std::min(text.find_first_not_of('0'), text.size() - 1)),
                  "a size reads as the number its digits write");
  } else {
    // sizeItem began as 1, so a 0 here shows that the refusal wrote it.
    fuzz::Require(sizeItem == 0, "a refused size is 0");
  }

  // The whole input as the command line, in the program's buffer.
  if (text.size() >= kCmdLineBytes) return 0;
  char line[kCmdLineBytes] = {};
  // The text is shorter than the buffer, so the zero fill leaves at least one byte as its
  // terminator.
  std::memcpy(line, text.data(), text.size());
  Command command;
  ParseCommandLine(line, command);
  if (command.kind == CommandKind::Receive && command.usable) {
    const ReceiveCommand& r = command.receive;
    CheckSafeName(r.fileName);
    fuzz::Require(r.size <= (std::uint64_t{1} << 63), "an offered size is at most 2^63");
    const std::string folder = r.saveFolder;
    const std::string expected = folder + "\\" + r.fileName;
    // Comparing the whole path also catches one cut short by its buffer.
    fuzz::Require(expected == r.finalPath, "the final path is the save folder and the safe name");
    const std::string temp = r.tempPath;
    const std::string tail = std::string("\\") + r.fileName;
    // The strict size comparison requires something before the backslash, so an empty temporary
    // folder fails.
    fuzz::Require(temp.size() > tail.size() && temp.compare(temp.size() - tail.size(), tail.size(), tail) == 0,
                  "the temporary path ends in the safe name");
    fuzz::Require(std::strchr(r.nick, ' ') == nullptr, "an item holds no space");
    fuzz::Require(r.port >= 1 && r.port <= 65535, "a port is 1 to 65535");
  }
  // An unknown command is left out: its kind already says why it cannot be used.
  if (command.kind != CommandKind::Unknown && !command.usable) {
    fuzz::Require(command.refusal != nullptr, "an unusable line says why");
  }
  return 0;
}
