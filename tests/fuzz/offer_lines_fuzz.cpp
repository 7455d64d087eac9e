// The offer's round trip: a file the sender picked (any path a file chooser
// gives), offered on IRC by FileCourier's lines, read back by a chat program
// as items and handed to the receiving FileCourier as its RECV command line.
//   - the offered name is one word and has no path part;
//   - the CTCP offer's items are the name, address, port and size as given;
//   - the RECV command reads back that address, port and size, and the name
//     made safe, which is the offered name itself when that was safe already.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filecourier/command_line.h"
#include "filecourier/offer_lines.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  std::uint64_t Number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | (at < size ? data[at++] : 0);
    return value;
  }
  std::string Text() {  // up to the next zero byte
    std::string text;
    while (at < size && data[at] != 0) text += static_cast<char>(data[at++]);
    if (at < size) ++at;
    return text;
  }
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// What a file chooser gives: no control byte, none of what Windows forbids in
// a name (" * ? < > |), and code page 949 text whose lead bytes each have
// their trail byte (0x41-0x5A, 0x61-0x7A, 0x81-0xFE).
bool ChooserPath(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xFF || std::strchr("\"*?<>|", b)) return false;
    if (b < 0x81) continue;
    if (++i == text.size()) return false;
    const unsigned char t = static_cast<unsigned char>(text[i]);
    if (!((t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint32_t address = static_cast<std::uint32_t>(in.Number(4));
  const std::uint32_t port = static_cast<std::uint32_t>(in.Number(2));
  const std::uint64_t fileSize = in.Number(8) & ((std::uint64_t{1} << 63) - 1);
  const std::string path = in.Text();
  if (!ChooserPath(path)) return 0;

  const std::string name = OfferedFileName(path);
  fuzz::Require(name.find('\\') == std::string::npos, "the offered name has no path part");
  fuzz::Require(name.find(' ') == std::string::npos, "the offered name is one word");
  if (name.empty() || name.size() > 200) return 0;

  char line[kIrcLineBytes];
  BuildOfferLine(line, "peer", name.c_str(), address, port, fileSize);
  const std::string text = line;
  const std::string head = "PRIVMSG peer :\001DCC SEND ";
  fuzz::Require(text.compare(0, head.size(), head) == 0, "the offer starts as a CTCP DCC SEND");
  const std::string tail = "\001\r\n";
  fuzz::Require(text.size() > head.size() + tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0,
                "the offer ends its CTCP and its line");
  const std::vector<std::string> items = Words(text.substr(head.size(), text.size() - head.size() - tail.size()));
  fuzz::Require(items.size() == 4, "the offer has four items");
  fuzz::Require(items[0] == name, "the offer's name is the offered name");
  fuzz::Require(items[1] == std::to_string(address), "the offer's address is the decimal of the address");
  fuzz::Require(items[2] == std::to_string(port), "the offer's port is the port");
  fuzz::Require(items[3] == std::to_string(fileSize), "the offer's size is the size");

  std::string receive = "RECV " + items[0] + " peer " + items[1] + " " + items[2] + " " + items[3] +
                        " C:\\Downloads C:\\Temp 4660";
  if (receive.size() >= static_cast<std::size_t>(kCmdLineBytes)) return 0;
  char command[kCmdLineBytes] = {};
  std::memcpy(command, receive.data(), receive.size());
  Command parsed;
  ParseCommandLine(command, parsed);
  char safe[kPathBytes];
  // Port 0 is no port to connect to: such an offer is refused, not cut down.
  const bool usable = MakeSafeFileName(name.c_str(), safe) && port != 0;
  fuzz::Require(parsed.kind == CommandKind::Receive && parsed.usable == usable,
                "the RECV line is usable exactly when the name can be made safe and the port is one");
  if (!usable) return 0;
  const ReceiveCommand& r = parsed.receive;
  fuzz::Require(r.address == address && r.port == port && r.size == fileSize, "address, port and size come back");
  fuzz::Require(std::strcmp(r.fileName, safe) == 0, "the name comes back made safe");
  fuzz::Require(std::strpbrk(r.fileName, "\\/:") == nullptr, "the name received has no path part");
  // Only separators, colons and a trailing dot change a name (or a device
  // name's leading '_' is added).
  if (name.find_first_of("/:") == std::string::npos && name.back() != '.') {
    fuzz::Require(name == r.fileName || "_" + name == r.fileName, "a safe name comes back as it was offered");
  }
  return 0;
}
