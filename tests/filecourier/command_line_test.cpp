// Reading the chat program's command lines.
#include "filecourier/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Returning a Parsed by value keeps the command's pointers good, because a moved vector hands over
// its buffer. A copied Parsed would still point into the storage of the one it was copied from.
struct Parsed {
  Command command;
  std::vector<char> storage;  // the line the command's texts point into
};

// Gives the parser a writable, NUL-terminated copy of the line. The push_back has to come before
// the call, since it may reallocate the storage and leave pointers into the old buffer; it also
// means that an empty line still has one byte to point at.
Parsed Parse(const std::string& line) {
  Parsed p;
  p.storage.assign(line.begin(), line.end());
  p.storage.push_back('\0');
  ParseCommandLine(p.storage.data(), p.command);
  return p;
}

// Leading blanks and a single sign are skipped, digits are read up to the first other character,
// and text without digits there gives 0. The value wraps modulo 2^32, so -1062731519 becomes
// 4294967296 - 1062731519 = 3232235777. A caller can't tell "0" from "abc" by the result.
TEST(ReadNumber, Forms) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"42", 42},
      {"  \t42", 42},
      {"+42", 42},
      {"42abc", 42},
      {"4 2", 4},
      {"3232235777", 3232235777u},   // 192.168.1.1 unsigned
      {"-1062731519", 3232235777u},  // the same 32 bits, signed
      {"3000000000", 3000000000u},
      {"4294967295", 4294967295u},
      {"4294967296", 0},  // modulo 2^32
      {"4294967297", 1},
      {"-1", 0xFFFFFFFFu},
      {"--1", 0},
      {"+-1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
}

// Only the leading run of '@', '!' and '*' goes: "@a*b!" loses its first character and keeps the
// later marks. '+' is not in the set, and a nick made only of prefixes comes out empty, which the
// callers must handle.
TEST(StripNickPrefixes, Forms) {
  struct Case {
    const char* nick;
    const char* cleaned;
  } cases[] = {
      {"alice", "alice"}, {"@alice", "alice"}, {"@!*@alice", "alice"}, {"*!alice", "alice"},
      {"al@ice", "al@ice"}, {"@a*b!", "a*b!"}, {"@@@", ""}, {"", ""}, {"+alice", "+alice"},
  };
  for (const Case& c : cases) EXPECT_STREQ(StripNickPrefixes(c.nick), c.cleaned) << c.nick;
}

