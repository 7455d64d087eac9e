#pragma once
// The running system's version, asked once per process.

namespace platform {

struct OsVersion {
  unsigned major = 0;
  unsigned minor = 0;
};

// GetVersion on Win32 (major: lowest byte, minor: the next); the kernel's
// release numbers on POSIX (uname).
OsVersion QueryOsVersion();

}  // namespace platform
