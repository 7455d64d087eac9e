// The DCC engine over real loopback TCP, told to a recording observer in
// place of the dialog, where the watchdog ticks only when a test says so: one
// engine sending to another, engines facing a hand-driven peer, big sparse
// files. The table that also runs under Wine is dcc_engine_table_test.cpp;
// what the dialog shows of these ends is completed_transfer_test.cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>
#include <optional>
#include <regex>
#include <string>

#include "filecourier/cause_line.h"
#include "filecourier/continuing_sender.h"
#include "filecourier/dialog_run.h"
#include "filecourier/transfer_run.h"
#include "filecourier/loopback_offer.h"
#include "filecourier/found_files.h"
#include "filecourier/raw_peer.h"
#include "filecourier/dcc_engine.h"
#include "platform/fault_injection.h"
#include "support/scratch.h"
#include "support/small_volume.h"

namespace {

using namespace tarvo_test;

const char kDisconnectedBox[] = "상대방과의 연결이 끊겼습니다.";
const char kSendDoneBox[] = "파일 전송이 완료되었습니다.";
const char kNoAnswerBox[] = "상대방의 응답이 없습니다.\r\n다시 시도해 보시기 바랍니다.";

// The fields of the chat line a send puts out. They stay empty and zero when no line matched, in
// which case StartSend has already recorded a failure.
struct Offer {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t port = 0;
  std::uint64_t size = 0;
};

// Drives the watchdog through a stall: no box before the 60th tick, then its
// box and the worker's, woken by the closed socket from the call it waited in
// (the two threads show them in either order).
void ExpectTheWatchdogToEndTheStall(TransferRun& dialog) {
  for (int i = 0; i < kNoResponseLimit - 1; ++i) ASSERT_TRUE(dialog.Tick());
  EXPECT_TRUE(dialog.Boxes().empty());
  ASSERT_TRUE(dialog.Tick());
  ASSERT_TRUE(dialog.WaitForBoxes(1));
  // The woken worker's end of the connection is the same failure: no second box.
  dialog.WaitForWorkers();
  ASSERT_EQ(dialog.Boxes().size(), 1u);
  EXPECT_EQ(dialog.Boxes()[0].text, kNoAnswerBox);
  EXPECT_EQ(dialog.State(), StateFailed);
}

class DccEngine : public testing::Test {
 protected:
  void SetUp() override {
    OfferLoopbackAddress();
    s_bFirstAck = 1;
    SetSendWindow(kSendWindow);
    ResetRateRecords();
    platform::ResetFileFaults();
    save_ = scratch_.Join("save");
    temp_ = scratch_.Join("temp");
    tarvo_test::WriteFile(save_ + "\\.keep", "");
    tarvo_test::WriteFile(temp_ + "\\.keep", "");
  }
  void TearDown() override {
    SetSendWindow(kSendWindow);
    platform::ResetFileFaults();
  }

  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = scratch_.Join(name);
    tarvo_test::WriteFile(path, bytes);
    return path;
  }

  // A send of the file to "bob"; the offer comes from the host's two lines.
  std::unique_ptr<TransferRun> StartSend(const std::string& path, Offer* offer) {
    auto sender = TransferRun::Send(path);
    if (offer) {
      EXPECT_TRUE(sender->WaitForHostLines(2));
      const std::vector<std::string> lines = sender->Told().HostLines();
      std::smatch m;
      const std::regex form("^PRIVMSG bob :\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01\r\n$");
      if (lines.size() >= 2 && std::regex_match(lines[1], m, form)) {
        offer->name = m[1];
        offer->address = static_cast<std::uint32_t>(std::stoul(m[2]));
        offer->port = static_cast<std::uint32_t>(std::stoul(m[3]));
        offer->size = std::stoull(m[4]);
      } else {
        ADD_FAILURE() << "no offer line";
      }
    }
    return sender;
  }