// Forbidden characters become '_', trailing dots and spaces are cut, and a device name gets a '_'
// in front, whatever its case or extension. The cut comes before the last length test: "CON" with
// 256 dots shrinks to "_CON", while "CON." with 255 x is already 259 bytes and the added '_' would
// make 260. CP949 pairs are judged whole: in b0 61 b0 30 the first two bytes are a character, the
// second b0 becomes '_' and the '0' stays.
TEST(MakeSafeFileName, Forms) {
  struct Case {
    std::string offered;
    std::optional<std::string> safe;  // none: unusable
  } cases[] = {
      {"report.txt", "report.txt"},
      {"..\\..\\evil.exe", ".._.._evil.exe"},
      {"../etc/passwd", ".._etc_passwd"},
      {"C:\\Windows\\x.dll", "C__Windows_x.dll"},
      {"file:stream", "file_stream"},
      {std::string("a\x01" "b\x1f" "c\x7f", 6), "a_b_c_"},
      {"\t", "_"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"prn", "_prn"},
      {"AUX.", "_AUX"},
      {"COM1", "_COM1"},
      {"lpt9.doc", "_lpt9.doc"},
      {"COM0", "_COM0"},
      {"lpt0.txt", "_lpt0.txt"},
      {"COM\xa9\xf6", "_COM\xa9\xf6"},  // COM and a superscript one, two or three (CP949)
      {"com\xa9\xf7.log", "_com\xa9\xf7.log"},
      {"LPT\xa9\xf8 .txt", "_LPT\xa9\xf8 .txt"},
      {"LPT\xa9\xf9", "LPT\xa9\xf9"},  // the next character is no device
      {"COM\xa9\xf5", "COM\xa9\xf5"},
      {"CONIN$", "_CONIN$"},
      {"conout$.txt", "_conout$.txt"},
      {"CONIN$x", "CONIN$x"},
      {"CONOUT", "CONOUT"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"xCON", "xCON"},
      {"name...", "name"},
      {"name. .", "name"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"...", std::nullopt},
      {"\xb0\xa1\xb3\xaa.txt", "\xb0\xa1\xb3\xaa.txt"},  // CP949 bytes pass unchanged
      // What Windows forbids in a name, as peers send it.
      {"say_\"hi\".bin", "say__hi_.bin"},
      {"\\\\?\\C:\\evil.bin", "____C__evil.bin"},
      {"a*b?c<d>e|f", "a_b_c_d_e_f"},
      // UTF-8, as IRC clients send names, into CP949: "한글.bin".
      {"\xed\x95\x9c\xea\xb8\x80.bin", "\xc7\xd1\xb1\xdb.bin"},
      // Neither CP949 nor UTF-8: each byte that makes no character becomes '_'.
      {"name\xb0", "name_"},                       // a lone lead byte at the end
      {"\xb0" "a\xb0\x30.txt", "\xb0" "a_0.txt"},  // a lead byte before a byte no trail can be
      {"\x80\xff.txt", "__.txt"},
      {"a\xe2\x80", "a__"},                        // cut UTF-8, no CP949 either
      {"CON\xb0", "CON_"},
      {std::string(260, 'a'), std::nullopt},  // no room for the NUL
      {std::string(259, 'a'), std::string(259, 'a')},
      {"CON" + std::string(256, '.'), "_CON"},
      {"CON." + std::string(255, 'x'), std::nullopt},  // no room for the device name's '_'
      {"CON." + std::string(254, 'x'), "_CON." + std::string(254, 'x')},
  };
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the check below: a refused name must still leave an empty
    // string in the buffer, not whatever was there.
    char out[kPathBytes];
    bool ok = MakeSafeFileName(c.offered.c_str(), out);
    EXPECT_EQ(ok, c.safe.has_value()) << c.offered;
    EXPECT_EQ(std::string(out), c.safe.value_or("")) << c.offered;
  }
}

// The size item: a 64-bit decimal up to 2^63; anything else makes the line unusable.
TEST(ReadSize, Forms) {
  // Stricter than ReadNumber: no sign, no blank, no trailing character, and no wrapping. 2^63
  // itself is still accepted and 2^63 + 1 is not.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"0", 0},
      {"3000000000", 3000000000ull},
      {"4294967295", 4294967295ull},
      {"4294967296", 4294967296ull},
      {"4294968296", 4294968296ull},
      {"8589934592", 8589934592ull},
      {"9223372036854775808", 9223372036854775808ull},  // 2^63
      {"9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"12x", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    // Starts at 7 so that a refusal which leaves the output untouched fails the test; the function
    // has to write 0.
    std::uint64_t size = 7;
    EXPECT_EQ(ReadSize(c.text, size), c.size.has_value()) << c.text;
    EXPECT_EQ(size, c.size.value_or(0)) << c.text;
    char line[200];
    // Puts the same text in as item six of a whole line, so the parser must agree with ReadSize.
    // The empty text leaves two spaces together, which count as one separator: the later items
    // move up and the line is one short.
    std::snprintf(line, sizeof line, "RECV f.bin n 1 2 %s s t 9", c.text);
    EXPECT_EQ(Parse(line).command.usable, c.size.has_value()) << c.text;
  }
}

// The keyword must match as a whole word, in any case. Leading spaces are skipped but a tab is
// not, so "\tSEND" is read as a different word.
TEST(ParseCommandLine, Keywords) {
  struct Case {
    const char* line;
    CommandKind kind;
  } cases[] = {
      {"RECV f n 1 2 3 s t 9", CommandKind::Receive},
      {"recv f n 1 2 3 s t 9", CommandKind::Receive},
      {"ReCv f n 1 2 3 s t 9", CommandKind::Receive},
      {"   RECV f n 1 2 3 s t 9", CommandKind::Receive},
      {"SEND bob 9", CommandKind::Send},
      {"send bob 9", CommandKind::Send},
      {"  sEnD bob 9", CommandKind::Send},
      {"RECEIVE f n 1 2 3 s t 9", CommandKind::Unknown},
      {"SENDX bob 9", CommandKind::Unknown},
      {"\tSEND bob 9", CommandKind::Unknown},  // only spaces separate
      {"", CommandKind::Unknown},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.command.kind, c.kind) << c.line;
    // Each line with a known keyword here is complete, so usable depends on the keyword alone.
    EXPECT_EQ(p.command.usable, c.kind != CommandKind::Unknown) << c.line;
  }
}

