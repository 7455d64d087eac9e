/*
 * Runs one engine transfer for a test with no dialog. Send and Receive fill the fields of a
 * DccTransfer, from a path or from a parsed command line, and start it. From then on the engine
 * reports to the observer, which stores each report it keeps under one mutex, while the test
 * thread polls copies of that record. Stop and the destructor raise the stop flags, wake the
 * socket and wait for the workers before the transfer is destroyed.
 */
#include "filecourier/transfer_run.h"

#include <cstdio>
#include <vector>

#include "filecourier/command_line.h"
#include "filecourier/dialog_run.h"
#include "filecourier/offer_lines.h"

namespace tarvo_test {

void RecordingObserver::Waiting() {
  std::lock_guard<std::mutex> guard(lock_);
  watchdog_ = true;
}

void RecordingObserver::StateEntered(int) {}  // the record holds the state

void RecordingObserver::Progress(int percent) {
  std::lock_guard<std::mutex> guard(lock_);
  progress_ = percent;
}

void RecordingObserver::SizeKnown(std::uint64_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  size_ = size;
}

void RecordingObserver::Connecting() {}

// Clearing the flag here makes later calls of Tick return false without reaching the engine.
void RecordingObserver::Ended(TransferEnd end) {
  std::lock_guard<std::mutex> guard(lock_);
  ends_.push_back(end);
  watchdog_ = false;
}

void RecordingObserver::Box(TransferBox kind, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  boxes_.push_back(ToldBox{kind, text});
}

void RecordingObserver::HostLine(const char* line) {
  std::lock_guard<std::mutex> guard(lock_);
  hostLines_.push_back(line);
}

// Returns a copy made under the lock, so the caller can walk it while an engine thread adds more.
std::vector<ToldBox> RecordingObserver::Boxes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_;
}

std::vector<std::string> RecordingObserver::HostLines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return hostLines_;
}

std::vector<TransferEnd> RecordingObserver::Ends() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ends_;
}

int RecordingObserver::LastProgress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return progress_;
}

std::uint64_t RecordingObserver::KnownSize() const {
  std::lock_guard<std::mutex> guard(lock_);
  return size_;
}

bool RecordingObserver::WatchdogRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  return watchdog_;
}

// The observer is attached before either factory can start a worker. transfer_ is the last member,
// so it is destroyed first, while the observer it points to still exists.
TransferRun::TransferRun() : transfer_(std::make_unique<DccTransfer>()) {
  net_.Start();
  transfer_->m_pObserver = &observer_;
}

std::unique_ptr<TransferRun> TransferRun::Send(const std::string& path, const char* nick) {
  std::unique_ptr<TransferRun> run(new TransferRun);
  DccTransfer& t = *run->transfer_;
  t.m_nMode = ModeSend;
  std::snprintf(t.m_szSendNick, sizeof t.m_szSendNick, "%s", nick);
  t.m_hHostWnd = 1;  // any host: its lines go to the observer
  std::snprintf(t.m_szFilePath, sizeof t.m_szFilePath, "%s", path.c_str());
  // Needs m_szFilePath filled first, because the offered name is made from that buffer.
  std::snprintf(t.m_szFileName, sizeof t.m_szFileName, "%s", OfferedFileName(t.m_szFilePath).c_str());
  StartTransfer(t);
  // A start that fails at once has already reported its end, and must not be put into the waiting
  // state afterwards.
  if (!t.m_bEndReported) EnterState(t, StateWaiting);
  return run;
}

// An unusable line still gives a run, never null: its transfer keeps its initial fields and is not
// started.
std::unique_ptr<TransferRun> TransferRun::Receive(const std::string& commandLine) {
  std::unique_ptr<TransferRun> run(new TransferRun);
  DccTransfer& t = *run->transfer_;
  // The parser takes a writable, terminated array, so the constant string is copied and given its
  // zero byte.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  Command command;
  ParseCommandLine(line.data(), command);
  if (command.kind != CommandKind::Receive || !command.usable) return run;
  const ReceiveCommand& r = command.receive;
  t.m_nMode = ModeReceive;
  std::snprintf(t.m_szRecvNick, sizeof t.m_szRecvNick, "%s", r.nick);
  t.m_hHostWnd = r.hostWindow;
  t.m_nFileSize = r.size;
  std::snprintf(t.m_szFinalPath, sizeof t.m_szFinalPath, "%s", r.finalPath);
  std::snprintf(t.m_szFilePath, sizeof t.m_szFilePath, "%s", r.tempPath);
  std::snprintf(t.m_szOfferedTempPath, sizeof t.m_szOfferedTempPath, "%s", r.tempPath);
  std::snprintf(t.m_szSaveFolder, sizeof t.m_szSaveFolder, "%s", r.saveFolder);
  std::snprintf(t.m_szFileName, sizeof t.m_szFileName, "%s", r.fileName);
  t.m_dwAddress = r.address;
  t.m_dwPort = r.port;
  if (r.autoStart) run->Begin();
  return run;
}

// Enters the waiting state before the start, the reverse of Send.
void TransferRun::Begin() {
  EnterState(*transfer_, StateWaiting);
  StartTransfer(*transfer_);
}

TransferRun::~TransferRun() {
  Stop();
  // The exchange leaves kNoSocket behind, so the handle is taken out of the transfer before it is
  // closed.
  platform::CloseSocket(transfer_->m_hSocket.exchange(platform::kNoSocket));
}

void TransferRun::Stop() {
  DccTransfer& t = *transfer_;
  // Both flags are set before the wake, so a worker that comes out of its socket call finds them.
  t.m_bStop = 1;
  t.m_bWoken = 1;
  platform::WakeSocket(t.m_hSocket);  // a running worker ends and closes it
  WaitForWorkers();
}

bool TransferRun::WaitForBoxes(std::size_t count) {
  return PollUntil([this, count] { return observer_.Boxes().size() >= count; });
}

bool TransferRun::WaitForHostLines(std::size_t count) {
  return PollUntil([this, count] { return observer_.HostLines().size() >= count; });
}

bool TransferRun::WaitForStop() {
  // The stop flag alone is not enough: a worker may still be running when it is set.
  return PollUntil([this] { return transfer_->m_bStop.load() != 0 && transfer_->m_nRunningWorkers.load() == 0; });
}

void TransferRun::WaitForWorkers() {
  PollUntil([this] { return transfer_->m_nRunningWorkers.load() == 0; });
}

bool TransferRun::Tick() {
  if (!observer_.WatchdogRunning()) return false;
  WatchdogTick(*transfer_);
  return true;
}

}  // namespace tarvo_test
