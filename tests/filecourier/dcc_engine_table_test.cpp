// The DCC engine's table on both socket halves (natively, and on Winsock under
// Wine): every kind of sender against every file the temporary folder may
// hold, a reset, an early close, a full disk and a file that cannot be made
// through the fault seam, a refused connection, and a send facing a receiver
// that acknowledges well or badly. Real loopback TCP. Natively the engine runs
// alone, told to a recording observer; under Wine the dialog runs it, and its
// boxes are read and closed as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "filecourier/cause_line.h"
#include "filecourier/chat_host.h"
#include "filecourier/continuing_sender.h"
#include "filecourier/dcc_engine.h"
#include "filecourier/dialog_run.h"
#include "filecourier/transfer_run.h"
#include "filecourier/found_files.h"
#include "filecourier/loopback_offer.h"
#include "filecourier/raw_peer.h"
#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "support/scratch.h"

namespace {

using namespace tarvo_test;

const char kDisconnectedBox[] = "상대방과의 연결이 끊겼습니다.";
const char kSendDoneBox[] = "파일 전송이 완료되었습니다.";
const char kOtherFileBox[] =
    "임시 폴더에 같은 이름의 다른 파일이 있습니다.\r\n그 파일을 옮기신 후 다시 받으시기 바랍니다.";

#ifdef _WIN32
using TableRun = DialogRun;
const char kErrorCaption[] = "Kelvora File Send";
bool IsErrorBox(const ShownBox& box) {
  return box.kind == platform::MessageBoxKind::Error && box.caption == kErrorCaption;
}
bool IsCompletionBox(const ShownBox& box) { return box.kind == platform::MessageBoxKind::Plain; }
#else
using TableRun = TransferRun;
bool IsErrorBox(const ToldBox& box) { return box.kind == TransferBox::Error; }
bool IsCompletionBox(const ToldBox& box) { return box.kind == TransferBox::Completion; }
#endif

int State(TableRun& run) { return run.Transfer().m_nState.load(); }

class EngineTable : public testing::Test {
 protected:
  void SetUp() override {
    OfferLoopbackAddress();
    s_bFirstAck = 1;
    ResetRateRecords();
    platform::ResetFileFaults();
    save_ = scratch_.Join("save");
    temp_ = scratch_.Join("temp");
    WriteFile(save_ + "\\.keep", "");
    WriteFile(temp_ + "\\.keep", "");
  }
  void TearDown() override { platform::ResetFileFaults(); }

  // Started at once, or (autoStart false) left to the receive button.
  std::unique_ptr<TableRun> StartReceive(const std::string& name, std::uint32_t port, std::uint64_t size,
                                    bool autoStart = true) {
    return StartReceiveLine("RECV " + name + " @alice 2130706433 " + std::to_string(port) + " " +
                            std::to_string(size) + " " + save_ + " " + temp_ + " " + HostNumber() +
                            (autoStart ? " 1" : ""));
  }

  // A send of the file to "bob"; the offer's port comes from the host's lines (0: none).
  std::unique_ptr<TableRun> StartSend(const std::string& path, std::uint32_t& port) {
    port = 0;
    std::smatch m;
    const std::regex form("^PRIVMSG bob :\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01\r\n$");
#ifdef _WIN32
    const std::size_t before = host_.Lines().size();
    auto sender = StartSendRun(path, "SEND @bob " + HostNumber());
    if (!host_.WaitForLines(before + 2)) return sender;
    const std::string offer = host_.Lines()[before + 1];
#else
    auto sender = TransferRun::Send(path);
    if (!sender->WaitForHostLines(2)) return sender;
    const std::string offer = sender->Told().HostLines()[1];
#endif
    if (std::regex_match(offer, m, form)) port = static_cast<std::uint32_t>(std::stoul(m[3]));
    return sender;
  }

#ifdef _WIN32
  std::string HostNumber() const { return std::to_string(host_.Number()); }
  static std::unique_ptr<TableRun> StartReceiveLine(const std::string& line) { return std::make_unique<DialogRun>(line); }
#else
  static std::string HostNumber() { return "1"; }  // the observer takes the host's lines
  static std::unique_ptr<TableRun> StartReceiveLine(const std::string& line) { return TransferRun::Receive(line); }
#endif

