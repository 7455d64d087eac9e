#pragma once
// The POSIX half's one mapping of errno to a cause (status.h).
#include <string>

#include "platform/status.h"

namespace platform {

// errno as it stands, as a noted failure.
Status ErrnoFailure();
// The same for a call on path: a refusal of a path marked read-only says so
// (of a folder too, unless `folders` is false: an open of a folder as a file).
Status ErrnoFailureAt(const std::string& nativePath, bool folders = true);

}  // namespace platform