  // A send of the bytes with the peer connected as its receiver and holding
  // the first block, which it has not acknowledged yet.
  std::unique_ptr<TransferRun> StartSendToPeer(const std::string& name, const std::string& bytes, RawPeer& peer) {
    Offer offer;
    auto sender = StartSend(Source(name, bytes), &offer);
    EXPECT_TRUE(peer.Connect(offer.port));
    EXPECT_TRUE(peer.ReceiveBytes(kBlockSize) == bytes.substr(0, kBlockSize)) << "the first block differs";
    return sender;
  }

  // A receive of the offer from "alice" into the save folder, started at once.
  std::unique_ptr<TransferRun> StartReceive(const std::string& name, std::uint32_t port, std::uint64_t size) {
    return TransferRun::Receive("RECV " + name + " @alice 2130706433 " + std::to_string(port) + " " +
                                std::to_string(size) + " " + save_ + " " + temp_ + " 1 1");
  }

  // No value means that the file isn't there, which differs from an empty file: the test of an
  // empty offer depends on the difference.
  std::optional<std::string> Saved(const std::string& name) { return tarvo_test::ReadFile(save_ + "\\" + name); }
  std::optional<std::string> Temporary(const std::string& name) { return tarvo_test::ReadFile(temp_ + "\\" + name); }

  tarvo_test::ScratchFolder scratch_;
  std::string save_, temp_;
};

// --- one engine to another ---

struct TransferCase {
  const char* what;
  std::size_t size;
};

// Gives gtest a readable name for the parameter; without it, a failure would print the bytes of
// the struct.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.what; }

class EngineToEngine : public DccEngine, public testing::WithParamInterface<TransferCase> {};

TEST_P(EngineToEngine, TheSavedFileEqualsTheSource) {
  const TransferCase& c = GetParam();
  const std::string bytes = Pattern(c.size, 1);
  Offer offer;
  auto sender = StartSend(Source("data.bin", bytes), &offer);
  ASSERT_EQ(offer.size, c.size);
  EXPECT_EQ(offer.name, "data.bin");
  auto receiver = StartReceive(offer.name, offer.port, offer.size);

  ASSERT_TRUE(receiver->WaitForStop());
  ASSERT_TRUE(sender->WaitForStop());
  EXPECT_EQ(Saved("data.bin"), bytes) << c.what;
  EXPECT_FALSE(Temporary("data.bin").has_value()) << c.what;
  EXPECT_EQ(receiver->State(), StateDone);
  EXPECT_EQ(sender->State(), StateDone);
  EXPECT_TRUE(receiver->Boxes().empty());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  const ToldBox box = sender->Boxes()[0];
  EXPECT_EQ(box.text, kSendDoneBox);
  EXPECT_EQ(box.kind, TransferBox::Completion);
  // The ends that give the receive its open buttons and both the close button.
  EXPECT_EQ(receiver->Told().Ends(), std::vector<TransferEnd>{TransferEnd::Received});
  EXPECT_EQ(sender->Told().Ends(), std::vector<TransferEnd>{TransferEnd::Sent});
  EXPECT_EQ(receiver->Told().LastProgress(), 100);
  EXPECT_EQ(sender->Told().LastProgress(), 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineToEngine,
                         testing::Values(TransferCase{"small file", 1000}, TransferCase{"exactly one block", 8192},
                                         TransferCase{"several blocks, short last one", 5 * 8192 + 777}));

// A file of 4 GiB and more, as sparse files: the offer's 64-bit size, the
// real size shown, a resume past 2^32 whose acknowledgements wrap.
TEST_F(DccEngine, AFileAbove4GiBResumesAcross2To32) {
  const std::uint64_t size = (std::uint64_t{1} << 32) + 1000;
  const std::uint64_t tail = size - 20000;  // the bytes that are not a hole
  const std::string tailBytes = Pattern(20000, 6);
  const auto makeSparse = [&](const std::string& path, std::uint64_t length) {
    tarvo_test::WriteFile(path, "");
    std::fstream file(tarvo_test::ToNative(path), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(tail));
    file.write(tailBytes.data(), static_cast<std::streamsize>(length - tail));
    file.close();
    std::filesystem::resize_file(tarvo_test::ToNative(path), length);
  };
  const std::string source = scratch_.Join("big.bin");
  makeSparse(source, size);
  const std::uint64_t found = size - 500;  // past 2^32
  makeSparse(temp_ + "\\big.bin", found);

  Offer offer;
  auto sender = StartSend(source, &offer);
  EXPECT_EQ(offer.size, size);
  EXPECT_EQ(sender->Told().KnownSize(), size);
  auto receiver = StartReceive(offer.name, offer.port, offer.size);
  EXPECT_EQ(receiver->Transfer().m_nFileSize, size);
  ASSERT_TRUE(receiver->WaitForStop());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(receiver->State(), StateDone);
  EXPECT_EQ(receiver->Transfer().m_resume.streamed.load(), 8192 + 8192 + 500);
  const std::filesystem::path saved = tarvo_test::ToNative(save_ + "\\big.bin");
  ASSERT_EQ(std::filesystem::file_size(saved), size);
  std::ifstream in(saved, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(tail));
  std::string back(20000, '\0');
  in.read(&back[0], 20000);
  EXPECT_EQ(back, tailBytes);
}

TEST_F(DccEngine, ACompleteTemporaryFileIsConfirmedByTheBytesAfterTheJump) {
  const std::string bytes = Pattern(20000, 5);
  tarvo_test::WriteFile(temp_ + "\\whole.bin", bytes);
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("whole.bin", peer.Port(), bytes.size());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(bytes.substr(0, 8192)));
  std::uint32_t ack = 0;
  ASSERT_TRUE(peer.ReceiveAck(ack));
  ASSERT_EQ(ack, bytes.size() - 8192);  // the invitation: a copy of this program jumps there
  ASSERT_TRUE(peer.SendBytes(bytes.substr(ack)));
  while (ack < bytes.size()) ASSERT_TRUE(peer.ReceiveAck(ack));
  EXPECT_EQ(ack, bytes.size());
  // The jump is confirmed by the sender's end with nothing more: as a copy does.
  EXPECT_FALSE(receiver->Transfer().m_bStop.load());
  peer.Close();
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(receiver->State(), StateAlreadyReceived);
  EXPECT_EQ(Saved("whole.bin"), bytes);

  // It ends as a received file, whose buttons open it (completed_transfer_test.cpp).
  EXPECT_TRUE(receiver->Transfer().Received());
  EXPECT_EQ(receiver->Told().Ends(), std::vector<TransferEnd>{TransferEnd::Received});
}