  std::optional<std::string> Saved(const std::string& name) { return ReadFile(save_ + "\\" + name); }
  std::optional<std::string> Temporary(const std::string& name) { return ReadFile(temp_ + "\\" + name); }

  ScratchFolder scratch_;
#ifdef _WIN32
  ChatHost host_;
#endif
  std::string save_, temp_;
};

// --- resume: every kind of sender, every file the temporary folder may hold ---

enum class Sender {
  FileCourier,  // a copy of this program: jumps to the first acknowledgement
  Streaming,    // sends everything, whatever is acknowledged
  LockStep1024, // sends a block and waits until it is acknowledged
  LockStep8192,
  Checking1024,  // lock-step 1024, and stops at an acknowledgement beyond what it sent
};

const char* SenderName(Sender s) {
  switch (s) {
    case Sender::FileCourier: return "FileCourier";
    case Sender::Streaming: return "streaming";
    case Sender::LockStep1024: return "lock-step 1024";
    case Sender::LockStep8192: return "lock-step 8192";
    case Sender::Checking1024: return "checking 1024";
  }
  return "";
}

constexpr std::size_t kResumeSize = 6 * 8192 + 777;

using ResumeParam = std::tuple<Sender, FoundCase>;

class Resume : public EngineTable, public testing::WithParamInterface<ResumeParam> {};

TEST_P(Resume, EndsAsTheComparedBytesShowAndLeavesOtherFilesAlone) {
  const Sender sender = std::get<0>(GetParam());
  const FoundCase& c = std::get<1>(GetParam());
  const std::string bytes = SourceFor(c.found, Pattern(kResumeSize, 1));
  const std::optional<std::string> found = FoundFile(c.found, bytes);
  if (found) WriteFile(temp_ + "\\data.bin", *found);
  const Outcome outcome = ExpectedOutcome(c.found, sender == Sender::FileCourier);

  std::unique_ptr<TableRun> copy;
  std::unique_ptr<ContinuingSender> other;
  std::uint32_t port = 0;
  if (sender == Sender::FileCourier) {
    const std::string path = scratch_.Join("data.bin");
    WriteFile(path, bytes);
    copy = StartSend(path, port);
  } else {
    const std::size_t block = sender == Sender::Streaming                                       ? 0
                              : sender == Sender::LockStep1024 || sender == Sender::Checking1024 ? 1024
                                                                                                 : 8192;
    other = std::make_unique<ContinuingSender>(bytes, block, sender == Sender::Checking1024);
    port = other->Port();
  }
  auto receiver = StartReceive("data.bin", port, bytes.size());
  // Between two copies the bytes already there are skipped: past the first
  // block only one block of them comes again.
  const std::uint64_t jumpedStream = found ? 8192 + 8192 + (bytes.size() - found->size()) : 0;
  if (outcome == Outcome::OtherFile) {
    // The copy has sent all it will send; what came fits no reading that
    // gives this file, and the stalled receive says to move the file found.
    ASSERT_TRUE(PollUntil([&] { return receiver->Transfer().m_resume.streamed.load() == jumpedStream; }));
    ASSERT_TRUE(PollUntil([&] {
      receiver->Tick();
      return !receiver->Boxes().empty();
    }));
    EXPECT_EQ(receiver->Boxes()[0].text, kOtherFileBox);
    EXPECT_FALSE(Saved("data.bin").has_value());
    EXPECT_TRUE(copy->WaitForStop());  // the receive's end ends the copy's send too
    ASSERT_TRUE(receiver->WaitForStop());
    receiver->Transfer().m_hFile.Close();  // as the process's end would: it holds its file unshared
    EXPECT_EQ(Temporary("data.bin"), found);
    return;
  }
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty()) << receiver->Boxes()[0].text;
  if (outcome == Outcome::FoundAndRest) {
    // The bytes a jump never compares: the file's own are kept (docs/filecourier.md).
    EXPECT_EQ(Saved("data.bin"), *found + bytes.substr(found->size()));
    EXPECT_NE(Saved("data.bin"), bytes);
  } else {
    EXPECT_EQ(Saved("data.bin"), bytes);
  }
  // Repeated content fits both readings to the end: only the copy's timing
  // chose the jump, and the file found stays as it was beside the result.
  const bool keptFound =
      sender == Sender::FileCourier && (c.found == Found::ZerosPartial || c.found == Found::HeaderZeros);
  EXPECT_EQ(State(*receiver), keptFound         ? StateDoneKeptFound
                              : IsWhole(c.found) ? StateAlreadyReceived
                                                 : StateDone);
  // A file that was not this one's partial copy is still there as it was,
  // and nothing else is left beside it.
  const bool consumed = (IsPartOfSource(c.found) || outcome == Outcome::FoundAndRest) && !keptFound;
  EXPECT_EQ(Temporary("data.bin"), consumed ? std::nullopt : found);
  // Looked at without opening it: a reader's handle would keep the receive
  // from removing the file.
  EXPECT_FALSE(Exists(temp_ + "\\data (1).bin"));
  if (copy) {
    ASSERT_TRUE(copy->WaitForBoxes(1));
    EXPECT_EQ(copy->Boxes()[0].text, kSendDoneBox);
    const std::uint64_t streamed = receiver->Transfer().m_resume.streamed.load();
    EXPECT_EQ(streamed, InvitesJump(c.found) ? jumpedStream : bytes.size());
  } else {
    EXPECT_TRUE(other->Completed());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Resume,
    testing::Combine(testing::Values(Sender::FileCourier, Sender::Streaming, Sender::LockStep1024,
                                     Sender::LockStep8192, Sender::Checking1024),
                     testing::ValuesIn(kFoundCases)),
    [](const testing::TestParamInfo<ResumeParam>& info) {
      return TestName(std::string(SenderName(std::get<0>(info.param))) + " " + std::get<1>(info.param).what);
    });

// A sender that goes on from 0 in lock-step blocks of 8192, pauses where a
// jumped stream would be whole and closes once the whole size is
// acknowledged: over repeated content only its timing reads as a jump. The
// result cannot be told from a copy's, so the file found stays as it was, the
// status says so, and once the user has moved the saved file away a receive
// from a sender that does not jump resumes from it to the right file.
TEST_F(EngineTable, AJumpOnlyTheTimingShowedKeepsTheFileFound) {
  constexpr std::size_t kSize = 200000, kFound = 100000;
  std::string bytes = Pattern(8192, 8) + std::string(120000 - 8192, '\0') + Pattern(kSize - 120000, 9);
  const std::string found = bytes.substr(0, kFound);
  WriteFile(temp_ + "\\data.bin", found);
  const std::size_t jumpedEnd = 8192 + (kSize - (kFound - 8192));  // where a copy's stream would end
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  std::thread pausing([&] {
    if (!peer.Accept()) return;
    std::uint32_t ack = 0;
    for (std::size_t pos = 0; pos < jumpedEnd;) {
      const std::size_t n = std::min<std::size_t>(8192, jumpedEnd - pos);
      if (!peer.SendBytes(bytes.substr(pos, n))) return;
      pos += n;
      do {
        if (!peer.ReceiveAck(ack)) return;
      } while (ack < pos);
    }
    while (ack != kSize)
      if (!peer.ReceiveAck(ack)) return;
    peer.Wake();  // closes at the whole size, as some clients do
  });
  auto receiver = StartReceive("data.bin", peer.Port(), kSize);
  ASSERT_TRUE(receiver->WaitForStop());
  pausing.join();
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(State(*receiver), StateDoneKeptFound);
  EXPECT_NE(Saved("data.bin"), bytes);  // the jumped reading, which no byte could disprove
  receiver->WaitForWorkers();
  EXPECT_EQ(Temporary("data.bin"), found);
  EXPECT_FALSE(Exists(temp_ + "\\data (1).bin"));
  EXPECT_FALSE(Exists(temp_ + "\\data (2).bin"));
  peer.Close();

  ASSERT_EQ(platform::RemoveFile(save_ + "\\data.bin"), platform::RemoveResult::Removed);
  ContinuingSender sender(bytes, 1024);
  auto again = StartReceive("data.bin", sender.Port(), kSize);
  ASSERT_TRUE(again->WaitForStop());
  EXPECT_TRUE(again->Boxes().empty());
  EXPECT_EQ(Saved("data.bin"), bytes);
  EXPECT_FALSE(Exists(temp_ + "\\data.bin"));
  EXPECT_TRUE(sender.Completed());
}

// --- what killed and broken receives leave beside the name ---

// A side file or partial that a killed receive left beside the name holds the
// offer's first bytes; once a receive of the name is saved whole it goes. A
// file beside the name with other bytes stays.
TEST_F(EngineTable, ALeftoverCopyBesideTheNameGoesOnceTheNameIsSaved) {
  const std::string bytes = Pattern(kResumeSize, 1);
  WriteFile(temp_ + "\\data (1).bin", bytes.substr(0, 3 * 8192 + 5));  // as a kill -9 leaves a side file
  WriteFile(temp_ + "\\data (2).bin", "");
  WriteFile(temp_ + "\\data (4).bin", Pattern(9000, 3));  // not this offer's
  ContinuingSender sender(bytes, 0);
  auto receiver = StartReceive("data.bin", sender.Port(), bytes.size());
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(State(*receiver), StateDone);
  EXPECT_EQ(Saved("data.bin"), bytes);
  EXPECT_FALSE(Exists(temp_ + "\\data (1).bin"));
  EXPECT_FALSE(Exists(temp_ + "\\data (2).bin"));
  EXPECT_EQ(Temporary("data (4).bin"), Pattern(9000, 3));
  EXPECT_TRUE(sender.Completed());
}

// Beside a longer file of the name (not this offer), a receive that breaks
// off leaves its partial; the next receive goes on with that partial instead
// of starting one more beside it.
TEST_F(EngineTable, ABrokenReceiveBesideAForeignFileIsGoneOnWithNextTime) {
  const std::string bytes = Pattern(kResumeSize, 1);
  const std::string foreign = Pattern(kResumeSize + 100, 4);
  WriteFile(temp_ + "\\data.bin", foreign);
  {
    RawPeer peer;
    ASSERT_TRUE(peer.Listen());
    auto receiver = StartReceive("data.bin", peer.Port(), bytes.size());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.SendBytes(bytes.substr(0, 2 * 8192 + 10)));
    ASSERT_TRUE(PollUntil([&] { return receiver->Transfer().m_resume.streamed.load() == 2 * 8192 + 10; }));
    peer.Close();
    ASSERT_TRUE(receiver->WaitForBoxes(1));
    EXPECT_EQ(receiver->Boxes()[0].text, kDisconnectedBox);
    ASSERT_TRUE(receiver->WaitForStop());
    receiver->WaitForWorkers();
    receiver->Transfer().m_hFile.Close();  // as the process's end would
  }
  EXPECT_EQ(Temporary("data (1).bin"), bytes.substr(0, 2 * 8192 + 10));
  ContinuingSender sender(bytes, 1024);
  auto receiver = StartReceive("data.bin", sender.Port(), bytes.size());
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty());
  EXPECT_EQ(Saved("data.bin"), bytes);
  EXPECT_EQ(Temporary("data.bin"), foreign);
  EXPECT_FALSE(Exists(temp_ + "\\data (1).bin"));
  EXPECT_FALSE(Exists(temp_ + "\\data (2).bin"));
  EXPECT_TRUE(sender.Completed());
}

