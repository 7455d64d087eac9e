// FileCourier against real IRC clients through a real IRC server on loopback:
// WeeChat and irssi as peers, ngircd between them, and this test as the chat
// host that owns FileCourier's IRC connection and relays its offers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <regex>
#include <optional>
#include <string>
#include <tuple>

#include "filecourier/transfer_run.h"
#include "filecourier/loopback_offer.h"
#include "filecourier/found_files.h"
#include "filecourier/dcc_engine.h"
#include "irc/irc_world.h"
#include "support/scratch.h"

namespace {

using namespace std::chrono_literals;
using irc_test::WaitUntil;

// Runs FileCourier's DCC transfers against WeeChat and irssi over one IRC server, with World
// holding the server, both clients and the host's connection. To receive, Tell makes a client
// offer a file, the host waits for the offer line, and its fields start a TransferRun; to send,
// the lines a TransferRun has for its host are relayed over the host's connection. The cases then
// compare bytes on disk, the final state or the message boxes. Cases of a suite share g_world, so
// client settings and downloaded files carry over from one to the next.
constexpr char kHostNick[] = "kelvora";

// A linear congruential generator with a fixed start, so a given size yields the same bytes in
// every run. Unsigned arithmetic wraps modulo 2^32 without undefined behaviour, and the byte is
// taken from bits 23 to 30 because the low bits of such a generator repeat quickly. The first step
// gives 3366307586, whose byte is 0x91.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned x = 77;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

enum class Client { WeeChat, Irssi };
enum class Direction { ToFileCourier, FromFileCourier };

struct InteropCase {
  const char* what;
  Client client;
  Direction direction;
  bool fastSend = true;    // WeeChat's xfer.network.fast_send
  int blockSize = 65536;   // WeeChat's xfer.network.blocksize
};

// googletest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.what; }

// One server and both clients for the whole suite; each case moves its own file.
class World {
 public:
  // The server comes first because the others need its port. The wait for both nicks comes last,
  // so that no case talks to a client that is not on the server yet.
  bool Start() {
    if (!server_.Start(Native(folder_.Path()))) return false;
    downloads_ = Native(folder_.Join("downloads"));
    tarvo_test::WriteFile(folder_.Join("downloads\\.keep"), "");
    if (!host_.Open(server_.Port(), kHostNick)) return false;
    if (!weechat_.Start(Native(folder_.Path()), server_.Port(), "wee", downloads_ + "/wee")) return false;
    if (!irssi_.Start(Native(folder_.Path()), server_.Port(), "irs", downloads_ + "/irs")) return false;
    tarvo_test::WriteFile(folder_.Join("downloads\\wee\\.keep"), "");
    tarvo_test::WriteFile(folder_.Join("downloads\\irs\\.keep"), "");
    return host_.WaitForNick("wee", 30s) && host_.WaitForNick("irs", 30s);
  }
  static std::string Native(const std::string& path) { return tarvo_test::ToNative(path).string(); }

  // Members are destroyed in reverse order, so the folder must stay declared first: it then
  // outlives the server and the clients that work in it.
  tarvo_test::ScratchFolder folder_;
  irc_test::IrcServer server_;
  irc_test::IrcConnection host_;
  irc_test::WeeChat weechat_;
  irc_test::Irssi irssi_;
  // In native form. Each client saves into a subfolder named after its nick, a path the cases
  // rebuild with NickOf.
  std::string downloads_;
};

// Made and deleted by the suite's set-up and tear-down. It is null when a needed program is
// missing, so only code that runs after SetUp has passed may use it.
World* g_world = nullptr;

// One world per suite; each case moves its own file.
class IrcWorldTest : public testing::Test {
 protected:
  // Only records what went wrong; SetUp turns that into a result for each case, a skip for a
  // missing program and a failure for a world that did not start.
  static void SetUpTestSuite() {
    const std::string missing = irc_test::MissingProgram({"ngircd", "weechat-headless", "irssi", "tmux"});
    if (!missing.empty()) {
      skipReason_ = missing + " is not installed (tools/install-deps.sh installs it)";
      return;
    }
    g_world = new World();
    if (!g_world->Start()) failure_ = "the IRC world did not come up (see the logs in " + g_world->folder_.Path() + ")";
  }
  static void TearDownTestSuite() {
    delete g_world;
    g_world = nullptr;
  }
  void SetUp() override {
    tarvo_test::OfferLoopbackAddress();
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(failure_.empty()) << failure_;
    // This state lives outside the fixture and would carry over from the transfer of the case
    // before.
    s_bFirstAck = 1;
    ResetRateRecords();
  }