TEST_F(DccEngine, AnOfferOfNothingGivesAnEmptyFile) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("empty.txt", peer.Port(), 0);
  ASSERT_TRUE(peer.Accept());
  std::uint32_t ack = 1;
  ASSERT_TRUE(peer.ReceiveAck(ack));
  EXPECT_EQ(ack, 0u);
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(Saved("empty.txt"), std::string());
  EXPECT_EQ(receiver->State(), StateDone);
  EXPECT_TRUE(receiver->Boxes().empty());
}

TEST_F(DccEngine, ATakenFinalPathLeavesTheFileInTheTemporaryFolder) {
  const std::string bytes = Pattern(10000, 6);
  tarvo_test::WriteFile(save_ + "\\taken.bin", "already here");
  Offer offer;
  auto sender = StartSend(Source("taken.bin", bytes), &offer);
  auto receiver = StartReceive(offer.name, offer.port, offer.size);
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  const ToldBox box = receiver->Boxes()[0];
  EXPECT_TRUE(SaysWithCause(box.text,
                            "전송 완료 후 파일 이름을 변경하는데 실패하였습니다.(" + temp_ + "\\taken.bin -> " + save_ +
                                "\\taken.bin)\r\n파일은 Temp폴더에 있습니다.",
                            "already exists"));
  EXPECT_EQ(box.kind, TransferBox::Error);
  EXPECT_EQ(Saved("taken.bin"), "already here");
  EXPECT_EQ(Temporary("taken.bin"), bytes);
  // The close button, and no open buttons.
  receiver->WaitForWorkers();
  const std::vector<TransferEnd> ends = receiver->Told().Ends();
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends[0], TransferEnd::Closable);
  EXPECT_EQ(std::count(ends.begin(), ends.end(), TransferEnd::Received), 0);
  EXPECT_NE(receiver->State(), StateDone);
  EXPECT_FALSE(receiver->Transfer().Received());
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
  while (ack < 6000) {
    ASSERT_TRUE(peer.ReceiveAck(ack));
    ASSERT_LE(ack, 6000u);
  }
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(Saved("over.bin"), bytes.substr(0, 6000));
  EXPECT_EQ(receiver->State(), StateDone);
  EXPECT_TRUE(peer.NothingPending()) << "no acknowledgement after the last one";
}

