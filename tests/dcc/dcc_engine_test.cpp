// The DCC engine over real loopback TCP: one engine sending to another (two
// dialogs in this process on the headless window runtime), and engines facing
// a hand-driven peer for what other clients do.
#include <gtest/gtest.h>
#include "support/loopback_guard.h"

#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "dcc/chat_host.h"
#include "dcc/dialog_runner.h"
#include "dcc/raw_peer.h"
#include "filecourier/dcc_engine.h"
#include "platform/fault_injection.h"
#include "support/scratch.h"
#include "support/small_volume.h"

namespace {

using platform::headless::MessageBoxRecord;
using platform::MessageBoxKind;

// The tests compare these texts character for character. The status and box texts for a
// disconnection differ in one word, so they cannot share a constant.
const char kDisconnectedStatus[] = "상대방과의 접속이 끊겼습니다.";
const char kDisconnectedBox[] = "상대방과의 연결이 끊겼습니다.";
const char kDoneStatus[] = "파일 전송을 모두 마쳤습니다.";
const char kSendDoneBox[] = "파일 전송이 완료되었습니다.";
const char kNoAnswerBox[] = "상대방의 응답이 없습니다.\r\n다시 시도해 보시기 바랍니다.";
const char kErrorCaption[] = "Kelvora File Send";
const char kDoneCaption[] = "켈보라 1:1 파일 전송";

// A linear congruential generator: the same seed gives the same bytes on every run, and a shorter
// result is the start of a longer one. Different seeds stand for different files. Each byte comes
// from bits 23 to 30, since the low bits of such a generator repeat after short cycles.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

// Filled from the offer line the host received. It stays empty and zero if that line did not
// match, so a test that asserts the size stops before using a bad port.
struct Offer {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t port = 0;
  std::uint64_t size = 0;
};

// Gives each test its own folders and chat host and resets the state that tests in one process
// share. Dialogs and peers are locals of the test body, so they are destroyed before TearDown runs
// and before the host and folders go.
class DccEngine : public testing::Test {
 protected:
  void SetUp() override {
    TARVO_SKIP_UNLESS_OWN_ADDRESS_IS_LOOPBACK();
    // These outlive a single test, so a value left by an earlier transfer would otherwise leak
    // into this one.
    s_bFirstAck = 1;
    ResetRateRecords();
    platform::headless::PauseTimers(true);  // the watchdog ticks only when a test says so
    platform::ResetFileFaults();
    save_ = scratch_.Join("save");
    temp_ = scratch_.Join("temp");
    // A file in each folder ensures that it exists before a command line names it.
    tarvo_test::WriteFile(save_ + "\\.keep", "");
    tarvo_test::WriteFile(temp_ + "\\.keep", "");
  }
  void TearDown() override {
    platform::ResetFileFaults();
    // The environment belongs to the whole process, so the choice is cleared for the next test.
    unsetenv("TARVO_OPEN_FILE_CHOICE");
  }

  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = scratch_.Join(name);
    tarvo_test::WriteFile(path, bytes);
    return path;
  }

  // A send of the file to "bob"; the offer comes from the host's two lines.
  std::unique_ptr<RunningDialog> StartSend(const std::string& path, Offer* offer) {
    // Must be set before the dialog is made, which picks its file from here. The tests use
    // backslash paths, hence the conversion to a native one.
    setenv("TARVO_OPEN_FILE_CHOICE", tarvo_test::ToNative(path).c_str(), 1);
    auto sender = std::make_unique<RunningDialog>("SEND @bob " + std::to_string(host_.Number()));
    if (offer) {
      // The host's list is cumulative and starts empty for each test, so with one sender the offer
      // is the second line, at index 1.
      EXPECT_TRUE(host_.WaitForLines(2));
      const std::vector<std::string> lines = host_.Lines();
      std::smatch m;
      // The literal is split after \x01 because D and C are hex digits: unsplit, the escape would
      // swallow the letters of DCC. The groups capture name, address, port and size, and the name
      // may not contain spaces.
      const std::regex form("^PRIVMSG bob :\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01\r\n$");
      if (lines.size() >= 2 && std::regex_match(lines[1], m, form)) {
        offer->name = m[1];
        offer->address = static_cast<std::uint32_t>(std::stoul(m[2]));
        offer->port = static_cast<std::uint32_t>(std::stoul(m[3]));
        offer->size = std::stoull(m[4]);
      } else {
        // ASSERT macros need a void function, so a missing offer is recorded here and the sender
        // is still returned.
        ADD_FAILURE() << "no offer line";
      }
    }
    return sender;
  }

