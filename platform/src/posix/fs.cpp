// Files and folders on POSIX, with the behaviour the programs know from Windows:
// '\\' separators, a read-only attribute (a file or folder without any write
// permission bit; checked here, since permission bits do not stop root), moves
// that never replace their target, and share modes.
//
// Share modes are advisory: an open takes a flock lock for what it denies to
// others (Share::None an exclusive lock, Share::ReadersOnly a shared one,
// Share::All none), and fails when another open of this layer holds a lock that
// conflicts. Programs that do not use flock are not kept out. This never refuses
// an open that Windows would allow; it lets through some that Windows refuses
// (two opens that both share readers only, for instance).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2
#endif
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/fault_seam.h"
#include "posix/native_path.h"
#include "posix/system_error.h"

namespace platform {
namespace {

constexpr std::size_t kMaxPath = 260;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool Injected(FileCall kind, int error) {
  if (!InjectFileFault(kind)) return false;
  errno = error;
  return true;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & kWriteBits) == 0; }

// Tells a crash test's observer what a call changed; true, for chaining.
bool Report(FileEvent::Kind kind, const std::string& path, const std::string& to = std::string(),
            long long handle = -1) {
  if (!FileEventsObserved()) return true;
  FileEvent event;
  event.kind = kind;
  event.path = path;
  event.to = to;
  event.handle = handle;
  ReportFileEvent(event);
  return true;
}

// Refuses to write to or remove a read-only file, as Windows does.
bool RefusedAsReadOnly(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && IsReadOnly(st)) {
    errno = EACCES;
    return true;
  }
  return false;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies a regular file's bytes, permissions and modification time, as
// CopyFileA does. With `exclusive` the target must not exist yet. A target that
// cannot be completed is removed.
bool CopyRegularFile(const std::string& from, const std::string& to, bool exclusive) {
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  struct stat src;
  if (fstat(in.get(), &src) != 0) return false;
  if (!S_ISREG(src.st_mode)) {
    errno = EACCES;
    return false;
  }
  struct stat dst;
  if (stat(to.c_str(), &dst) == 0) {
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      errno = EBUSY;  // onto itself: truncating the target would lose the source
      return false;
    }
    if (!exclusive && IsReadOnly(dst)) {
      errno = EACCES;
      return false;
    }
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  Fd out(open(to.c_str(), flags, src.st_mode & 07777));
  if (out.get() < 0) return false;
  // A target held open by another file of this layer is in use: left alone.
  if (flock(out.get(), LOCK_EX | LOCK_NB) != 0 || ftruncate(out.get(), 0) != 0) return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out.get(), buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok) {
    fchmod(out.get(), src.st_mode & 07777);
    struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
    futimens(out.get(), times);
  }
  if (close(out.release()) != 0) ok = false;
  if (!ok) {
    int error = errno;
    unlink(to.c_str());
    errno = error;
  }
  return ok;
}

bool Exists(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0;
}

// rename() that fails when the target exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace: a file is linked under the new
  // name (which fails on an existing one) and unlinked under the old; a folder,
  // or a file where there are no hard links, is checked first, leaving a short
  // window in which a new target would be replaced.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return true;
    }
    if (errno != EPERM && errno != ENOTSUP) return false;  // no hard links here either
  }
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

std::string FolderSetting(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  std::string folder = value && *value ? value : fallback;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // GetWindowsDirectoryA and GetSystemDirectoryA fill 260-byte buffers.
  if (folder.size() >= kMaxPath) return std::string();
  return FromNative(folder);
}

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/tarvo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/tarvo";
}

}  // namespace

PathInfo QueryPath(const std::string& path) {
  PathInfo info;
  if (Injected(FileCall::Query, ENOENT)) return info;
  struct stat st;
  if (path.empty() || stat(ToNative(path).c_str(), &st) != 0) return info;
  info.exists = true;
  info.folder = S_ISDIR(st.st_mode);
  info.readOnly = IsReadOnly(st);
  return info;
}

Status SetAttribute(const std::string& path, FileAttribute) {
  // Normal and Temporary both clear read-only, the one attribute kept here.
  return SetReadOnly(path, false);
}

