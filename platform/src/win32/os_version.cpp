/*
 * Asks Windows for its version once and keeps it; a low word of 0x0106 reads as 6.1.
 */
#include "platform/os_version.h"

#include "win32/windows_support.h"

namespace platform {

OsVersion QueryOsVersion() {
  static const OsVersion version = [] {
    DWORD packed = GetVersion();
    OsVersion v;
    v.major = LOBYTE(LOWORD(packed));
    v.minor = HIBYTE(LOWORD(packed));
    return v;
  }();
  return version;
}

}  // namespace platform