// A file that shares the first block with the offer but not what follows:
// a sender that goes on is received beside it; one that jumped cannot give the
// bytes between, and the receive ends at the watchdog without saving anything,
// with a box that says to move the file away.
TEST_F(EngineTable, AFileSharingOnlyTheFirstBlockIsNeverCompletedWrongly) {
  const std::string bytes = Pattern(kResumeSize, 1);
  const std::string found = bytes.substr(0, 8192) + Pattern(3 * 8192, 5);
  for (Sender sender : {Sender::Streaming, Sender::FileCourier}) {
    SCOPED_TRACE(SenderName(sender));
    WriteFile(temp_ + "\\data.bin", found);
    std::unique_ptr<TableRun> copy;
    std::unique_ptr<ContinuingSender> other;
    std::uint32_t port;
    if (sender == Sender::FileCourier) {
      const std::string path = scratch_.Join("data.bin");
      WriteFile(path, bytes);
      s_bFirstAck = 1;
      copy = StartSend(path, port);
    } else {
      other = std::make_unique<ContinuingSender>(bytes, 0);
      port = other->Port();
    }
    auto receiver = StartReceive("data.bin", port, bytes.size());
    if (other) {
      ASSERT_TRUE(receiver->WaitForStop());
      EXPECT_EQ(Saved("data.bin"), bytes);
      RemoveTree(save_ + "\\data.bin");
    } else {
      // The copy sent all it will send; the receive waits for the rest.
      ASSERT_TRUE(PollUntil([&] {
        return receiver->Transfer().m_resume.streamed.load() == 8192 + 8192 + (bytes.size() - found.size());
      }));
      ASSERT_TRUE(PollUntil([&] {
        receiver->Tick();
        return !receiver->Boxes().empty();
      }));
      EXPECT_EQ(receiver->Boxes()[0].text, kOtherFileBox);
      EXPECT_FALSE(Saved("data.bin").has_value());
      // The receive's end ends the copy's send too; its worker is done before
      // the next case resets what the engine shares.
      EXPECT_TRUE(copy->WaitForStop());
    }
    receiver->Transfer().m_hFile.Close();  // as the process's end would: it holds its file unshared
    EXPECT_EQ(Temporary("data.bin"), found);
  }
}