// Runs of spaces between items count as one separator. The nick arrives stripped, the signed
// address as its unsigned form, and each path is its folder, a backslash and the cleaned name.
TEST(ParseCommandLine, ReceiveFields) {
  Parsed p = Parse("RECV  photo.jpg  @!alice   -1062731519 5000 3000000000 C:\\Down C:\\Temp 1234 1");
  const ReceiveCommand& r = p.command.receive;
  ASSERT_TRUE(p.command.usable);
  EXPECT_STREQ(r.fileName, "photo.jpg");
  EXPECT_STREQ(r.nick, "alice");
  EXPECT_EQ(r.address, 3232235777u);
  EXPECT_EQ(r.port, 5000u);
  EXPECT_EQ(r.size, 3000000000ull);
  EXPECT_STREQ(r.saveFolder, "C:\\Down");
  EXPECT_STREQ(r.finalPath, "C:\\Down\\photo.jpg");
  EXPECT_STREQ(r.tempPath, "C:\\Temp\\photo.jpg");
  EXPECT_EQ(r.hostWindow, 1234u);
  EXPECT_TRUE(r.autoStart);
}

// Addresses and ports are read whole or refused, never cut down to what fits.
TEST(ReadAddress, Forms) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"2130706433", 0x7F000001u},
      {"-1062731519", 3232235777u},  // the signed form of 192.168.1.1
      {"4294967295", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"0", 0u},
      {"127.0.0.31", 0x7F00001Fu},
      {"192.168.001.010", 0xC0A8010Au},
      {"4294967296", std::nullopt},
      {"6425673729", std::nullopt},  // 127.0.0.1 + 2^32
      {"-2147483649", std::nullopt},
      {"+2130706433", std::nullopt},
      {"12ab", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"::1", std::nullopt},
      {"127.0.0", std::nullopt},
      {"127.0.0.1.", std::nullopt},
      {"127.0.0.256", std::nullopt},
      {"127..0.1", std::nullopt},
      {"127.0.0.1000", std::nullopt},
  };
  for (const Case& c : cases) {
    // As with the size, the 7 shows whether a refusal really sets the output to 0.
    std::uint32_t address = 7;
    EXPECT_EQ(ReadAddress(c.text, address), c.address.has_value()) << c.text;
    EXPECT_EQ(address, c.address.value_or(0)) << c.text;
  }
}

// The range is 1 to 65535 and leading zeros are allowed. Nothing is truncated: cut to 16 bits,
// 70000 would pass as port 4464, and 4294967297 cut to 32 bits would pass as port 1.
TEST(ReadPort, Forms) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> port;
  } cases[] = {
      {"1", 1u},        {"5000", 5000u},        {"65535", 65535u},      {"065535", 65535u},
      {"0", std::nullopt}, {"65536", std::nullopt}, {"70000", std::nullopt}, {"4294967297", std::nullopt},
      {"-1", std::nullopt}, {"+20", std::nullopt},  {"20x", std::nullopt},  {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::uint32_t port = 7;
    EXPECT_EQ(ReadPort(c.text, port), c.port.has_value()) << c.text;
    EXPECT_EQ(port, c.port.value_or(0)) << c.text;
  }
}