// --- a peer that breaks the stream ---

struct BreakCase {
  const char* what;
  bool reset;  // a reset, or an orderly close before the end
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.what; }

class ReceiverFacingABreak : public DccEngine, public testing::WithParamInterface<BreakCase> {};

TEST_P(ReceiverFacingABreak, OneDisconnectionReportAndNoWatchdogAfterIt) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("cut.bin", peer.Port(), 50000);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(Pattern(3000, 7)));
  std::uint32_t ack = 0;
  while (ack < 3000) ASSERT_TRUE(peer.ReceiveAck(ack));
  if (GetParam().reset) peer.Reset(); else peer.Close();
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(receiver->State(), StateDisconnected);
  EXPECT_EQ(receiver->Boxes()[0].text, kDisconnectedBox);
  EXPECT_EQ(receiver->Boxes()[0].kind, TransferBox::Error);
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
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(8192, 8192));
  peer.Reset();
  ASSERT_TRUE(sender->WaitForBoxes(1));
  ASSERT_TRUE(sender->WaitForStop());
  EXPECT_EQ(sender->State(), StateDisconnected);
  EXPECT_EQ(sender->Boxes()[0].text, kDisconnectedBox);
  for (int i = 0; i < kNoResponseLimit; ++i) sender->Tick();
  EXPECT_EQ(sender->Boxes().size(), 1u);
}

// --- the sender's window against receivers that acknowledge in their own way ---

// The acknowledgement a receiver sends once it holds `received` bytes, having
// acknowledged `acked`; `acked` itself means none now.
using AckRule = std::uint64_t (*)(std::uint64_t received, std::uint64_t acked, std::uint64_t size);

// One habit of acknowledging. The rule is a pure function of the counts, so that the test's loop
// can play every kind of receiver.
struct AckingCase {
  const char* what;
  std::size_t readSize;  // at most this many bytes per read
  AckRule rule;
};

void PrintTo(const AckingCase& c, std::ostream* os) { *os << c.what; }

// Above the window, and not a whole number of blocks.
constexpr std::size_t kWindowedFileSize = kSendWindow + 5 * kBlockSize + 777;

// Rounds down to a multiple of the step, except at the end: 2500 of 3700 bytes with a step of 1000
// gives 2000, but all 3700 gives 3700. Without that exception the short rest would never be
// acknowledged and the send could not complete.
std::uint64_t RoundedDown(std::uint64_t received, std::uint64_t step, std::uint64_t size) {
  return received == size ? size : received - received % step;
}

class SenderFacingAReceiver : public DccEngine, public testing::WithParamInterface<AckingCase> {};