// --- files past 2^32, as sparse files ---

// A sparse file of the length with `data` at the offset; the rest are holes.
void WriteSparse(const std::string& path, std::uint64_t length, std::uint64_t at, const std::string& data) {
  WriteFile(path, "");
  {
    std::fstream file(ToNative(path), std::ios::in | std::ios::out | std::ios::binary);
    if (at < length) {
      file.seekp(static_cast<std::streamoff>(at));
      file.write(data.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(data.size(), length - at)));
    }
  }
  std::filesystem::resize_file(ToNative(path), length);
}

std::string ReadRange(const std::string& path, std::uint64_t at, std::size_t count) {
  std::ifstream in(ToNative(path), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  std::string bytes(count, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
constexpr std::uint64_t kBigSize = k4GiB + 3 * 8192 + 777;
constexpr std::uint64_t kTailAt = kBigSize - 70000;  // compared in the file saved

struct BigCase {
  const char* what;
  std::uint64_t found;
  bool zeros;  // the found part is all holes: both readings hold past the overlap
};

void PrintTo(const BigCase& c, std::ostream* os) { *os << c.what; }

class BigResume : public EngineTable, public testing::WithParamInterface<BigCase> {
 protected:
  // The offer: holes, then bytes from 2^32 - 65536 (or, for the zeros, only in
  // its last 8000 bytes); the found file is its first bytes.
  void SetUp() override {
    EngineTable::SetUp();
    const BigCase& c = GetParam();
    const std::uint64_t dataAt = c.zeros ? kBigSize - 8000 : k4GiB - 65536;
    data_ = Pattern(static_cast<std::size_t>(kBigSize - dataAt), 11);
    source_ = scratch_.Join("big.bin");
    WriteSparse(source_, kBigSize, dataAt, data_);
    WriteSparse(temp_ + "\\big.bin", c.found, dataAt, data_);
    foundTail_ = ReadRange(temp_ + "\\big.bin", c.found - 70000, 70000);
  }
  void ExpectFoundAsItWas() {
    const std::string path = temp_ + "\\big.bin";
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(std::filesystem::file_size(ToNative(path)), GetParam().found);
    EXPECT_TRUE(ReadRange(path, GetParam().found - 70000, 70000) == foundTail_);
  }
  std::string data_, source_, foundTail_;
};

// A copy of this program resumes by the jump: one block of the file comes
// again, and the acknowledgements past 2^32 wrap as the copy reads them.
TEST_P(BigResume, FromACopyByTheJump) {
  std::uint32_t port = 0;
  auto copy = StartSend(source_, port);
  ASSERT_NE(port, 0u);
  auto receiver = StartReceive("big.bin", port, kBigSize);
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty()) << receiver->Boxes()[0].text;
  EXPECT_EQ(State(*receiver), StateDone);
  const std::uint64_t invitation = std::min<std::uint64_t>(GetParam().found - 8192, 0xFFFFFFFF);
  EXPECT_EQ(receiver->Transfer().m_resume.streamed.load(), 8192 + (kBigSize - invitation));
  ASSERT_TRUE(copy->WaitForBoxes(1));
  EXPECT_EQ(copy->Boxes()[0].text, kSendDoneBox);
  const std::string saved = save_ + "\\big.bin";
  ASSERT_TRUE(Exists(saved));
  EXPECT_EQ(std::filesystem::file_size(ToNative(saved)), kBigSize);
  EXPECT_TRUE(ReadRange(saved, kTailAt, 70000) == ReadRange(source_, kTailAt, 70000));
  EXPECT_FALSE(Exists(temp_ + "\\big.bin"));
}

// A sender that goes on and waits for each acknowledgement: none is below what
// it has sent, read as the low 32 bits it compares, however long the file found.
TEST_P(BigResume, NoAcknowledgementIsBelowWhatASenderThatWentOnSent) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = StartReceive("big.bin", peer.Port(), kBigSize);
  ASSERT_TRUE(peer.Accept());
  const std::string start(4 * 8192, '\0');  // the offer's first bytes are holes
  std::uint64_t sent = 0;
  for (int block = 0; block < 4; ++block) {
    ASSERT_TRUE(peer.SendBytes(start.substr(sent, 8192)));
    sent += 8192;
    std::uint32_t ack = 0;
    do {
      ASSERT_TRUE(peer.ReceiveAck(ack));
      EXPECT_GE(ack, sent) << "after block " << block;
    } while (receiver->Transfer().m_resume.streamed.load() < sent || !peer.NothingPending());
  }
  peer.Close();
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text, kDisconnectedBox);
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_FALSE(Exists(save_ + "\\big.bin"));
  receiver->Transfer().m_hFile.Close();  // as the process's end would
  ExpectFoundAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Cases, BigResume,
                         testing::Values(BigCase{"2^32 + 8191", k4GiB + 8191, false},
                                         BigCase{"2^32 + 8192", k4GiB + 8192, false},
                                         BigCase{"2^32 + 8193", k4GiB + 8193, false},
                                         BigCase{"zeros of 2^32 + 8191", k4GiB + 8191, true},
                                         BigCase{"zeros of 2^32 + 8192", k4GiB + 8192, true},
                                         BigCase{"zeros of 2^32 + 8193", k4GiB + 8193, true}),
                         [](const testing::TestParamInfo<BigCase>& info) { return TestName(info.param.what); });