// Every unusable line says why (the set-up shows it in a box).
TEST(ParseCommandLine, RefusalsSayWhy) {
  const std::string rest = " 16777343 1024 10 save temp 9";
  // The item column is the offending text as it stood on the line, before any cleaning: ".." and
  // "@@!", not what is left of them. It is empty when an item is missing or too long. A name of
  // 260 bytes gets the "too long" text although MakeSafeFileName refuses it just as it refuses
  // "..", so the parser has to tell the two apart. The 240-byte name fails only once joined: 20 +
  // 1 + 240 = 261, over the 259 that fit.
  struct Case {
    std::string line;
    const char* why;
    const char* item;
  } cases[] = {
      {"BOGUS x", "알 수 없는 파일 전송 명령입니다.", ""},
      {"", "알 수 없는 파일 전송 명령입니다.", ""},
      {"RECV f n 1 2 3 s t", "파일 전송 명령의 항목이 모자랍니다.", ""},
      {"RECV f n 1 2 3 s t 0", "켈보라 메인 프로그램을 찾을수 없습니다.", "0"},
      {"RECV f " + std::string(128, 'n') + " 1 2 3 s t 9", "상대방의 대화명이 너무 깁니다.", ""},
      {"RECV .. n" + rest, "받으려는 파일의 이름을 쓸 수 없습니다.", ".."},
      {"RECV " + std::string(240, 'a') + " n 1 2 3 " + std::string(20, 's') + " t 9",
       "받으려는 파일의 이름이나 폴더 경로가 너무 깁니다.", ""},
      {"RECV " + std::string(260, 'a') + " n" + rest, "받으려는 파일의 이름이나 폴더 경로가 너무 깁니다.", ""},
      {"RECV f n 1 2 18446744073709551615 s t 9", "받으려는 파일의 크기가 올바르지 않습니다.", "18446744073709551615"},
      {"RECV f n 1 2 -1 s t 9", "받으려는 파일의 크기가 올바르지 않습니다.", "-1"},
      {"RECV f n 1 2 +20000 s t 9", "받으려는 파일의 크기가 올바르지 않습니다.", "+20000"},
      {"RECV f n 1 2 12ab s t 9", "받으려는 파일의 크기가 올바르지 않습니다.", "12ab"},
      {"RECV f n 6425673729 2 3 s t 9", "상대방의 주소가 올바르지 않습니다.", "6425673729"},
      {"RECV f n ::1 2 3 s t 9", "상대방의 주소가 올바르지 않습니다.", "::1"},
      {"RECV f n 1 70536 3 s t 9", "상대방의 포트 번호가 올바르지 않습니다.", "70536"},
      {"RECV f n 1 0 3 s t 9", "상대방의 포트 번호가 올바르지 않습니다.", "0"},
      {"SEND bob", "파일 전송 명령의 항목이 모자랍니다.", ""},
      {"SEND bob 0", "켈보라 메인 프로그램을 찾을수 없습니다.", "0"},
      {"SEND @@! 9", "상대방의 대화명이 없습니다.", "@@!"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_FALSE(p.command.usable) << c.line;
    // An unusable line must carry a reason; the first one without it ends the whole test.
    ASSERT_NE(p.command.refusal, nullptr) << c.line;
    EXPECT_STREQ(p.command.refusal, c.why) << c.line;
    EXPECT_STREQ(p.command.refusedItem, c.item) << c.line;
  }
}

// irssi and WeeChat quote a name that holds spaces; the host passes it on.
TEST(ParseCommandLine, AQuotedNameMayHoldSpaces) {
  // A quote closes the name only when a space follows it. In "say "hi".bin" the inner quotes are
  // followed by 'h' and '.', so they belong to the name and become '_'. Without such a closing
  // quote the item runs to the first space, with its opening quote replaced too.
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"RECV \"my file.bin\" n 1 2 3 s t 9", "my file.bin"},
      {"RECV \"a  b\"  n 1 2 3 s t 9", "a  b"},
      {"RECV \"say \"hi\".bin\" n 1 2 3 s t 9", "say _hi_.bin"},
      {"RECV say_\"hi\".bin n 1 2 3 s t 9", "say__hi_.bin"},
      {"RECV \"x\"y n 1 2 3 s t 9", "_x_y"},  // no quote ends an item: an item as any other
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    ASSERT_TRUE(p.command.usable) << c.line;
    EXPECT_STREQ(p.command.receive.fileName, c.name) << c.line;
    // The items after the name show that its spaces did not shift the rest of the line.
    EXPECT_STREQ(p.command.receive.nick, "n") << c.line;
    EXPECT_EQ(p.command.receive.port, 2u) << c.line;
    EXPECT_EQ(p.command.receive.hostWindow, 9u) << c.line;
  }
}