Status SetReadOnly(const std::string& path, bool readOnly) {
  if (Injected(FileCall::SetAttributes, EIO)) return ErrnoFailure();
  std::string native = ToNative(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return ErrnoFailure();
  mode_t mode = st.st_mode & 07777;
  if (readOnly) {
    mode &= ~kWriteBits;
  } else if (IsReadOnly(st)) {
    mode |= S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return Status();
  if (chmod(native.c_str(), mode) != 0) return ErrnoFailure();
  if (FileEventsObserved()) {
    FileEvent event;
    event.kind = FileEvent::ReadOnly;
    event.path = path;
    event.on = readOnly;
    ReportFileEvent(event);
  }
  return Status();
}

Status SetDosAttributes(const std::string& path, std::uint32_t attributes) {
  return SetReadOnly(path, (attributes & 0x01) != 0);
}

Status MakeFolder(const std::string& path) {
  if (Injected(FileCall::CreateFolder, ENOSPC)) return ErrnoFailure();
  const std::string native = ToNative(path);
  if (mkdir(native.c_str(), 0777) != 0) return ErrnoFailureAt(native);
  Report(FileEvent::MakeFolder, path);
  return Status();
}

Status RemoveEmptyFolder(const std::string& path) {
  if (Injected(FileCall::RemoveFolder, EIO)) return ErrnoFailure();
  std::string native = ToNative(path);
  if (RefusedAsReadOnly(native) || rmdir(native.c_str()) != 0) return ErrnoFailureAt(native);
  Report(FileEvent::RemoveFolder, path);
  return Status();
}

// A removal that failed, its cause noted.
RemoveResult Refused(const Status&) { return RemoveResult::Failed; }

RemoveResult RemoveFile(const std::string& path) {
  if (Injected(FileCall::RemoveFile, EIO)) return Refused(ErrnoFailure());
  std::string native = ToNative(path);
  struct stat st;
  if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return Refused(ErrnoFailure());
  }
  if (RefusedAsReadOnly(native)) return Refused(ErrnoFailureAt(native));
  if (unlink(native.c_str()) == 0 && Report(FileEvent::Remove, path)) return RemoveResult::Removed;
  if (errno != ENOENT) return Refused(ErrnoFailureAt(native));
  // As on Windows: "not found" only when the folder is there and the file not;
  // a missing folder is a failure.
  std::size_t slash = native.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : native.substr(0, slash == 0 ? 1 : slash);
  if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return RemoveResult::NotFound;
  errno = ENOENT;
  return Refused(ErrnoFailure());
}

Status CopyFileOver(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Copy, ENOSPC)) return ErrnoFailure();
  const std::string target = ToNative(to);
  if (!CopyRegularFile(ToNative(from), target, false)) return ErrnoFailureAt(target);
  Report(FileEvent::Copy, from, to);
  return Status();
}

Status MovePath(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Move, EIO)) return ErrnoFailure();
  std::string source = ToNative(from);
  std::string target = ToNative(to);
  if (RenameNoReplace(source, target)) {
    Report(FileEvent::Move, from, to);
    return Status();
  }
  if (errno != EXDEV) return ErrnoFailure();  // a rename does not look at the read-only mark
  // Another volume: a file is copied and the source removed; a folder stays.
  struct stat st;
  if (lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EXDEV;
    return ErrnoFailure();
  }
  if (!CopyRegularFile(source, target, true)) return ErrnoFailureAt(target);
  if (unlink(source.c_str()) != 0) {
    const Status failure = ErrnoFailureAt(source);
    unlink(target.c_str());
    return failure;
  }
  Report(FileEvent::Move, from, to);
  return Status();
}

Status FlushFiles(const std::vector<std::string>& paths) {
  std::vector<int> fds;
  Status ok;
  for (const std::string& path : paths) {
    if (Injected(FileCall::Flush, EIO)) {
      ok = ErrnoFailure();
      break;
    }
    const int fd = open(ToNative(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ok = ErrnoFailure();
      break;
    }
    // The write-back of every file starts before the first is waited for.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
  }
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (ok && fsync(fds[i]) != 0) ok = ErrnoFailure();
    if (ok) Report(FileEvent::FlushPath, paths[i]);
    close(fds[i]);
  }
  return ok;
}

Status FlushFolder(const std::string& path) {
  if (Injected(FileCall::Flush, EIO)) return ErrnoFailure();
  Fd fd(open(ToNative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || fsync(fd.get()) != 0) return ErrnoFailure();
  Report(FileEvent::FlushFolder, path);
  return Status();
}

Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (Injected(FileCall::List, EIO)) return ErrnoFailure();
  DIR* dir = opendir(ToNative(folder).c_str());
  if (!dir) return ErrnoFailure();
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    struct stat st;
    if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0 ||
        fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.folder = S_ISDIR(st.st_mode);
      entry.readOnly = IsReadOnly(st);
    }
    entries.push_back(entry);
  }
  closedir(dir);
  return Status();
}

std::string ExecutablePath() {
  char buffer[kMaxPath];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string();
  return FromNative(std::string(buffer, static_cast<std::size_t>(n)));
}

std::string WindowsFolder() { return FolderSetting("TARVO_WINDIR", DataFolder() + "/windows"); }

std::string SystemFolder() {
  // By default the system folder lies inside the Windows folder, as on Windows.
  std::string windows = WindowsFolder();
  std::string fallback = windows.empty() ? DataFolder() + "/windows" : ToNative(windows);
  return FolderSetting("TARVO_WINSYSDIR", fallback + "/system32");
}