// --- free names ---

// Twenty receives of one name at once, beside a file of that name: each takes
// a name of its own, and each ends with the source in its own save folder.
TEST_F(EngineTable, ParallelReceivesBesideOneFileEachTakeAFreeName) {
  constexpr int kReceives = 20;
  const std::string bytes = Pattern(3 * 8192 + 100, 21);
  const std::string foreign = Pattern(5000, 22);
  WriteFile(temp_ + "\\same.bin", foreign);
  std::vector<std::unique_ptr<ContinuingSender>> senders;
  std::vector<std::unique_ptr<TableRun>> receivers;
  for (int i = 0; i < kReceives; ++i) senders.push_back(std::make_unique<ContinuingSender>(bytes, 0));
  for (int i = 0; i < kReceives; ++i) {
    const std::string save = scratch_.Join("save" + std::to_string(i));
    WriteFile(save + "\\.keep", "");
    receivers.push_back(StartReceiveLine("RECV same.bin @alice 2130706433 " + std::to_string(senders[i]->Port()) +
                                         " " + std::to_string(bytes.size()) + " " + save + " " + temp_ + " " +
                                         HostNumber() + " 1"));
  }
  for (int i = 0; i < kReceives; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(receivers[i]->WaitForStop());
    EXPECT_TRUE(receivers[i]->Boxes().empty()) << receivers[i]->Boxes()[0].text;
    EXPECT_EQ(ReadFile(scratch_.Join("save" + std::to_string(i) + "\\same.bin")), bytes);
  }
  for (auto& r : receivers) r->Transfer().m_hFile.Close();
  EXPECT_EQ(Temporary("same.bin"), foreign);
  for (int n = 1; n <= kReceives; ++n) EXPECT_FALSE(Temporary("same (" + std::to_string(n) + ").bin").has_value());
}

