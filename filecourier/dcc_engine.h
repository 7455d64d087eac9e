#pragma once
// The DCC engine: it drives a DccTransfer (socket, file, resume state) on a
// worker thread of its own and tells the transfer's observer what happens. It
// makes no window call and never waits for the display.
#include <cstdint>
#include <string>

#include "filecourier/rate_stats.h"
#include "filecourier/transfer.h"
#include "platform/status.h"

// Watchdog ticks (seconds) without a completed read before a transfer ends.
constexpr int kNoResponseLimit = 60;

// Set until the sender jumps to a resume position: one jump per process.
extern int s_bFirstAck;

// The most bytes a send keeps sent and not yet acknowledged. A window of many
// blocks keeps a distant receiver busy; memory does not grow with it, since
// the unacknowledged bytes wait in the system's socket buffers. Receivers
// whose small acknowledgements wait on Nagle's algorithm (this program's
// among them) refresh the window about once per two round trips, so it is
// sized for 8 MiB per 100 ms (tools/bench-dcc.sh: over a 50 ms round trip
// 4 MiB gave 31-35 MiB/s, 8 MiB 45-57 MiB/s, and the sender's peak memory
// stayed 3.8 MB).
constexpr std::uint32_t kSendWindow = 8u << 20;
// The window of this process's sends; kBlockSize gives lock-step pacing, one
// block per acknowledgement (kept for comparison). Values below one block are
// taken as one block.
void SetSendWindow(std::uint32_t bytes);

// --- starting and the workers (dcc_start.cpp, dcc_send.cpp, dcc_receive.cpp) ---

// Opens the socket and starts the mode's side: the offer and the accepting
// worker of a send, the temporary file and the connecting worker of a
// receive. Called on the display's thread.
void StartTransfer(DccTransfer& t);
// Starts the worker on a thread of its own; false when the system cannot.
bool StartWorkerThread(DccTransfer& t, void (*worker)(DccTransfer&));
void AcceptWorker(DccTransfer& t);
void ConnectWorker(DccTransfer& t);
// One wait on the connection of a send / one read of a receive.
void SendStep(DccTransfer& t);
void ReceiveStep(DccTransfer& t);

// --- what both directions share (dcc_stream.cpp) ---

// Stores the state and tells the observer; a repeated state tells nothing.
void EnterState(DccTransfer& t, int state);
// The one report of a transfer's failure: it stops, status "failed", the box.
// A system call's cause, when one failed, is the box's second line, after
// the text as it always reads.
void ReportFailure(DccTransfer& t, const std::string& text, const platform::Status& cause = platform::Status());
// The peer is gone: status "disconnected", the transfer stops, the box.
void ReportDisconnection(DccTransfer& t);
// The file cannot be read or written: the transfer ends, file and socket
// closed. The cause is the first failure this thread noted since the step
// cleared it (platform::ClearNotedFailure).
void ReportDiskFailure(DccTransfer& t, const char* text);
// Whole writes; 0 after a disconnection report.
std::uint32_t SendAll(DccTransfer& t, const void* buffer, std::uint32_t count);
// The watchdog's second (the display's thread): true once a stall has ended
// the transfer, and the watchdog is stopped.
bool WatchdogTick(DccTransfer& t);

// The 4-byte acknowledgement: the low 32 bits of the count, most significant first.
void EncodeAck(std::uint64_t count, unsigned char (&ack)[4]);
std::uint32_t DecodeAck(const unsigned char (&ack)[4]);
// The count an acknowledgement names: the first at or after the last
// acknowledged count whose low 32 bits are the acknowledgement.
std::uint64_t AcknowledgedCount(std::uint32_t ack, std::uint64_t last);

// The progress bar position: count / size * 100, truncated.
int ProgressPercent(std::uint64_t count, std::uint64_t size);
// A read completed: the watchdog counts again from 0. Its timer keeps its
// pace, so the time-out comes 59 to 60 seconds after the last completed read.
void NoteCompletedRead(DccTransfer& t);
// After a block that is not the last: the bar when its percentage changed,
// and the figures when their second is over.
void ShowMoved(DccTransfer& t, RateDirection direction, std::uint32_t bytes);

// Ends a send whose last acknowledgement has come, and a receive whose last
// byte is written.
void CompleteSend(DccTransfer& t);
void CompleteReceive(DccTransfer& t);
