#pragma once
// The DCC engine's own pieces beside the dialog's methods.
#include <cstdint>

#include "filecourier/transfer_dialog.h"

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

// The watchdog's box: what to do when a transfer has stalled.
const char* StallText(const DccTransfer& t);

// The peer is gone: status "disconnected", the transfer stops, the box.
void ReportDisconnection(TransferDialog& dialog);

// The file cannot be read or written: the transfer ends, file and socket closed.
void ReportDiskFailure(TransferDialog& dialog, const char* text);

// Closes and removes the file a receive keeps beside a found one, when there
// is one (the worker's thread only).
void DropSideFile(DccTransfer& t);

// The 4-byte acknowledgement: the low 32 bits of the count, most significant first.
void EncodeAck(std::uint64_t count, unsigned char (&ack)[4]);
std::uint32_t DecodeAck(const unsigned char (&ack)[4]);
// The count an acknowledgement names: the first at or after the last
// acknowledged count whose low 32 bits are the acknowledgement.
std::uint64_t AcknowledgedCount(std::uint32_t ack, std::uint64_t last);

// The progress bar position: count / size * 100, truncated.
int ProgressPercent(std::uint64_t count, std::uint64_t size);
// A read completed: the watchdog's count starts again. The timer itself is
// restarted only when it has ticked since the last read, so that a fast
// transfer does not wake the dialog's thread for every block; the time-out
// still comes 59 to 60 seconds after the last completed read.
void NoteCompletedRead(TransferDialog& dialog);

// Moves the progress bar to the transfer's percentage after a block; a position
// it already shows is not sent again (worker thread only).
void ShowProgress(TransferDialog& dialog);

// Starts the worker of the transfer on a thread of its own; false when the
// system cannot start one.
bool StartWorkerThread(TransferDialog& dialog, void (TransferDialog::*worker)());

// Ends a send whose last acknowledgement has come, and a receive whose last
// byte is written.
void CompleteSend(TransferDialog& dialog);
void CompleteReceive(TransferDialog& dialog);