TEST_P(SenderFacingAReceiver, DeliversTheWholeFileAndCompletesOnTheLastAcknowledgement) {
  const AckingCase& c = GetParam();
  const std::string bytes = Pattern(kWindowedFileSize, 15);
  Offer offer;
  auto sender = StartSend(Source("window.bin", bytes), &offer);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  std::string got;
  std::uint64_t acked = 0;
  while (acked < bytes.size()) {
    const std::string part = peer.ReceiveSome(c.readSize);
    ASSERT_FALSE(part.empty()) << "the stream ended after " << got.size() << " bytes";
    got += part;
    const std::uint64_t ack = c.rule(got.size(), acked, bytes.size());
    if (ack == acked) continue;
    ASSERT_TRUE(peer.SendAck(static_cast<std::uint32_t>(ack)));
    acked = ack;
  }
  EXPECT_TRUE(got == bytes) << "the received bytes differ";
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_EQ(sender->State(), StateDone);
  EXPECT_EQ(sender->Told().LastProgress(), 100);
  EXPECT_TRUE(peer.AtEnd());  // nothing past the size, and the sender closes at its end
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderFacingAReceiver,
    testing::Values(
        AckingCase{"each read", 64 * 1024,
                   [](std::uint64_t received, std::uint64_t, std::uint64_t) { return received; }},
        AckingCase{"each small read", 1500,
                   [](std::uint64_t received, std::uint64_t, std::uint64_t) { return received; }},
        AckingCase{"every 1000 bytes", 64 * 1024,
                   [](std::uint64_t received, std::uint64_t, std::uint64_t size) {
                     // With 2500 bytes received the count is 2000, which is usually neither a
                     // block boundary nor the end of a read.
                     return RoundedDown(received, 1000, size);
                   }},
        // The first block at once (the sender waits for it), then whole
        // blocks only once three more have come.
        AckingCase{"whole blocks, three blocks late", 64 * 1024,
                   [](std::uint64_t received, std::uint64_t acked, std::uint64_t size) {
                     if (received == size) return size;
                     // A result of 0 equals the count so far, so nothing is sent until the first
                     // block is complete, however small the pieces it arrives in.
                     if (acked == 0) return received < kBlockSize ? 0 : std::uint64_t{kBlockSize};
                     const std::uint64_t late = 3 * kBlockSize;
                     // After the first block is acknowledged, the receiver is silent until it
                     // holds seven blocks, then acknowledges four. Six blocks are unacknowledged
                     // at that point, so the send window must be at least that large, or both
                     // sides would wait for each other.
                     return received - acked < 2 * late ? acked : RoundedDown(received - late, kBlockSize, size);
                   }},
        AckingCase{"rarely: the first block, then every half window", 64 * 1024,
                   [](std::uint64_t received, std::uint64_t acked, std::uint64_t size) {
                     // Capped at one block, the amount sent before the first acknowledgement: a
                     // larger first count would be taken as a position to jump to.
                     if (acked == 0) return std::min<std::uint64_t>(received, kBlockSize);
                     // Below half a window the rounding gives 0, which would be a step backwards
                     // from the first block. The maximum keeps the count where it was until the
                     // first half window is full.
                     return std::max(acked, RoundedDown(received, kSendWindow / 2, size));
                   }}));

class SenderWindow : public DccEngine, public testing::WithParamInterface<std::uint32_t> {};

// A receiver that stops acknowledging gets the window and nothing more, and
// the watchdog ends the send.
TEST_P(SenderWindow, HoldsAtMostTheWindowUnacknowledgedAndAStallEndsByTheWatchdog) {
  const std::uint32_t window = GetParam();
  SetSendWindow(window);
  const std::string bytes = Pattern(window + 4 * kBlockSize + 99, 16);
  RawPeer peer;
  auto sender = StartSendToPeer("stall.bin", bytes, peer);
  ASSERT_TRUE(peer.SendAck(kBlockSize));
  ASSERT_TRUE(peer.ReceiveBytes(window) == bytes.substr(kBlockSize, window));
  // The progress follows what the receiver has acknowledged, not what was sent.
  EXPECT_TRUE(PollUntil([&] { return sender->Told().LastProgress() == ProgressPercent(kBlockSize, bytes.size()); }));
  ExpectTheWatchdogToEndTheStall(*sender);
  EXPECT_EQ(peer.ReceiveBytes(bytes.size()), "");  // nothing beyond the window was sent
}

// The normal window, then a single block, where each block has to wait for the one before, and a
// size in between.
INSTANTIATE_TEST_SUITE_P(Windows, SenderWindow, testing::Values(kSendWindow, kBlockSize, 5 * kBlockSize),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                           // Built from letters and digits because gtest accepts no spaces or
                           // punctuation in the name of a parameter.
                           return "Of" + std::to_string(info.param) + "Bytes";
                         });