  // A receive of the offer from "alice" into the save folder, started at once.
  std::unique_ptr<RunningDialog> StartReceive(const std::string& name, std::uint32_t port, std::uint64_t size) {
    return std::make_unique<RunningDialog>("RECV " + name + " @alice 2130706433 " + std::to_string(port) + " " +
                                           std::to_string(size) + " " + save_ + " " + temp_ + " " +
                                           std::to_string(host_.Number()) + " 1");
  }

  // An absent file gives nullopt, which differs from the empty string of an empty file; comparing
  // with the expected bytes therefore also checks that the file exists.
  std::optional<std::string> Saved(const std::string& name) { return tarvo_test::ReadFile(save_ + "\\" + name); }
  std::optional<std::string> Temporary(const std::string& name) { return tarvo_test::ReadFile(temp_ + "\\" + name); }

  tarvo_test::ScratchFolder scratch_;
  ChatHost host_;
  std::string save_, temp_;
};

// --- one engine to another ---

struct TransferCase {
  const char* what;
  std::size_t size;
  // No value means that there is no temporary file at all, while 0 means an empty one; the cases
  // include both.
  std::optional<std::size_t> partial;  // the temporary file's length before the receive
  bool partialFromOtherFile = false;   // its bytes come from a different file
};

// gtest finds this by argument-dependent lookup and prints the case's name in place of a dump of
// its bytes.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.what; }

class EngineToEngine : public DccEngine, public testing::WithParamInterface<TransferCase> {};

// Runs a complete transfer between two dialogs, optionally over a temporary file left from before,
// and checks files, texts, buttons and progress at both ends. Whatever the earlier file held, the
// result must equal the source.
TEST_P(EngineToEngine, TheSavedFileEqualsTheSource) {
  const TransferCase& c = GetParam();
  const std::string bytes = Pattern(c.size, 1);
  if (c.partial) {
    const std::string earlier = c.partialFromOtherFile ? Pattern(*c.partial, 2) : bytes.substr(0, *c.partial);
    std::string temporary = earlier;
    // substr stops at the end of the source, so it cannot produce a file longer than the offer.
    // The 7 * 8192 = 57344 byte case against 41737 offered bytes needs a pattern of its own.
    if (*c.partial > c.size) temporary = Pattern(*c.partial, 3);
    tarvo_test::WriteFile(temp_ + "\\data.bin", temporary);
  }
  Offer offer;
  auto sender = StartSend(Source("data.bin", bytes), &offer);
  // An assertion, because the receive below is built from the offer and would be meaningless
  // without it.
  ASSERT_EQ(offer.size, c.size);
  EXPECT_EQ(offer.name, "data.bin");
  auto receiver = StartReceive(offer.name, offer.port, offer.size);

  ASSERT_TRUE(receiver->WaitForStop());
  ASSERT_TRUE(sender->WaitForStop());
  // For the cases with another file's bytes, this holds only if the receiver does not keep the
  // stale start.
  EXPECT_EQ(Saved("data.bin"), bytes) << c.what;
  EXPECT_FALSE(Temporary("data.bin").has_value()) << c.what;
  EXPECT_EQ(receiver->Status(), kDoneStatus);
  EXPECT_EQ(sender->Status(), kDoneStatus);
  // Success is announced by a box at the sender alone; the receiver shows it through its status
  // and buttons.
  EXPECT_TRUE(receiver->Boxes().empty());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  const MessageBoxRecord box = sender->Boxes()[0];
  EXPECT_EQ(box.text, kSendDoneBox);
  EXPECT_EQ(box.caption, kDoneCaption);
  EXPECT_EQ(box.kind, MessageBoxKind::Plain);
  EXPECT_EQ(receiver->Text(kIdReceiveButton), "열기");
  EXPECT_TRUE(receiver->Visible(kIdReceiveButton));
  EXPECT_TRUE(receiver->Visible(kIdOpenFolderButton));
  EXPECT_EQ(receiver->Text(kIdCloseButton), "닫기");
  EXPECT_EQ(sender->Text(kIdCloseButton), "닫기");
  EXPECT_FALSE(sender->Visible(kIdReceiveButton));
  EXPECT_EQ(platform::headless::ProgressPos(receiver->Window(), kIdProgress), 100);
  EXPECT_EQ(platform::headless::ProgressPos(sender->Window(), kIdProgress), 100);
}