// The base holds eight items, so each row adds the host number as item nine and perhaps the
// auto-start flag as item ten. Exactly one space is taken before item ten, which is why a second
// space hides the 1. The length rows sit on both sides of each limit: 127 bytes for the nick, and
// 259 for either joined path.
TEST(ParseCommandLine, ReceiveUsabilityAndAutoStart) {
  const std::string base = "RECV f n 16777343 1024 10 save temp ";
  struct Case {
    std::string line;
    bool usable;
    bool autoStart;
  } cases[] = {
      {base + "7", true, false},
      {base + "7 1", true, true},
      {base + "7 10", true, true},  // only the first character counts
      {base + "7 0", true, false},
      {base + "7  1", true, false},  // item 10 then begins with a space
      {base + "7 1 extra words", true, true},
      {base + "7\t1", true, false},  // a tab belongs to item 9; its number ends there
      {base + "0 1", false, true},    // host window 0
      {base + "x", false, false},
      {"RECV f n 16777343 1024 10 save temp", false, false},  // eight items
      {"RECV", false, false},
      {"RECV f @@@ 1 2 3 s t 9", true, false},  // the nick may be empty
      {"RECV .. n 1 2 3 s t 9", false, false},  // nothing usable as a name
      {"RECV CON n 1 2 3 s t 9", true, false},
      {"RECV f " + std::string(127, 'n') + " 1 2 3 s t 9", true, false},
      {"RECV f " + std::string(128, 'n') + " 1 2 3 s t 9", false, false},
      {"RECV f n 1 2 3 " + std::string(257, 's') + " t 9", true, false},  // 257 + '\' + 'f' fills 259
      {"RECV f n 1 2 3 " + std::string(258, 's') + " t 9", false, false},
      {"RECV f n 1 2 3 s " + std::string(258, 't') + " 9", false, false},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.command.kind, CommandKind::Receive) << c.line;
    EXPECT_EQ(p.command.usable, c.usable) << c.line;
    // The flag is compared for usable lines only, so its column has no effect in a refused row.
    if (c.usable) {
      EXPECT_EQ(p.command.receive.autoStart, c.autoStart) << c.line;
    }
  }
}

// Cleaning comes before joining, so the separators in the offered name are gone when the paths are
// built and both files land directly in their folders.
TEST(ParseCommandLine, ReceiveNameIsMadeSafeInBothPaths) {
  Parsed p = Parse("RECV ..\\..\\boot.ini n 1 2 3 C:\\Down C:\\Temp 9");
  ASSERT_TRUE(p.command.usable);
  EXPECT_STREQ(p.command.receive.fileName, ".._.._boot.ini");
  EXPECT_STREQ(p.command.receive.finalPath, "C:\\Down\\.._.._boot.ini");
  EXPECT_STREQ(p.command.receive.tempPath, "C:\\Temp\\.._.._boot.ini");
}

// Whatever could be read is filled in even when the line is refused: "SEND bob" still gives the
// nick, and "SEND @@! 1234" still gives the host. A missing nick is an empty string, not a null
// pointer. Unlike RECV, an empty nick makes the line unusable, and items after the host number are
// ignored.
TEST(ParseCommandLine, Send) {
  struct Case {
    const char* line;
    bool usable;
    const char* nick;
    std::uint32_t host;
  } cases[] = {
      {"SEND bob 1234", true, "bob", 1234},
      {"SEND @*!bob 1234", true, "bob", 1234},
      {"SEND b@ob 1234 ignored items", true, "b@ob", 1234},
      {"SEND  bob   1234", true, "bob", 1234},
      {"SEND @@! 1234", false, "", 1234},
      {"SEND bob 0", false, "bob", 0},
      {"SEND bob", false, "bob", 0},
      {"SEND", false, "", 0},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.command.kind, CommandKind::Send) << c.line;
    EXPECT_EQ(p.command.usable, c.usable) << c.line;
    EXPECT_STREQ(p.command.send.nick, c.nick) << c.line;
    EXPECT_EQ(p.command.send.hostWindow, c.host) << c.line;
  }
}

}  // namespace