TEST_F(DccEngine, TheFirstAcknowledgementOfALargerCountMovesTheSendThere) {
  const std::string bytes = Pattern(kSendWindow + 7 * kBlockSize + 5, 17);
  // Deliberately not on a block boundary, so a send that rounded the position to a block would
  // deliver different bytes.
  const std::uint32_t resumeAt = 3 * kBlockSize + 123;
  RawPeer peer;
  auto sender = StartSendToPeer("jump.bin", bytes, peer);
  ASSERT_TRUE(peer.SendAck(resumeAt));
  std::string got;
  while (got.size() < bytes.size() - resumeAt) {
    const std::string part = peer.ReceiveSome(64 * 1024);
    ASSERT_FALSE(part.empty());
    got += part;
    // Acknowledgements count from the start of the file, not from the jump, so the skipped part is
    // added to what was received.
    ASSERT_TRUE(peer.SendAck(static_cast<std::uint32_t>(resumeAt + got.size())));
  }
  EXPECT_TRUE(got == bytes.substr(resumeAt)) << "the bytes after the resume position differ";
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_EQ(s_bFirstAck, 0);
}

TEST_F(DccEngine, AReceiverThatAcknowledgesEveryFewBytesStillGetsTheWholeFile) {
  const std::string bytes = Pattern(4 * 8192 + 321, 9);
  Offer offer;
  auto sender = StartSend(Source("often.bin", bytes), &offer);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  std::string got;
  // Each read brings at most 1000 bytes, so the first count is smaller than the block already
  // sent. The sender must take it as progress within that block and not as a position to move to.
  while (got.size() < bytes.size()) {
    std::string part = peer.ReceiveSome(1000);
    ASSERT_FALSE(part.empty());
    got += part;
    ASSERT_TRUE(peer.SendAck(static_cast<std::uint32_t>(got.size())));
  }
  EXPECT_EQ(got, bytes);
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
  EXPECT_TRUE(peer.AtEnd());  // the sender closes at its end
}

TEST_F(DccEngine, APeerThatNeverConnectsEndsAfterSixtyTicks) {
  auto sender = StartSend(Source("lonely.bin", Pattern(100, 11)), nullptr);
  ASSERT_TRUE(sender->WaitForHostLines(2));
  for (int i = 0; i < kNoResponseLimit - 1; ++i) ASSERT_TRUE(sender->Tick());
  EXPECT_TRUE(sender->Boxes().empty());
  ASSERT_TRUE(sender->Tick());
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, kNoAnswerBox);
  EXPECT_EQ(sender->Boxes()[0].kind, TransferBox::Error);
  EXPECT_FALSE(sender->Tick());  // the watchdog is stopped
  EXPECT_EQ(sender->Boxes().size(), 1u);
  EXPECT_EQ(sender->State(), StateFailed);  // no longer "waiting for an answer"
}

TEST_F(DccEngine, AStallCountsFromTheLastCompletedReadAndTheWatchdogWakesTheWorker) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("stall.bin", peer.Port(), 50000);
  ASSERT_TRUE(peer.Accept());
  std::uint32_t ack = 0;
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(receiver->Tick());
  ASSERT_TRUE(peer.SendBytes(Pattern(1000, 14)));
  ASSERT_TRUE(peer.ReceiveAck(ack));
  ASSERT_EQ(ack, 1000u);
  // The status is the step's last act: the worker is back at its read, where
  // the watchdog's wake finds it (on a busy machine the ticks could outrun it).
  ASSERT_TRUE(PollUntil([&] { return receiver->State() == StateTransferring; }));
  ExpectTheWatchdogToEndTheStall(*receiver);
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