// Sizes and lengths sit around the 8192-byte block. With 5 * 8192 + 777 = 41737 bytes offered, a
// partial file of 5 * 8192 + 100 = 41060 leaves 677 to fetch, and one of 2 * 8192 + 5 = 16389 ends
// just inside the third block.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineToEngine,
    testing::Values(TransferCase{"small file", 1000, std::nullopt},
                    TransferCase{"exactly one block", 8192, std::nullopt},
                    TransferCase{"several blocks, short last one", 5 * 8192 + 777, std::nullopt},
                    TransferCase{"resume below one block", 5 * 8192 + 777, 3000},
                    TransferCase{"resume of exactly one block", 5 * 8192 + 777, 8192},
                    TransferCase{"resume past one block: the sender jumps", 5 * 8192 + 777, 2 * 8192 + 5},
                    TransferCase{"resume with less than a block left", 5 * 8192 + 777, 5 * 8192 + 100},
                    TransferCase{"resume of a file shorter than a block", 5000, 3000},
                    TransferCase{"resume, another file's first bytes, short", 5 * 8192 + 777, 3000, true},
                    TransferCase{"resume, another file's first bytes, long", 5 * 8192 + 777, 3 * 8192, true},
                    TransferCase{"temporary file longer than the offer", 5 * 8192 + 777, 7 * 8192},
                    TransferCase{"empty temporary file", 20000, 0}));

// The temporary file already equals the offer, so both sides finish, but the receiver reports a
// file it already has, and the file stays in the temporary folder.
TEST_F(DccEngine, ACompleteTemporaryFileIsRecognisedAndTheSenderCompletes) {
  const std::string bytes = Pattern(3 * 8192 + 10, 4);
  tarvo_test::WriteFile(temp_ + "\\whole.bin", bytes);
  Offer offer;
  auto sender = StartSend(Source("whole.bin", bytes), &offer);
  auto receiver = StartReceive(offer.name, offer.port, offer.size);
  ASSERT_TRUE(receiver->WaitForStop());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_EQ(sender->Status(), kDoneStatus);
  EXPECT_EQ(receiver->Status(), "이미 받은 파일입니다.");
  EXPECT_EQ(platform::headless::ProgressPos(receiver->Window(), kIdProgress), 100);
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(Temporary("whole.bin"), bytes);
}

// A hand-driven sender shows what the receiver answers in that situation: after the first 8192 of
// 20000 bytes it acknowledges 20000 at once, which tells the sender that nothing more is needed.
TEST_F(DccEngine, ACompleteTemporaryFileIsAnsweredWithOneAcknowledgementOfTheSize) {
  const std::string bytes = Pattern(20000, 5);
  tarvo_test::WriteFile(temp_ + "\\whole.bin", bytes);
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("whole.bin", peer.Port(), bytes.size());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(bytes.substr(0, 8192)));
  std::uint32_t ack = 0;
  ASSERT_TRUE(peer.ReceiveAck(ack));
  EXPECT_EQ(ack, bytes.size());
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(peer.NothingPending());  // one acknowledgement, and the connection stays open
  EXPECT_TRUE(receiver->Boxes().empty());
}

