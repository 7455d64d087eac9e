#include "posix/system_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/noted_failure.h"

namespace platform {
namespace {

Cause CauseOfErrno(int error) {
  switch (error) {
    case 0:
      return Cause::Other;  // a failure that set no errno
    case ENOSPC:
    case EDQUOT:
      return Cause::DiskFull;
    case EACCES:
    case EPERM:
    case EISDIR:  // as Windows answers a folder opened as a file
      return Cause::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK:  // a flock held by another open: the share modes' refusal
    case ETXTBSY:
      return Cause::InUse;
    case ENOENT:
      return Cause::NotFound;
    case EEXIST:
      return Cause::AlreadyExists;
    case ENAMETOOLONG:
      return Cause::PathTooLong;
    case EROFS:
      return Cause::ReadOnly;
    case ENOTDIR:
      return Cause::NotAFolder;
    default:
      return Cause::Other;
  }
}

}  // namespace

Status ErrnoFailure() {
  const int error = errno;
  return Note(Status(CauseOfErrno(error), error));
}

Status ErrnoFailureAt(const std::string& nativePath, bool folders) {
  const int error = errno;
  Cause cause = CauseOfErrno(error);
  struct stat st;
  if (cause == Cause::AccessDenied && stat(nativePath.c_str(), &st) == 0 && (folders || !S_ISDIR(st.st_mode)) &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    cause = Cause::ReadOnly;
  }
  errno = error;
  return Note(Status(cause, error));
}

}  // namespace platform