// The longest name that fits, beside a file of that name: the free name
// beside it is shortened to fit, and the receive is saved under the offer's.
TEST_F(EngineTable, AFreeNameTooLongForThePathShortensTheStem) {
  const std::size_t room = 259 - (temp_.size() + 1);
  const std::string name = std::string(room - 4, 'n') + ".bin";
  const std::string bytes = Pattern(20000, 23);
  WriteFile(temp_ + "\\" + name, "another file");
  ContinuingSender sender(bytes, 0);
  auto receiver = StartReceive(name, sender.Port(), bytes.size());
  ASSERT_TRUE(receiver->WaitForStop());
  EXPECT_TRUE(receiver->Boxes().empty()) << receiver->Boxes()[0].text;
  EXPECT_EQ(Saved(name), bytes);
  receiver->Transfer().m_hFile.Close();
  EXPECT_EQ(Temporary(name), "another file");
}

// --- a send lets go of its file however it ends ---

TEST_F(EngineTable, AnEndedSendLetsGoOfItsFile) {
  for (bool badAck : {false, true}) {
    SCOPED_TRACE(badAck ? "a bad acknowledgement" : "a disconnection");
    const std::string path = scratch_.Join(badAck ? "acked.bin" : "cut.bin");
    WriteFile(path, Pattern(5 * 8192, 24));
    std::uint32_t port = 0;
    s_bFirstAck = 1;
    auto sender = StartSend(path, port);
    ASSERT_NE(port, 0u);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_EQ(peer.ReceiveBytes(8192).size(), 8192u);
    if (badAck) {
      ASSERT_TRUE(peer.SendAck(8192));
      ASSERT_TRUE(peer.SendAck(4000));  // backwards
    } else {
      peer.Close();
    }
    ASSERT_TRUE(sender->WaitForBoxes(1));
    EXPECT_EQ(sender->Boxes()[0].text, kDisconnectedBox);
    // Another program may now take the file for itself.
    EXPECT_TRUE(PollUntil([&] {
      return platform::File::OpenWriteExisting(path, platform::File::Share::None).IsOpen();
    }));
    EXPECT_TRUE(sender->WaitForStop());
  }
}