TEST_F(DccEngine, AnOfferOfNothingGivesAnEmptyFile) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("empty.txt", peer.Port(), 0);
  ASSERT_TRUE(peer.Accept());
  // Starts at 1 so that a received acknowledgement of 0 can be told from a variable that was never
  // written.
  std::uint32_t ack = 1;
  ASSERT_TRUE(peer.ReceiveAck(ack));
  EXPECT_EQ(ack, 0u);
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(Saved("empty.txt"), std::string());
  EXPECT_EQ(receiver->Status(), kDoneStatus);
  EXPECT_TRUE(receiver->Boxes().empty());
}

// A file of the same name already in the save folder must survive. The received bytes stay
// complete in the temporary folder, and the box names both paths so that the user can find them.
TEST_F(DccEngine, ATakenFinalPathLeavesTheFileInTheTemporaryFolder) {
  const std::string bytes = Pattern(10000, 6);
  tarvo_test::WriteFile(save_ + "\\taken.bin", "already here");
  Offer offer;
  auto sender = StartSend(Source("taken.bin", bytes), &offer);
  auto receiver = StartReceive(offer.name, offer.port, offer.size);
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  const MessageBoxRecord box = receiver->Boxes()[0];
  EXPECT_EQ(box.text, "전송 완료 후 파일 이름을 변경하는데 실패하였습니다.(" + temp_ + "\\taken.bin -> " + save_ +
                          "\\taken.bin)\r\n파일은 Temp폴더에 있습니다.");
  EXPECT_EQ(box.caption, kErrorCaption);
  EXPECT_EQ(box.kind, MessageBoxKind::Error);
  EXPECT_EQ(Saved("taken.bin"), "already here");
  EXPECT_EQ(Temporary("taken.bin"), bytes);
  EXPECT_EQ(receiver->Text(kIdCloseButton), "닫기");
  // The transfer itself completed but the move did not, so neither the done status nor the folder
  // button may appear.
  EXPECT_NE(receiver->Status(), kDoneStatus);
  EXPECT_FALSE(receiver->Visible(kIdOpenFolderButton));
}

// A peer that sends past its offer: the receiver reads no further than the
// offer, saves exactly the offered bytes and never acknowledges more.
TEST_F(DccEngine, BytesPastTheOfferAreNeverSaved) {
  const std::string bytes = Pattern(10000, 16);
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("over.bin", peer.Port(), 6000);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(bytes));
  std::uint32_t ack = 0;
  // The receiver may acknowledge in several steps, as TCP can split the data. Each value is
  // checked against the offer, so a count of 10000, the bytes really sent, would fail.
  while (ack < 6000) {
    ASSERT_TRUE(peer.ReceiveAck(ack));
    ASSERT_LE(ack, 6000u);
  }
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(Saved("over.bin"), bytes.substr(0, 6000));
  EXPECT_EQ(receiver->Status(), kDoneStatus);
  EXPECT_TRUE(peer.NothingPending()) << "no acknowledgement after the last one";
}

// --- a peer that breaks the stream ---

struct BreakCase {
  const char* what;
  bool reset;  // a reset, or an orderly close before the end
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.what; }

class ReceiverFacingABreak : public DccEngine, public testing::WithParamInterface<BreakCase> {};

// Cuts the connection part-way through an offer of 50000 bytes and expects a single report,
// whichever way the stream ended.
TEST_P(ReceiverFacingABreak, OneDisconnectionReportAndNoWatchdogAfterIt) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("cut.bin", peer.Port(), 50000);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(Pattern(3000, 7)));
  std::uint32_t ack = 0;
  while (ack < 3000) ASSERT_TRUE(peer.ReceiveAck(ack));
  // All 3000 bytes have been acknowledged by now, so the break comes at a known point and the
  // temporary file's expected content is exact.
  if (GetParam().reset) peer.Reset(); else peer.Close();
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(receiver->Status(), kDisconnectedStatus);
  EXPECT_EQ(receiver->Boxes()[0].text, kDisconnectedBox);
  EXPECT_EQ(receiver->Boxes()[0].caption, kErrorCaption);
  // A full limit of ticks would make a watchdog that is still running show its own box. The
  // results are ignored because the timer may already be stopped.
  for (int i = 0; i < kNoResponseLimit; ++i) receiver->Tick();
  EXPECT_EQ(receiver->Boxes().size(), 1u);
  EXPECT_EQ(Temporary("cut.bin"), Pattern(3000, 7));  // kept for a later resume
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiverFacingABreak,
                         testing::Values(BreakCase{"reset", true}, BreakCase{"early close", false}));