  static std::string skipReason_, failure_;
  tarvo_test::ScratchFolder scratch_;
};
std::string IrcWorldTest::skipReason_, IrcWorldTest::failure_;

class Interop : public IrcWorldTest, public testing::WithParamInterface<InteropCase> {};

void Tell(const InteropCase& c, const std::string& command) {
  if (c.client == Client::WeeChat)
    g_world->weechat_.Command(command);
  else
    g_world->irssi_.Command(command);
}

// Must match the nicks World::Start gives the clients; they also name the download subfolders.
const char* NickOf(Client client) { return client == Client::WeeChat ? "wee" : "irs"; }

// FileCourier started by the chat program for the offer a client made
// (name, address, port, size in m[1] to m[4]), saving into save through temp.
std::unique_ptr<tarvo_test::TransferRun> ReceiveOffer(const std::smatch& m, Client client, const std::string& save,
                                                      const std::string& temp) {
  // The fields are joined by single spaces and the name goes in as the client wrote it, for
  // example RECV interop-1.bin wee 2130706433 5000, followed by the size, both folders and 1 1.
  return tarvo_test::TransferRun::Receive("RECV " + m[1].str() + " " + NickOf(client) + " " + m[2].str() + " " +
                                          m[3].str() + " " + m[4].str() + " " + save + " " + temp + " 1 1");
}

TEST_P(Interop, TheFileArrivesByteIdentical) {
  const InteropCase& c = GetParam();
  // Counts across the cases, since the client's download folder outlives each of them and must not
  // already hold the name.
  static int serial = 0;
  const std::string name = "interop-" + std::to_string(++serial) + ".bin";
  // Larger than FileCourier's send window: a send to a client keeps a full window in flight.
  const std::string bytes = Pattern(kSendWindow + 300 * 1024 + 123);
  const std::string source = scratch_.Join(name);
  tarvo_test::WriteFile(source, bytes);
  if (c.client == Client::WeeChat) {
    // Sent for each case, because the client keeps running with whatever the case before had set.
    Tell(c, std::string("/set xfer.network.fast_send ") + (c.fastSend ? "on" : "off"));
    Tell(c, "/set xfer.network.blocksize " + std::to_string(c.blockSize));
  }

  if (c.direction == Direction::ToFileCourier) {
    Tell(c, std::string("/dcc send ") + kHostNick + " " + World::Native(source));
    // The literal is split after \x01 because D is a hex digit and would otherwise become part of
    // the escape.
    const std::string offer = g_world->host_.WaitForPrivmsg("\x01" "DCC SEND " + name, 30s);
    std::smatch m;
    const std::regex form("\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01");
    ASSERT_TRUE(std::regex_search(offer, m, form)) << "no offer came: " << offer;
    // DCC writes the IPv4 address as one decimal number: 127 * 16777216 + 1 = 2130706433.
    ASSERT_EQ(m[2].str(), "2130706433") << "the client must offer 127.0.0.1";
    const std::string save = scratch_.Join("save"), temp = scratch_.Join("temp");
    tarvo_test::WriteFile(save + "\\.keep", "");
    tarvo_test::WriteFile(temp + "\\.keep", "");
    const auto receiver = ReceiveOffer(m, c.client, save, temp);
    ASSERT_TRUE(receiver->WaitForStop());
    EXPECT_EQ(receiver->State(), StateDone) << c.what;
    EXPECT_TRUE(receiver->Boxes().empty());
    EXPECT_EQ(tarvo_test::ReadFile(save + "\\" + name), bytes) << c.what;
  } else {
    const auto sender = tarvo_test::TransferRun::Send(source, NickOf(c.client));
    ASSERT_TRUE(sender->WaitForHostLines(2));
    for (const std::string& line : sender->Told().HostLines()) g_world->host_.SendLine(line);
    ASSERT_TRUE(sender->WaitForBoxes(1)) << c.what;
    // The text says that the file transfer is complete.
    EXPECT_EQ(sender->Boxes()[0].text, "파일 전송이 완료되었습니다.");
    const std::string arrived = g_world->downloads_ + "/" + NickOf(c.client) + "/" + name;
    // FileCourier can report the end before the client has written its last bytes to disk, so the
    // file is polled.
    EXPECT_TRUE(WaitUntil([&] { return tarvo_test::ReadFile(tarvo_test::FromNative(arrived)) == bytes; }, 30s))
        << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clients, Interop,
    testing::Values(InteropCase{"from WeeChat, fast send", Client::WeeChat, Direction::ToFileCourier, true, 65536},
                    InteropCase{"from WeeChat, lock-step with 5000-byte blocks", Client::WeeChat,
                                Direction::ToFileCourier, false, 5000},
                    InteropCase{"from irssi", Client::Irssi, Direction::ToFileCourier},
                    InteropCase{"to WeeChat", Client::WeeChat, Direction::FromFileCourier},
                    InteropCase{"to irssi", Client::Irssi, Direction::FromFileCourier}));

// --- names as real clients offer them: quotes, spaces and UTF-8 ---

struct NameCase {
  const char* what;
  Client client;
  const char* file;   // the name on the client's disk (UTF-8)
  const char* saved;  // the name FileCourier saves it under (CP949)
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class NamesFromClient : public IrcWorldTest, public testing::WithParamInterface<NameCase> {};

// The host passes the offered name as the client wrote it; whatever it holds,
// the file is saved under a safe name and nothing else is left.
TEST_P(NamesFromClient, TheFileIsSavedUnderASafeName) {
  const NameCase& c = GetParam();
  const std::string bytes = Pattern(50 * 1024 + 7);
  const std::string folder = scratch_.Join(std::string("names-") + NickOf(c.client));
  tarvo_test::WriteFile(folder + "\\.keep", "");
  const std::string source = folder + "\\" + c.file;
  tarvo_test::WriteFile(source, bytes);
  const InteropCase client{c.what, c.client, Direction::ToFileCourier};
  // WeeChat takes the rest of the line as the path; irssi wants a path with spaces quoted.
  const std::string path = World::Native(source);
  if (c.client == Client::WeeChat) Tell(client, "/set xfer.network.fast_send on");
  Tell(client, std::string("/dcc send ") + kHostNick + " " + (c.client == Client::Irssi ? "\"" + path + "\"" : path));
  // Only the command is matched, as the client may quote or alter the name before offering it.
  const std::string offer = g_world->host_.WaitForPrivmsg("\x01" "DCC SEND ", 30s);
  std::smatch m;
  // The greedy .+ lets the name hold spaces: it gives back just enough for the three numbers
  // before the closing \x01, so my file.bin 2130706433 5000 51207 splits after .bin.
  const std::regex form("\x01" "DCC SEND (.+) (\\d+) (\\d+) (\\d+)\x01");
  ASSERT_TRUE(std::regex_search(offer, m, form)) << "no offer came: " << offer;
  const std::string save = scratch_.Join("save"), temp = scratch_.Join("temp");
  tarvo_test::WriteFile(save + "\\.keep", "");
  tarvo_test::WriteFile(temp + "\\.keep", "");
  const auto receiver = ReceiveOffer(m, c.client, save, temp);
  ASSERT_TRUE(receiver->WaitForStop()) << m[1].str();
  EXPECT_TRUE(receiver->Boxes().empty()) << receiver->Boxes()[0].text;
  EXPECT_EQ(receiver->State(), StateDone) << m[1].str();
  EXPECT_EQ(tarvo_test::ReadFile(save + "\\" + c.saved), bytes) << "offered as " << m[1].str();
  std::vector<platform::FolderEntry> left;
  ASSERT_TRUE(platform::ListFolder(temp, left));
  EXPECT_EQ(left.size(), 1u) << "only .keep stays in the temporary folder";
}

// The UTF-8 name is two Hangul syllables, six bytes on the client's disk and four in CP949.
// WeeChat's quoted case expects an underscore for the space and for each quote, while irssi's
// keeps its space.
INSTANTIATE_TEST_SUITE_P(
    Clients, NamesFromClient,
    testing::Values(NameCase{"WeeChat quotes", Client::WeeChat, "say \"hi\".bin", "say__hi_.bin"},
                    NameCase{"WeeChat UTF-8", Client::WeeChat, "\xed\x95\x9c\xea\xb8\x80.bin", "\xc7\xd1\xb1\xdb.bin"},
                    NameCase{"irssi spaces", Client::Irssi, "my file.bin", "my file.bin"},
                    NameCase{"irssi UTF-8", Client::Irssi, "\xed\x95\x9c\xea\xb8\x80.bin", "\xc7\xd1\xb1\xdb.bin"}),
    [](const testing::TestParamInfo<NameCase>& info) { return tarvo_test::TestName(info.param.what); });

// --- resume: what the temporary folder holds when a real client sends ---

using ResumeParam = std::tuple<InteropCase, tarvo_test::FoundCase>;

class ResumeFromClient : public IrcWorldTest, public testing::WithParamInterface<ResumeParam> {};

TEST_P(ResumeFromClient, EndsWithTheSourceSavedAndLeavesOtherFilesAlone) {
  const InteropCase& c = std::get<0>(GetParam());
  const tarvo_test::FoundCase& f = std::get<1>(GetParam());
  static int serial = 0;
  const std::string name = "resume-" + std::to_string(++serial) + ".bin";
  // The kind of found file can shape the source, so the source is settled first and the found file
  // is then derived from it.
  const std::string bytes = tarvo_test::SourceFor(f.found, tarvo_test::Pattern(100 * 1024 + 123, 1));
  const std::string source = scratch_.Join(name);
  tarvo_test::WriteFile(source, bytes);
  if (c.client == Client::WeeChat) {
    Tell(c, std::string("/set xfer.network.fast_send ") + (c.fastSend ? "on" : "off"));
    Tell(c, "/set xfer.network.blocksize " + std::to_string(c.blockSize));
  }
  const std::string save = scratch_.Join("save"), temp = scratch_.Join("temp");
  tarvo_test::WriteFile(save + "\\.keep", "");
  const std::optional<std::string> found = tarvo_test::FoundFile(f.found, bytes);
  tarvo_test::WriteFile(temp + "\\.keep", "");
  if (found) tarvo_test::WriteFile(temp + "\\" + name, *found);

  Tell(c, std::string("/dcc send ") + kHostNick + " " + World::Native(source));
  const std::string offer = g_world->host_.WaitForPrivmsg("\x01" "DCC SEND " + name, 30s);
  std::smatch m;
  const std::regex form("\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01");
  ASSERT_TRUE(std::regex_search(offer, m, form)) << "no offer came: " << offer;
  const auto receiver = ReceiveOffer(m, c.client, save, temp);
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty()) << receiver->Boxes()[0].text;
  EXPECT_EQ(tarvo_test::ReadFile(save + "\\" + name), bytes);
  // A client never jumps: every byte the file holds is compared (docs/filecourier.md).
  ASSERT_EQ(tarvo_test::ExpectedOutcome(f.found, false), tarvo_test::Outcome::Source);
  EXPECT_EQ(receiver->State(), tarvo_test::IsWhole(f.found) ? StateAlreadyReceived : StateDone);
  // A file that was part of the source must be gone from here once the transfer is over; any other
  // must hold what it held before, and if there was none the name must still be free.
  EXPECT_EQ(tarvo_test::ReadFile(temp + "\\" + name),
            tarvo_test::IsPartOfSource(f.found) ? std::nullopt : found);
  // Nothing is left beside it (looked at without opening it, which would keep
  // a removal from happening under Wine).
  EXPECT_FALSE(tarvo_test::Exists(temp + "\\" + name.substr(0, name.size() - 4) + " (1).bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeFromClient,
    testing::Combine(
        testing::Values(InteropCase{"WeeChat fast send", Client::WeeChat, Direction::ToFileCourier, true, 65536},
                        InteropCase{"WeeChat lock-step 1024", Client::WeeChat, Direction::ToFileCourier, false, 1024},
                        InteropCase{"WeeChat lock-step 8192", Client::WeeChat, Direction::ToFileCourier, false, 8192},
                        InteropCase{"irssi", Client::Irssi, Direction::ToFileCourier}),
        testing::ValuesIn(tarvo_test::kFoundCases)),
    [](const testing::TestParamInfo<ResumeParam>& info) {
      // googletest needs names that are unique within the suite, hence both halves of the pair.
      return tarvo_test::TestName(std::string(std::get<0>(info.param).what) + " " + std::get<1>(info.param).what);
    });

// --- on demand (tools/dcc-4gib.sh): 4 GiB + 1000 bytes each way with WeeChat ---

class FourGiB : public IrcWorldTest {};

// A sparse file of the size whose first and last MiB are not holes.
void MakeSparseSource(const std::string& path, std::uint64_t size) {
  // Creates the file first, as an fstream opened for both reading and writing does not.
  tarvo_test::WriteFile(path, "");
  const std::string ends = tarvo_test::Pattern(1 << 20, 9);
  std::fstream file(tarvo_test::ToNative(path), std::ios::in | std::ios::out | std::ios::binary);
  file.write(ends.data(), static_cast<std::streamsize>(ends.size()));
  // Seeking past the end and writing there leaves a gap that reads as zeros. The size must be at
  // least 1 MiB or the unsigned subtraction wraps; for 4294968296 the second block starts at
  // 4293919720.
  file.seekp(static_cast<std::streamoff>(size - ends.size()));
  file.write(ends.data(), static_cast<std::streamsize>(ends.size()));
}

// Compares 1 MiB at a time. The last, short read also ends the streams, but its bytes are compared
// before the loop tests them again; files of different length differ in gcount. A file that cannot
// be opened never reaches end of file, so the answer is false.
bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
      return false;
  }
  return x.eof() && y.eof();
}

// Half an hour, so 4 GiB has to move at about 2.3 MiB/s or more.
bool WaitLong(const std::function<bool()>& condition) { return WaitUntil(condition, std::chrono::seconds(1800)); }

void Report(const char* what, std::uint64_t size, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu bytes in %.1f s, %.1f MiB/s\n", what, static_cast<unsigned long long>(size), seconds,
              static_cast<double>(size) / seconds / 1048576.0);
}

// The DISABLED_ prefix keeps googletest from running this unless disabled tests are asked for.
TEST_F(FourGiB, DISABLED_EachWayWithWeeChat) {
  // Just past 32 bits: a size cut to 32 bits anywhere on the way would show as 1000.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 1000;
  const InteropCase wee{"WeeChat", Client::WeeChat, Direction::ToFileCourier};
  Tell(wee, "/set xfer.network.fast_send on");
  Tell(wee, "/set xfer.network.blocksize 65536");

  // WeeChat to FileCourier.
  const std::string source = scratch_.Join("big-in.bin");
  MakeSparseSource(source, size);
  Tell(wee, std::string("/dcc send ") + kHostNick + " " + World::Native(source));
  const std::string offer = g_world->host_.WaitForPrivmsg("\x01" "DCC SEND big-in.bin", 30s);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(offer, m, std::regex("\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01")));
  EXPECT_EQ(m[4].str(), std::to_string(size));
  const std::string save = scratch_.Join("save"), temp = scratch_.Join("temp");
  tarvo_test::WriteFile(save + "\\.keep", "");
  tarvo_test::WriteFile(temp + "\\.keep", "");
  {
    // The clock starts before the receiver, so the rate includes connecting. The enclosing block
    // destroys the receiver before its file is compared and removed.
    auto start = std::chrono::steady_clock::now();
    const auto receiver = tarvo_test::TransferRun::Receive("RECV big-in.bin wee " + m[2].str() + " " + m[3].str() +
                                                           " " + m[4].str() + " " + save + " " + temp + " 1 1");
    EXPECT_EQ(receiver->Transfer().m_nFileSize, size);
    ASSERT_TRUE(WaitLong([&] { return receiver->Transfer().m_bStop.load() != 0; }));
    Report("WeeChat to FileCourier", size, start);
    EXPECT_EQ(receiver->State(), StateDone);
    EXPECT_TRUE(receiver->Boxes().empty());
  }
  const std::filesystem::path saved = tarvo_test::ToNative(save + "\\big-in.bin");
  ASSERT_EQ(std::filesystem::file_size(saved), size);
  EXPECT_TRUE(SameFiles(saved, tarvo_test::ToNative(source)));
  std::filesystem::remove(saved);

