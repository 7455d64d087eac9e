#pragma once
// The resume decision of a receive, in one unit: which temporary file the
// receive writes, how the stream is weighed against a file found there
// (resume_state.h), what each acknowledgement names, and what the end of the
// stream saves. It reports nothing: the receive (dcc_receive.cpp) does.
#include <cstdint>

#include "filecourier/transfer.h"

// The temporary file: a file already there is only opened, never cut. One
// that cannot be a part of this offer (longer, or not to be opened) is left
// alone, and the receive goes to a name beside it. False when no file opens.
bool OpenTemporaryFile(DccTransfer& t);
// A file this run made and never wrote to is no partial copy of anything: it goes.
void DropCreatedFile(DccTransfer& t);

// Takes the read [streamed, streamed + count) into the files; false when the
// disk fails.
bool TakeReceived(DccTransfer& t, const unsigned char* bytes, std::uint32_t count);
// The count the next acknowledgement names.
std::uint64_t CountToAcknowledge(const DccTransfer& t);
// The most the next read takes.
std::uint32_t ReadLimit(const DccTransfer& t);

// Where a jumped reading stands once its bytes are whole.
enum class JumpWait {
  None,   // no jumped reading is whole
  Quiet,  // acknowledged as all but its last byte: a quiet second, then the whole size
  Close,  // the whole size is acknowledged: the sender's close confirms the jump
};
JumpWait JumpWaitOf(const DccTransfer& t);

// The jump is confirmed: its bytes past the found file's end join it (or
// the found file stays and the result is made beside it). False when the
// disk fails.
bool JoinJump(DccTransfer& t);
// The whole stream has come: the file beside holds it when one was made, and
// a found file that it showed to be this offer's partial copy goes.
void SettleStream(DccTransfer& t);

// Closes and removes the file a receive keeps beside a found one, when there
// is one (the worker's thread only).
void DropSideFile(ResumeState& r);
// The watchdog's box: what to do when a receive has stalled.
const char* StallText(const ResumeState& r);