TEST_F(DccEngine, ASenderWhoseReceiverResetsReportsOnce) {
  const std::string bytes = Pattern(10 * 8192, 8);
  Offer offer;
  auto sender = StartSend(Source("big.bin", bytes), &offer);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(0, 8192));
  ASSERT_TRUE(peer.SendAck(8192));
  // The second block is read but not acknowledged, so the reset arrives in the middle of the
  // exchange, with two of ten blocks delivered.
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(8192, 8192));
  peer.Reset();
  ASSERT_TRUE(sender->WaitForBoxes(1));
  ASSERT_TRUE(sender->WaitForStop());
  EXPECT_EQ(sender->Status(), kDisconnectedStatus);
  EXPECT_EQ(sender->Boxes()[0].text, kDisconnectedBox);
  for (int i = 0; i < kNoResponseLimit; ++i) sender->Tick();
  EXPECT_EQ(sender->Boxes().size(), 1u);
}

// Acknowledgements need not match blocks. The peer answers each piece of at most 1000 bytes, so
// many answers fall inside a block, and the sender must neither repeat nor skip data because of
// them.
TEST_F(DccEngine, AReceiverThatAcknowledgesEveryFewBytesStillGetsTheWholeFile) {
  const std::string bytes = Pattern(4 * 8192 + 321, 9);
  Offer offer;
  auto sender = StartSend(Source("often.bin", bytes), &offer);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  std::string got;
  while (got.size() < bytes.size()) {
    std::string part = peer.ReceiveSome(1000);
    ASSERT_FALSE(part.empty());
    got += part;
    // An acknowledgement carries the running total, not the length of the last piece: after pieces
    // of 1000 and 1000 it says 2000.
    ASSERT_TRUE(peer.SendAck(static_cast<std::uint32_t>(got.size())));
  }
  EXPECT_EQ(got, bytes);
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_TRUE(peer.AtEnd());  // the sender closes at its end
}

struct BadAckCase {
  const char* what;
  // A second value of 0 means that one acknowledgement is sent and the test expects the end right
  // after it.
  std::uint32_t first, second;
};

void PrintTo(const BadAckCase& c, std::ostream* os) { *os << c.what; }

class SenderFacingABadAck : public DccEngine, public testing::WithParamInterface<BadAckCase> {};

// An acknowledgement that cannot be true must end the send with the same report as a lost
// connection.
TEST_P(SenderFacingABadAck, EndsAsADisconnection) {
  const std::string bytes = Pattern(4 * 8192, 10);
  Offer offer;
  auto sender = StartSend(Source("acks.bin", bytes), &offer);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  ASSERT_EQ(peer.ReceiveBytes(8192).size(), 8192u);
  ASSERT_TRUE(peer.SendAck(GetParam().first));
  // The first value was acceptable here, so the sender goes on with another block; reading it
  // proves that the second acknowledgement is the one that ends the transfer.
  if (GetParam().second) {
    ASSERT_EQ(peer.ReceiveBytes(8192).size(), 8192u);
    ASSERT_TRUE(peer.SendAck(GetParam().second));
  }
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Status(), kDisconnectedStatus);
  EXPECT_EQ(sender->Boxes()[0].text, kDisconnectedBox);
}

// The file has 32768 bytes, so 32769 claims one byte too many. In the other case 4000 follows
// 8192, and a running total cannot shrink.
INSTANTIATE_TEST_SUITE_P(Cases, SenderFacingABadAck,
                         testing::Values(BadAckCase{"beyond the size", 4 * 8192 + 1, 0},
                                         BadAckCase{"backwards", 8192, 4000}));