TEST_P(SendStartRefusal, ShowsItsBoxAndOffersNothing) {
  const std::string path = scratch_.Join("refused.bin");
  tarvo_test::WriteFile(path, "");
  std::filesystem::resize_file(tarvo_test::ToNative(path), GetParam().size);  // sparse: no disk taken
  auto sender = StartSend(path, nullptr);
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_EQ(sender->Boxes()[0].text, GetParam().text);
  EXPECT_EQ(sender->Boxes()[0].kind, TransferBox::Error);
  EXPECT_TRUE(sender->Told().HostLines().empty());
  EXPECT_FALSE(sender->Told().WatchdogRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, SendStartRefusal,
                         testing::Values(SendRefusal{"empty", 0, "보내려는 파일을 열수가 없습니다."}));

TEST_F(DccEngine, AFileThatCannotBeReadStopsTheSend) {
  const std::string bytes = Pattern(3 * 8192, 12);
  Offer offer;
  auto sender = StartSend(Source("unreadable.bin", bytes), &offer);
  platform::FailFileCallsAfter(platform::FileCall::Read, 1);  // the first block reads, the second fails
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(offer.port));
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(0, 8192));
  ASSERT_TRUE(peer.SendAck(8192));
  ASSERT_TRUE(sender->WaitForBoxes(1));
  EXPECT_TRUE(SaysWithCause(sender->Boxes()[0].text,
                            "자료를 하드 디스크에서 읽는 도중에 문제가 발생하였습니다.\r\n하드 디스크 검사를 하신 후 다시 전송하시기 바랍니다.",
                            ""));
  EXPECT_TRUE(peer.AtEnd());
}

// The real fault: the temporary folder on a 1 MiB tmpfs, an offer of 1.5 MB.
TEST_F(DccEngine, ADiskThatFillsUpStopsTheReceiveAndMovesNothing) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  const std::string bytes = Pattern(1500000, 15);
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = TransferRun::Receive("RECV big.bin @alice 2130706433 " + std::to_string(peer.Port()) + " " +
                                       std::to_string(bytes.size()) + " " + save_ + " " + volume + " 1 1");
  ASSERT_TRUE(peer.Accept());
  peer.SendBytes(bytes);  // the receiver stops part-way: the send may break off
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_TRUE(SaysWithCause(receiver->Boxes()[0].text,
                            "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.",
                            "disk full"));
  EXPECT_FALSE(Saved("big.bin")) << "a partly received file never reaches the save folder";
  receiver->WaitForWorkers();
  EXPECT_EQ(receiver->State(), StateFailed);
  EXPECT_EQ(receiver->Boxes().size(), 1u);
  const std::string kept = tarvo_test::ReadFile(volume + "\\big.bin").value_or("");
  EXPECT_LT(kept.size(), bytes.size());
  EXPECT_TRUE(kept == bytes.substr(0, kept.size())) << "what was written is the start of the file";
}

TEST_F(DccEngine, ATemporaryFileThatCannotBeMadeStopsTheReceive) {
  auto receiver = TransferRun::Receive("RECV x.bin alice 2130706433 1 10 " + save_ + " " +
                                       scratch_.Join("missing-folder") + " 5 1");
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_TRUE(SaysWithCause(receiver->Boxes()[0].text, "받으려는 파일을 만들수가 없습니다.", "not found"));
}

TEST_F(DccEngine, AnOfferNobodyListensOnFailsToOpen) {
  std::uint32_t port = 0;
  {
    RawPeer gone;  // a port that was free a moment ago
    ASSERT_TRUE(gone.Listen());
    port = gone.Port();
  }
  auto receiver = StartReceive("nobody.bin", port, 100);
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text, "네트웍 오픈 에러");
  receiver->WaitForWorkers();
  EXPECT_EQ(receiver->State(), StateFailed);
  EXPECT_EQ(receiver->Boxes().size(), 1u);
  EXPECT_FALSE(receiver->Told().WatchdogRunning());
}

TEST_F(DccEngine, AReceiveBesideAFileGoesToTheFirstFreeName) {
  const std::string bytes = Pattern(3000, 16);
  tarvo_test::WriteFile(temp_ + "\\notes.txt", "other notes");
  tarvo_test::WriteFile(temp_ + "\\notes (1).txt", "taken too");
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("notes.txt", peer.Port(), bytes.size());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(bytes));
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_EQ(receiver->State(), StateDone);
  EXPECT_EQ(Saved("notes.txt"), bytes);
  EXPECT_EQ(Temporary("notes.txt"), "other notes");
  EXPECT_EQ(Temporary("notes (1).txt"), "taken too");
  EXPECT_FALSE(Temporary("notes (2).txt").has_value());
}

}  // namespace