// --- a peer that breaks the stream ---

TEST_F(EngineTable, AResetAndAnEarlyCloseEachReportOneDisconnection) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "early close");
    const std::string name = reset ? "reset.bin" : "closed.bin";
    RawPeer peer;
    ASSERT_TRUE(peer.Listen());
    auto receiver = StartReceive(name, peer.Port(), 50000);
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.SendBytes(Pattern(3000, 7)));
    std::uint32_t ack = 0;
    while (ack < 3000) ASSERT_TRUE(peer.ReceiveAck(ack));
    if (reset) peer.Reset(); else peer.Close();
    ASSERT_TRUE(receiver->WaitForBoxes(1));
    ASSERT_TRUE(receiver->WaitForStop());
    EXPECT_EQ(State(*receiver), StateDisconnected);
    EXPECT_EQ(receiver->Boxes()[0].text, kDisconnectedBox);
    EXPECT_TRUE(IsErrorBox(receiver->Boxes()[0]));
    receiver->Transfer().m_hFile.Close();  // as the process's end would: it holds the file unshared
    EXPECT_EQ(Temporary(name), Pattern(3000, 7));  // kept for a later resume
  }
}

// --- failures at the start and on the disk ---

TEST_F(EngineTable, AFullDiskStopsTheReceive) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  platform::FailFileCallsAfter(platform::FileCall::Write, 0);
  auto receiver = StartReceive("full.bin", peer.Port(), 20000);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.SendBytes(Pattern(8192, 13)));
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_TRUE(SaysWithCause(receiver->Boxes()[0].text,
                            "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.",
                            "disk full"));
  EXPECT_TRUE(peer.AtEnd());
  EXPECT_FALSE(Saved("full.bin").has_value());
  receiver->WaitForWorkers();
  EXPECT_EQ(State(*receiver), StateFailed);  // not the waiting or receiving text
  EXPECT_EQ(receiver->Boxes().size(), 1u);
}