TEST_F(DccEngine, APeerThatNeverConnectsEndsAfterSixtyTicks) {
  auto sender = StartSend(Source("lonely.bin", Pattern(100, 11)), nullptr);
  // StartSend does not wait when given no Offer, so this makes sure the offer is out before the
  // ticks begin.
  ASSERT_TRUE(host_.WaitForLines(2));
  // One tick short of the limit, to show that the box does not come early; the next tick must
  // bring it.
  for (int i = 0; i < kNoResponseLimit - 1; ++i) ASSERT_TRUE(sender->Tick());
  EXPECT_TRUE(sender->Boxes().empty());
  ASSERT_TRUE(sender->Tick());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kNoAnswerBox);
  EXPECT_EQ(sender->Boxes()[0].caption, kErrorCaption);
  EXPECT_FALSE(sender->Tick());  // the timer is stopped
  EXPECT_EQ(sender->Boxes().size(), 1u);
  // The watchdog adds its box but leaves the status line as it was, still waiting for an answer.
  EXPECT_EQ(sender->Status(), "파일 전송 응답을 기다립니다.");
}

// Shows that received data restarts the count, and that when the limit is reached the worker
// blocked in its read is released too.
TEST_F(DccEngine, AStallCountsFromTheLastCompletedReadAndTheWatchdogWakesTheWorker) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("stall.bin", peer.Port(), 50000);
  ASSERT_TRUE(peer.Accept());
  std::uint32_t ack = 0;
  // These ticks must be forgotten once data arrives. If they still counted, the 30 here and the
  // limit less one below would pass the limit, and the box would appear too early.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(receiver->Tick());
  ASSERT_TRUE(peer.SendBytes(Pattern(1000, 14)));
  // The acknowledgement shows that the read has completed, so the ticks that follow are counted
  // from a known point.
  ASSERT_TRUE(peer.ReceiveAck(ack));
  ASSERT_EQ(ack, 1000u);
  for (int i = 0; i < kNoResponseLimit - 1; ++i) ASSERT_TRUE(receiver->Tick());
  EXPECT_TRUE(receiver->Boxes().empty());
  ASSERT_TRUE(receiver->Tick());
  // The watchdog's box and the worker's, woken from its read by the closed
  // socket; the two threads show them in either order.
  ASSERT_TRUE(receiver->WaitForBoxes(2));
  // A multiset ignores the order of the two boxes but still catches the same text shown twice.
  std::multiset<std::string> texts;
  for (const MessageBoxRecord& box : receiver->Boxes()) texts.insert(box.text);
  EXPECT_EQ(texts, (std::multiset<std::string>{kNoAnswerBox, kDisconnectedBox}));
  EXPECT_TRUE(peer.AtEnd());
}

// --- failures at the start and on the disk ---

struct SendRefusal {
  const char* what;
  std::uint64_t size;
  const char* text;
};

void PrintTo(const SendRefusal& c, std::ostream* os) { *os << c.what; }

class SendStartRefusal : public DccEngine, public testing::WithParamInterface<SendRefusal> {};

// A file refused for its size must stop the send before anything reaches the chat host, and no
// watchdog may be left armed.
TEST_P(SendStartRefusal, ShowsItsBoxAndOffersNothing) {
  const std::string path = scratch_.Join("refused.bin");
  tarvo_test::WriteFile(path, "");
  std::filesystem::resize_file(tarvo_test::ToNative(path), GetParam().size);  // sparse: no disk taken
  auto sender = StartSend(path, nullptr);
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, GetParam().text);
  EXPECT_EQ(sender->Boxes()[0].kind, MessageBoxKind::Error);
  EXPECT_TRUE(host_.Lines().empty());
  EXPECT_EQ(platform::headless::TimerInterval(sender->Window(), kWatchdogTimerId), 0u);
}