namespace {

std::intptr_t OpenShared(const std::string& path, int flags, File::Share share) {
  if (Injected(FileCall::Open, EIO)) return -1;
  std::string native = ToNative(path);
  if ((flags & O_ACCMODE) != O_RDONLY && RefusedAsReadOnly(native)) return -1;
  struct stat st;
  const bool existed = stat(native.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // Truncate only once the lock is had, so that a refused open changes nothing.
  bool truncate = (flags & O_TRUNC) != 0;
  Fd fd(open(native.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC, 0666));
  if (fd.get() < 0) return -1;
  if (share != File::Share::All) {
    int lock = share == File::Share::None ? LOCK_EX : LOCK_SH;
    if (flock(fd.get(), lock | LOCK_NB) != 0) return -1;
  }
  // An empty file is left alone: ext4 writes out a file truncated to nothing
  // when it is closed, which would make every new file's close wait for the disk.
  if (truncate && (fstat(fd.get(), &st) != 0 || st.st_size != 0) && ftruncate(fd.get(), 0) != 0) return -1;
  if (FileEventsObserved()) {
    FileEvent event;
    event.kind = FileEvent::Open;
    event.path = path;
    event.handle = fd.get();
    event.truncated = truncate || !existed;
    ReportFileEvent(event);
  }
  return fd.release();
}

void ReportSeek(std::intptr_t handle, std::uint64_t offset) {
  if (!FileEventsObserved()) return;
  FileEvent event;
  event.kind = FileEvent::Seek;
  event.handle = handle;
  event.offset = offset;
  ReportFileEvent(event);
}

}  // namespace

File File::Opened(std::intptr_t handle, const std::string& path) {
  File file(handle);
  if (!file.IsOpen()) file.failure_ = ErrnoFailureAt(ToNative(path), false);
  return file;
}

File File::OpenRead(const std::string& path, Share share) {
  return Opened(OpenShared(path, O_RDONLY, share), path);
}

File File::OpenWriteExisting(const std::string& path, Share share) {
  return Opened(OpenShared(path, O_RDWR, share), path);
}

File File::CreateWrite(const std::string& path, Share share) {
  return Opened(OpenShared(path, O_WRONLY | O_CREAT | O_TRUNC, share), path);
}

File File::CreateNew(const std::string& path, Share share, bool* existed) {
  errno = 0;
  File file = Opened(OpenShared(path, O_RDWR | O_CREAT | O_EXCL, share), path);
  // A file made here but locked first by another opener is taken too.
  if (existed) *existed = !file.IsOpen() && (file.failure_.code() == EEXIST || file.failure_.code() == EWOULDBLOCK);
  return file;
}

void File::Close() {
  if (handle_ != kInvalid) {
    Report(FileEvent::Close, std::string(), std::string(), handle_);
    close(static_cast<int>(handle_));  // also releases the flock lock
    handle_ = kInvalid;
  }
}

Status File::NotOpen() {
  errno = EBADF;
  return ErrnoFailure();
}

std::int64_t File::Read(void* buffer, std::uint32_t count) {
  if (!IsOpen()) return ReadFailed(NotOpen());
  if (Injected(FileCall::Read, EIO)) return ReadFailed(ErrnoFailure());
  for (;;) {
    ssize_t n = read(static_cast<int>(handle_), buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return ReadFailed(ErrnoFailure());
  }
}

Status File::Write(const void* buffer, std::uint32_t count) {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::Write, ENOSPC)) return Keep(ErrnoFailure());
  if (!WriteAll(static_cast<int>(handle_), static_cast<const char*>(buffer), count)) return Keep(ErrnoFailure());
  if (FileEventsObserved()) {
    FileEvent event;
    event.kind = FileEvent::Write;
    event.handle = handle_;
    event.data.assign(static_cast<const char*>(buffer), count);
    ReportFileEvent(event);
  }
  return Status();
}

Status File::Flush() {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::Flush, EIO) || fsync(static_cast<int>(handle_)) != 0) return Keep(ErrnoFailure());
  Report(FileEvent::Flush, std::string(), std::string(), handle_);
  return Status();
}

Status File::Seek(std::uint64_t offset) {
  if (!IsOpen()) return Keep(NotOpen());
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) errno = EINVAL;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Keep(ErrnoFailure());
  }
  ReportSeek(handle_, offset);
  return Status();
}

Status File::SeekToEnd(std::uint64_t* newOffset) {
  if (!IsOpen()) return Keep(NotOpen());
  off_t end = lseek(static_cast<int>(handle_), 0, SEEK_END);
  if (end < 0) return Keep(ErrnoFailure());
  if (newOffset) *newOffset = static_cast<std::uint64_t>(end);
  ReportSeek(handle_, static_cast<std::uint64_t>(end));
  return Status();
}

std::int64_t File::Size() const {
  struct stat st;
  if (!IsOpen() || fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return st.st_size;
}

Status File::SetModificationTime(std::int64_t unixSeconds) {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::SetAttributes, EIO)) return Keep(ErrnoFailure());
  // Windows wants a handle opened for writing.
  int flags = fcntl(static_cast<int>(handle_), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return Keep(ErrnoFailure());
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
  if (futimens(static_cast<int>(handle_), times) != 0) return Keep(ErrnoFailure());
  return Status();
}

Status RenameWithinVolume(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Move, EIO)) return ErrnoFailure();
  if (!RenameNoReplace(ToNative(from), ToNative(to))) return ErrnoFailure();
  Report(FileEvent::Move, from, to);
  return Status();
}

// FlushFiles already starts every write-back before it waits for the first.
Status FlushFileGroup(const std::vector<std::string>& paths) { return FlushFiles(paths); }

}  // namespace platform
