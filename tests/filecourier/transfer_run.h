#pragma once
// A transfer as set-up starts it, told to a recording observer in place of
// the dialog: what the engine reports, with no window and no message loop.
// The watchdog ticks only when a test says so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filecourier/dcc_engine.h"
#include "filecourier/transfer_observer.h"
#include "platform/net.h"

namespace tarvo_test {

struct ToldBox {
  TransferBox kind;
  std::string text;
};

// Every report, kept in order; safe from the engine's threads.
class RecordingObserver final : public TransferObserver {
 public:
  void Waiting() override;
  void StateEntered(int state) override;
  void Progress(int percent) override;
  void Figures(const RateTexts&) override {}  // their pace is the rate records' (rate_test.cpp)
  void SizeKnown(std::uint64_t size) override;
  void Connecting() override;
  void Ended(TransferEnd end) override;
  void Box(TransferBox kind, const std::string& text) override;
  void HostLine(const char* line) override;

  std::vector<ToldBox> Boxes() const;
  std::vector<std::string> HostLines() const;
  std::vector<TransferEnd> Ends() const;
  int LastProgress() const;  // -1 before any
  std::uint64_t KnownSize() const;
  // Between Waiting and Ended, as the dialog runs its watchdog timer.
  bool WatchdogRunning() const;

 private:
  mutable std::mutex lock_;
  std::vector<ToldBox> boxes_;
  std::vector<std::string> hostLines_;
  std::vector<TransferEnd> ends_;
  int progress_ = -1;
  std::uint64_t size_ = 0;
  bool watchdog_ = false;
};

class TransferRun {
 public:
  // A send of the file to the nick, as if its file choice had picked it; the
  // chat host is the observer.
  static std::unique_ptr<TransferRun> Send(const std::string& path, const char* nick = "bob");
  // A receive from a program command line ("RECV ..."): started at once when
  // the line says so, otherwise left to Begin.
  static std::unique_ptr<TransferRun> Receive(const std::string& commandLine);
  // Starts a receive, as its receive button does.
  void Begin();
  // Stops the transfer as a closed program would and waits for its workers.
  ~TransferRun();
  TransferRun(const TransferRun&) = delete;
  TransferRun& operator=(const TransferRun&) = delete;

  DccTransfer& Transfer() { return *transfer_; }
  const RecordingObserver& Told() const { return observer_; }
  int State() const { return transfer_->m_nState.load(); }
  std::vector<ToldBox> Boxes() const { return observer_.Boxes(); }
  bool WaitForBoxes(std::size_t count);
  bool WaitForHostLines(std::size_t count);
  // Until the transfer has stopped and its workers have ended.
  bool WaitForStop();
  void WaitForWorkers();
  // The watchdog's second, as the dialog's timer gives it; false when the
  // watchdog is not running.
  bool Tick();
  // What the close button leaves of a running transfer: the process ends, and
  // the worker, woken, reports nothing.
  void Stop();

 private:
  TransferRun();
  platform::NetSession net_;
  RecordingObserver observer_;
  std::unique_ptr<DccTransfer> transfer_;  // large buffers: on the heap
};

}  // namespace tarvo_test