  // FileCourier to WeeChat.
  const std::string out = scratch_.Join("big-out.bin");
  MakeSparseSource(out, size);
  auto start = std::chrono::steady_clock::now();
  const auto sender = tarvo_test::TransferRun::Send(out, "wee");
  ASSERT_TRUE(sender->WaitForHostLines(2));
  const std::vector<std::string> lines = sender->Told().HostLines();
  // The second line is the offer, with the size as its last field: 4294968296 before the closing
  // \x01.
  EXPECT_NE(lines[1].find(" " + std::to_string(size) + "\x01"), std::string::npos);
  for (const std::string& line : lines) g_world->host_.SendLine(line);
  ASSERT_TRUE(WaitLong([&] { return !sender->Boxes().empty(); }));
  Report("FileCourier to WeeChat", size, start);
  EXPECT_EQ(sender->Boxes()[0].text, "파일 전송이 완료되었습니다.");
  const std::filesystem::path arrived = g_world->downloads_ + "/wee/big-out.bin";
  // exists is tested first because file_size throws on a missing file.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(arrived) && std::filesystem::file_size(arrived) == size; },
                        60s));
  EXPECT_TRUE(SameFiles(arrived, tarvo_test::ToNative(out)));
  // The download folder belongs to World, not to the case's scratch folder, so the file would
  // otherwise outlive the case.
  std::filesystem::remove(arrived);
}

}  // namespace
