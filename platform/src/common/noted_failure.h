#pragma once
// How the halves make a failure's status: noted for the thread (status.h).
#include "platform/status.h"

namespace platform {

// Keeps the status as the thread's noted failure when it is the first since
// the clear (and not a missing or taken name), and hands it back.
Status Note(Status status);

}  // namespace platform
