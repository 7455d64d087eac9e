/*
 * Reads the kernel release through uname on the first call and answers later calls from the stored
 * result.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace platform {

OsVersion QueryOsVersion() {
  static const OsVersion version = [] {
    OsVersion v;
    utsname names;
    if (uname(&names) == 0) {
      // "6.1.0-18-amd64": the first two numbers.
      char* end = nullptr;
      v.major = static_cast<unsigned>(std::strtoul(names.release, &end, 10));
      // Without a dot after the first number, minor keeps its initial value.
      if (end && *end == '.') v.minor = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
    }
    return v;
  }();
  return version;
}

}  // namespace platform
