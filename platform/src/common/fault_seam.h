#pragma once
// The seam that every file call of both halves passes (see fault_injection.h).
#include "platform/fault_injection.h"

namespace platform {

// True when this call is to fail; counts the call either way.
bool InjectFileFault(FileCall kind);

}  // namespace platform
