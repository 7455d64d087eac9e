#pragma once
// The DCC engine's own pieces beside the dialog's methods.
#include <cstdint>

#include "filecourier/transfer_dialog.h"

// Watchdog ticks (seconds) without a completed read before a transfer ends.
constexpr int kNoResponseLimit = 60;

// Set until the sender jumps to a resume position: one jump per process.
extern int s_bFirstAck;

// The peer is gone: status "disconnected", the transfer stops, the box.
void ReportDisconnection(TransferDialog& dialog);

// The 4-byte acknowledgement: the low 32 bits of the count, most significant first.
void EncodeAck(std::uint64_t count, unsigned char (&ack)[4]);
std::uint32_t DecodeAck(const unsigned char (&ack)[4]);

// The progress bar position: count / size * 100, truncated.
int ProgressPercent(std::uint64_t count, std::uint64_t size);

// Starts the worker of the transfer on a thread of its own; false when the
// system cannot start one.
bool StartWorkerThread(TransferDialog& dialog, void (TransferDialog::*worker)());

// Ends a send whose last acknowledgement has come, and a receive whose last
// byte is written.
void CompleteSend(TransferDialog& dialog);
void CompleteReceive(TransferDialog& dialog);
