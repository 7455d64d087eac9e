#include "platform/fs.h"

namespace platform {

// POSIX file systems keep no second, short name.
std::string ShortPath(const std::string& path) { return path; }

}  // namespace platform