TEST_F(EngineTable, ATemporaryFileThatCannotBeMadeStopsTheReceive) {
  platform::FailFileCallsAfter(platform::FileCall::Open, 0);
  // The box comes from the button's handler on the dialog's thread, which a
  // box of the system holds until it is closed: the press comes from another
  // thread, so that this one is free to read it.
  auto receiver = StartReceive("x.bin", 1, 10, false);
#ifdef _WIN32
  std::thread press([&] {
    platform::SendWindowMessage(receiver->Window(), platform::kMsgCommand, kIdReceiveButton, 0);
  });
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  press.join();
#else
  receiver->Begin();
  ASSERT_TRUE(receiver->WaitForBoxes(1));
#endif
  EXPECT_TRUE(SaysWithCause(receiver->Boxes()[0].text, "받으려는 파일을 만들수가 없습니다.", ""));
  EXPECT_FALSE(Temporary("x.bin").has_value());
}

// The peer chooses the name: a file of that name in the temporary folder is
// not touched before the stream shows it to be this one's partial copy.
TEST_F(EngineTable, AFileOfTheOfferedNameSurvivesAFailedConnection) {
  const std::string notes = Pattern(5000, 15);
  WriteFile(temp_ + "\\notes.txt", notes);
  WriteFile(temp_ + "\\notes (1).txt", "taken too");
  std::uint32_t port = 0;
  {
    RawPeer gone;
    ASSERT_TRUE(gone.Listen());
    port = gone.Port();
  }
  auto receiver = StartReceive("notes.txt", port, 100);
  ASSERT_TRUE(receiver->WaitForBoxes(1));
  EXPECT_EQ(receiver->Boxes()[0].text, "네트웍 오픈 에러");
  receiver->WaitForWorkers();
  EXPECT_EQ(State(*receiver), StateFailed);
  EXPECT_EQ(receiver->Boxes().size(), 1u);
  // "notes (1).txt" was taken up as a partial beside the longer file; it is
  // read once the process would have let go of it.
  receiver->Transfer().m_hFile.Close();
  EXPECT_EQ(Temporary("notes.txt"), notes);
  EXPECT_EQ(Temporary("notes (1).txt"), "taken too");
  EXPECT_FALSE(Exists(temp_ + "\\notes (2).txt"));
}

// --- a send facing a receiver that acknowledges badly, or well ---

struct AckCase {
  const char* what;
  std::size_t size;
  std::uint32_t first, second;  // 0: none
  bool completes;
};

void PrintTo(const AckCase& c, std::ostream* os) { *os << c.what; }

class SendAcks : public EngineTable, public testing::WithParamInterface<AckCase> {};

// Bigger than the send window, so that an acknowledgement can name more than was sent.
constexpr std::size_t kBadAckFileSize = kSendWindow + 4 * 8192;

TEST_P(SendAcks, EndsAsTheAcknowledgementsSay) {
  const AckCase& c = GetParam();
  const std::string bytes = Pattern(c.size, 10);
  const std::string path = scratch_.Join("acks.bin");
  WriteFile(path, bytes);
  std::uint32_t port = 0;
  auto sender = StartSend(path, port);
  ASSERT_NE(port, 0u);
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(0, 8192));
  ASSERT_TRUE(peer.SendAck(c.first));
  if (c.second) {
    ASSERT_EQ(peer.ReceiveBytes(8192), bytes.substr(8192, 8192));
    ASSERT_TRUE(peer.SendAck(c.second));
  }
  ASSERT_TRUE(sender->WaitForBoxes(1));
  if (c.completes) {
    EXPECT_EQ(sender->Boxes()[0].text, kSendDoneBox);
    EXPECT_TRUE(IsCompletionBox(sender->Boxes()[0]));
    EXPECT_EQ(State(*sender), StateDone);
  } else {
    EXPECT_EQ(sender->Boxes()[0].text, kDisconnectedBox);
    EXPECT_EQ(State(*sender), StateDisconnected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendAcks,
    testing::Values(AckCase{"whole file", 2 * 8192, 8192, 2 * 8192, true},
                    AckCase{"beyond the size", kBadAckFileSize, kBadAckFileSize + 1, 0, false},
                    AckCase{"beyond what was sent", kBadAckFileSize, 8192, 8192 + kSendWindow + 1, false},
                    AckCase{"backwards", kBadAckFileSize, 8192, 4000, false}));

}  // namespace
