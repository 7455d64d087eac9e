#pragma once
// How the halves make a failure's status: noted for the thread (status.h).
#include "platform/status.h"

namespace platform {

// Keeps the status as the thread's noted failure when it is the first since
// the clear (and not a missing or taken name), and hands it back.
Status Note(Status status);
// A registry call's result (a Win32 code in both halves), noted when it is a
// failure: not the end of an enumeration, a buffer to grow or a flush the
// system does not make.
std::int32_t NoteRegistryResult(std::int32_t code);

}  // namespace platform
