// The watchdog on the system's timer, under Wine: nothing scripts its ticks.
#include <gtest/gtest.h>

#include <string>

#include "filecourier/chat_host.h"
#include "filecourier/dcc_engine.h"
#include "filecourier/dialog_run.h"
#include "filecourier/raw_peer.h"
#include "support/scratch.h"

namespace {

using namespace tarvo_test;

// The system's timer: sixty seconds without a read end the receive with one
// box; the worker, woken from its read, ends without another.
TEST(LiveWatchdog, EndsASilentPeer) {
  ScratchFolder scratch;
  ChatHost host;
  WriteFile(scratch.Join("save\\.keep"), "");
  WriteFile(scratch.Join("temp\\.keep"), "");
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  auto receiver = std::make_unique<DialogRun>("RECV silent.bin alice 2130706433 " + std::to_string(peer.Port()) +
                                              " 50000 " + scratch.Join("save") + " " + scratch.Join("temp") + " " +
                                              std::to_string(host.Number()) + " 1");
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(PollUntil([&] { return !receiver->Boxes().empty(); }) ||
              PollUntil([&] { return !receiver->Boxes().empty(); }));
  EXPECT_TRUE(peer.AtEnd());
  receiver->WaitForWorkers();
  ASSERT_EQ(receiver->Boxes().size(), 1u);
  EXPECT_EQ(receiver->Boxes()[0].text, "상대방의 응답이 없습니다.\r\n다시 시도해 보시기 바랍니다.");
  EXPECT_EQ(receiver->Status(), "파일 전송에 실패하였습니다.");
}

}  // namespace
