// The engine alone: a receive over real loopback TCP from a hand-driven peer,
// told to a recording observer in place of the dialog. What the engine tells,
// in which order, and that it needs no window to run.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "filecourier/dcc_engine.h"
#include "filecourier/raw_peer.h"
#include "filecourier/rate_stats.h"
#include "support/scratch.h"

namespace {

// Every report as one line ("state 1", "progress 57", "box error ...").
class RecordingObserver final : public TransferObserver {
 public:
  void Waiting() override { Add("waiting"); }
  void StateEntered(int state) override { Add("state " + std::to_string(state)); }
  void Progress(int percent) override { Add("progress " + std::to_string(percent)); }
  void Figures(const RateTexts&) override {}  // their pace is the rate records' (rate_test.cpp)
  void SizeKnown(std::uint64_t size) override { Add("size " + std::to_string(size)); }
  void Connecting() override { Add("connecting"); }
  void Ended(TransferEnd end) override { Add("end " + std::to_string(static_cast<int>(end))); }
  void Box(TransferBox kind, const std::string& text) override {
    Add(std::string(kind == TransferBox::Error ? "box error " : "box done ") + text);
  }
  void HostLine(const char* line) override { Add(std::string("host ") + line); }

  // Returns a copy taken under the lock, so the test can walk the list while a worker thread may
  // still be adding to it.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
  }
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// Byte i is (i * 131 + 7) % 251, so the bytes run 7, 138, 18 and so on. As 251 is prime, no value
// comes back within 251 bytes.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

struct ObservedCase {
  // Becomes part of the gtest test name, so it has to be unique and made of letters and digits.
  const char* name;
  // Less than the offer makes the test close the connection early; the full 100000 leaves the
  // ending to the engine.
  std::size_t sentBeforeClose;  // of the 100000 offered
  std::vector<std::string> tail;  // the last reports
};

class ObservedReceive : public testing::TestWithParam<ObservedCase> {};

TEST_P(ObservedReceive, TellsItsObserverAndNothingElse) {
  const ObservedCase& c = GetParam();
  const std::size_t offered = 100000;
  tarvo_test::ScratchFolder scratch;
  tarvo_test::WriteFile(scratch.Join("save\\.keep"), "");
  tarvo_test::WriteFile(scratch.Join("temp\\.keep"), "");
  ResetRateRecords();
  RecordingObserver observer;
  platform::NetSession net;
  ASSERT_TRUE(net.Start());
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());

  const auto made = std::make_unique<DccTransfer>();  // large buffers: on the heap
  DccTransfer& t = *made;
  // Set before StartTransfer, like the other fields here, because the workers it starts report
  // through this pointer. The observer is declared before the transfer and so is destroyed after
  // it.
  t.m_pObserver = &observer;
  t.m_nMode = ModeReceive;
  t.m_nFileSize = offered;
  t.m_dwAddress = 0x7F000001;
  t.m_dwPort = peer.Port();
  const std::string temp = scratch.Join("temp\\got.bin"), saved = scratch.Join("save\\got.bin");
  std::snprintf(t.m_szFilePath, sizeof t.m_szFilePath, "%s", temp.c_str());
  std::snprintf(t.m_szOfferedTempPath, sizeof t.m_szOfferedTempPath, "%s", temp.c_str());
  std::snprintf(t.m_szFinalPath, sizeof t.m_szFinalPath, "%s", saved.c_str());
  StartTransfer(t);
  ASSERT_TRUE(peer.Accept());
  const std::string bytes = Pattern(offered);
  ASSERT_TRUE(peer.SendBytes(bytes.substr(0, c.sentBeforeClose)));
  // Acknowledgements carry a running total, so the loop ends once the engine has counted
  // everything sent. In the short case the close therefore comes after 50000 acknowledged bytes,
  // not in the middle of them.
  std::uint32_t ack = 0;
  while (ack < c.sentBeforeClose) ASSERT_TRUE(peer.ReceiveAck(ack));
  if (c.sentBeforeClose < offered) peer.Close();
  while (t.m_nRunningWorkers.load() != 0 || !t.m_bStop) std::this_thread::yield();

  // Read only after the wait above has seen no running worker and the stop flag, as the last lines
  // are compared exactly.
  const std::vector<std::string> lines = observer.Lines();
  // Keeps the step back from the end inside the list, and the two opening reports apart from the
  // tail: with a tail of three, at least five lines.
  ASSERT_GE(lines.size(), 2 + c.tail.size());
  EXPECT_EQ(lines[0], "waiting");
  EXPECT_EQ(lines[1], "connecting");
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail);
  // The bar only goes forward.
  int last = -1;
  for (const std::string& line : lines) {
    // A prefix test: rfind from position 0 can match only at the start. The prefix is nine
    // characters long, so "progress 57" leaves "57".
    if (line.rfind("progress ", 0) != 0) continue;
    const int percent = std::stoi(line.substr(9));
    // Strictly greater, so a repeated percentage fails too; starting from -1 lets a first report
    // of 0 pass.
    EXPECT_GT(percent, last) << line;
    last = percent;
  }
  // A receive cut short must leave nothing under the final name.
  EXPECT_EQ(tarvo_test::ReadFile(saved).has_value(), c.sentBeforeClose == offered);
  t.m_hFile.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObservedReceive,
    testing::Values(
        ObservedCase{"Whole", 100000, {"progress 100", "state 3", "end 3"}},
        ObservedCase{"PeerCloses", 50000, {"end 0", "state 5", "box error 상대방과의 연결이 끊겼습니다."}}),
    [](const testing::TestParamInfo<ObservedCase>& info) { return info.param.name; });

}  // namespace