// 4 GiB is 4294967296, the first size that does not fit the 32-bit acknowledgements; the largest
// that does is 4294967295.
INSTANTIATE_TEST_SUITE_P(Cases, SendStartRefusal,
                         testing::Values(SendRefusal{"empty", 0, "보내려는 파일을 열수가 없습니다."},
                                         SendRefusal{"4 GiB", 4ull << 30, "4 GB 이상인 파일은 보낼 수 없습니다."}));

TEST_F(DccEngine, AFileThatCannotBeReadStopsTheSend) {
  const std::string bytes = Pattern(3 * 8192, 12);
  Offer offer;
  auto sender = StartSend(Source("unreadable.bin", bytes), &offer);
  // Set up after the offer and before the peer connects, so that the counted reads fall in the
  // transfer.
  platform::FailFileCallsAfter(platform::FileCall::Read, 1);  // the first block reads, the second fails
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(0, 8192));
  ASSERT_TRUE(peer.SendAck(8192));
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text,
            "자료를 하드 디스크에서 읽는 도중에 문제가 발생하였습니다.\r\n하드 디스크 검사를 하신 후 다시 전송하시기 바랍니다.");
  EXPECT_TRUE(peer.AtEnd());
}

TEST_F(DccEngine, AFullDiskStopsTheReceive) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  // With 0 calls allowed to succeed, the first write fails. It must be set before the dialog
  // exists, since the receive starts at once.
  platform::FailFileCallsAfter(platform::FileCall::Write, 0);
  auto receiver = StartReceive("full.bin", peer.Port(), 20000);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(Pattern(8192, 13)));
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text,
            "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.");
  EXPECT_TRUE(peer.AtEnd());
}

// The real fault: the temporary folder on a 1 MiB tmpfs, an offer of 1.5 MB.
TEST_F(DccEngine, ADiskThatFillsUpStopsTheReceiveAndMovesNothing) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  const std::string bytes = Pattern(1500000, 15);
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  // Built by hand because StartReceive would name the fixture's temporary folder, not the small
  // volume.
  auto receiver = std::make_unique<RunningDialog>("RECV big.bin @alice 2130706433 " + std::to_string(peer.Port()) +
                                                  " " + std::to_string(bytes.size()) + " " + save_ + " " + volume +
                                                  " " + std::to_string(host_.Number()) + " 1");
  ASSERT_TRUE(peer.Accept());
  peer.SendBytes(bytes);  // the receiver stops part-way: the send may break off
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text,
            "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.");
  EXPECT_FALSE(Saved("big.bin")) << "a partly received file never reaches the save folder";
  const std::string kept = tarvo_test::ReadFile(volume + "\\big.bin").value_or("");
  EXPECT_LT(kept.size(), bytes.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print up to a megabyte of binary data.
  EXPECT_TRUE(kept == bytes.substr(0, kept.size())) << "what was written is the start of the file";
}

// The temporary folder is never created. No peer is set up either, so the first box being about
// the file shows that creating it fails before the missing peer is reported.
TEST_F(DccEngine, ATemporaryFileThatCannotBeMadeStopsTheReceive) {
  auto receiver = std::make_unique<RunningDialog>("RECV x.bin alice 2130706433 1 10 " + save_ + " " +
                                                  scratch_.Join("missing-folder") + " 5 1");
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text, "받으려는 파일을 만들수가 없습니다.");
}

TEST_F(DccEngine, AnOfferNobodyListensOnFailsToOpen) {
  std::uint32_t port = 0;
  {
    // The inner block ends the listener's life but keeps its port number, so the dialog then
    // connects where this test no longer listens.
    RawPeer gone;  // a port that was free a moment ago
    ASSERT_TRUE(gone.Listen());
    port = gone.Port();
  }
  auto receiver = StartReceive("nobody.bin", port, 100);
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text, "네트웍 오픈 에러");
  EXPECT_FALSE(receiver->Visible(kIdReceiveButton));
  // An interval of 0 means the watchdog is not armed, so no second box about a missing answer can
  // follow.
  EXPECT_EQ(platform::headless::TimerInterval(receiver->Window(), kWatchdogTimerId), 0u);
}

}  // namespace
