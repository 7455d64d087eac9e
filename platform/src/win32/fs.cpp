// Files and folders through the ANSI file calls of Win32; a path too long for
// them goes to the W call in its \\?\ form (win32/long_path.h).
#include "platform/fs.h"

#include "common/fault_seam.h"
#include "win32/ansi_wide.h"
#include "win32/long_path.h"
#include "win32/system_error.h"
#include "win32/windows_support.h"

namespace platform {
namespace {

constexpr DWORD kMaxPath = MAX_PATH;  // 260: the programs' path buffers

// Asks the fault seam whether this kind of call is to fail now. If so, the error is left for
// GetLastError as a failing system call would leave it, and the caller returns its failure value
// without making the real call.
bool Injected(FileCall kind, DWORD error) {
  if (!InjectFileFault(kind)) return false;
  SetLastError(error);
  return true;
}

HANDLE ToHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// What a system call that fills a 260-byte buffer gave; empty when it failed or
// did not fit.
std::string FromBuffer(const char* buffer, DWORD length) {
  // On success the length excludes the null, so 259 characters is the most that fits. A truncated
  // GetModuleFileNameA returns 260, and the two folder calls return the size they would need, so
  // 260 or more means the text is incomplete.
  if (length == 0 || length >= kMaxPath) return std::string();
  return std::string(buffer, length);
}

DWORD ShareMode(File::Share share) {
  switch (share) {
    case File::Share::None:
      return 0;
    case File::Share::ReadersOnly:
      return FILE_SHARE_READ;
    case File::Share::All:
      // Deletion is not shared in any mode, so others cannot delete or rename a file while it is
      // open here.
      break;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

std::intptr_t Open(const std::string& path, DWORD access, DWORD disposition, File::Share share) {
  if (Injected(FileCall::Open, ERROR_WRITE_FAULT)) return -1;
  const std::wstring longForm = LongForm(path);
  HANDLE h = longForm.empty() ? CreateFileA(path.c_str(), access, ShareMode(share), nullptr, disposition,
                                            FILE_ATTRIBUTE_NORMAL, nullptr)
                              : CreateFileW(longForm.c_str(), access, ShareMode(share), nullptr, disposition,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<std::intptr_t>(h);
}

DWORD Attributes(const std::string& path) {
  const std::wstring longForm = LongForm(path);
  return longForm.empty() ? GetFileAttributesA(path.c_str()) : GetFileAttributesW(longForm.c_str());
}

bool SetAttributes(const std::string& path, DWORD value) {
  const std::wstring longForm = LongForm(path);
  return (longForm.empty() ? SetFileAttributesA(path.c_str(), value) : SetFileAttributesW(longForm.c_str(), value)) !=
         FALSE;
}

// The last error of a call on path; a denied access to a path marked
// read-only says so (to a folder too, unless `folders` is false: an open of a
// folder as a file).
Status FailureAt(const std::string& path, bool folders = true) {
  const DWORD error = GetLastError();
  const DWORD attributes = Attributes(path);
  SetLastError(error);
  return LastErrorFailure(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                          (folders || !(attributes & FILE_ATTRIBUTE_DIRECTORY)));
}

Status Done(bool succeeded) { return succeeded ? Status() : LastErrorFailure(); }
Status DoneAt(bool succeeded, const std::string& path) { return succeeded ? Status() : FailureAt(path); }

// A removal that failed, its cause noted.
RemoveResult Refused(const Status&) { return RemoveResult::Failed; }

// A call on two paths: the ANSI one when both are short, else the W one.
template <typename Ansi, typename Wide>
bool OnTwoPaths(const std::string& from, const std::string& to, Ansi ansi, Wide wide) {
  const std::wstring longFrom = LongForm(from), longTo = LongForm(to);
  if (longFrom.empty() && longTo.empty()) return ansi(from.c_str(), to.c_str());
  const std::wstring wideFrom = longFrom.empty() ? AnsiToWide(from) : longFrom;
  const std::wstring wideTo = longTo.empty() ? AnsiToWide(to) : longTo;
  return !wideFrom.empty() && !wideTo.empty() && wide(wideFrom.c_str(), wideTo.c_str());
}

// One found entry; "." and ".." and an empty name are left out.
void AddEntry(const std::string& name, DWORD attributes, std::vector<FolderEntry>& entries) {
  if (name.empty() || name == "." || name == "..") return;
  entries.push_back({name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, (attributes & FILE_ATTRIBUTE_READONLY) != 0});
}

// The entries a long search pattern ("...\*.*" in its \\?\ form) finds. A
// name the code page cannot write is out of reach, and left out.
bool ListLongFolder(const std::wstring& pattern, std::vector<FolderEntry>& entries) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    AddEntry(WideToAnsi(data.cFileName), data.dwFileAttributes, entries);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return true;
}

}  // namespace

PathInfo QueryPath(const std::string& path) {
  PathInfo info;
  if (Injected(FileCall::Query, ERROR_FILE_NOT_FOUND)) return info;
  DWORD attributes = Attributes(path);
  if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES) return info;
  info.exists = true;
  info.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return info;
}

Status SetAttribute(const std::string& path, FileAttribute attribute) {
  if (Injected(FileCall::SetAttributes, ERROR_WRITE_FAULT)) return LastErrorFailure();
  DWORD value = attribute == FileAttribute::Temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  return Done(SetAttributes(path, value));
}

Status SetReadOnly(const std::string& path, bool readOnly) {
  if (Injected(FileCall::SetAttributes, ERROR_WRITE_FAULT)) return LastErrorFailure();
  DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorFailure();
  DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  if (changed == attributes) return Status();
  changed &= ~FILE_ATTRIBUTE_DIRECTORY;
  return Done(SetAttributes(path, changed ? changed : FILE_ATTRIBUTE_NORMAL));
}

Status SetDosAttributes(const std::string& path, std::uint32_t attributes) {
  if (Injected(FileCall::SetAttributes, ERROR_WRITE_FAULT)) return LastErrorFailure();
  constexpr DWORD kDosAttributes =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  DWORD value = attributes & kDosAttributes;
  return Done(SetAttributes(path, value ? value : FILE_ATTRIBUTE_NORMAL));
}

Status MakeFolder(const std::string& path) {
  if (Injected(FileCall::CreateFolder, ERROR_DISK_FULL)) return LastErrorFailure();
  const std::wstring longForm = LongForm(path);
  return DoneAt(
      (longForm.empty() ? CreateDirectoryA(path.c_str(), nullptr) : CreateDirectoryW(longForm.c_str(), nullptr)) !=
          FALSE,
      path);
}

Status RemoveEmptyFolder(const std::string& path) {
  if (Injected(FileCall::RemoveFolder, ERROR_WRITE_FAULT)) return LastErrorFailure();
  const std::wstring longForm = LongForm(path);
  return DoneAt((longForm.empty() ? RemoveDirectoryA(path.c_str()) : RemoveDirectoryW(longForm.c_str())) != FALSE,
                path);
}

RemoveResult RemoveFile(const std::string& path) {
  if (Injected(FileCall::RemoveFile, ERROR_WRITE_FAULT)) return Refused(LastErrorFailure());
  const std::wstring longForm = LongForm(path);
  if (longForm.empty() ? DeleteFileA(path.c_str()) : DeleteFileW(longForm.c_str())) return RemoveResult::Removed;
  return GetLastError() == ERROR_FILE_NOT_FOUND ? RemoveResult::NotFound : Refused(FailureAt(path));
}

Status CopyFileOver(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Copy, ERROR_DISK_FULL)) return LastErrorFailure();
  return DoneAt(OnTwoPaths(
                    from, to, [](const char* a, const char* b) { return CopyFileA(a, b, FALSE) != FALSE; },
                    [](const wchar_t* a, const wchar_t* b) { return CopyFileW(a, b, FALSE) != FALSE; }),
                to);
}

Status MovePath(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Move, ERROR_WRITE_FAULT)) return LastErrorFailure();
  // MoveFileA never replaces a target and copies a file to another volume,
  // then deletes the source: a read-only mark would stop the delete, so it
  // goes first and comes back on whichever file remains.
  const DWORD attributes = Attributes(from);
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                        !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  const bool targetThere = Attributes(to) != INVALID_FILE_ATTRIBUTES;
  if (readOnly) SetAttributes(from, (attributes & ~FILE_ATTRIBUTE_READONLY) ? attributes & ~FILE_ATTRIBUTE_READONLY
                                                                             : FILE_ATTRIBUTE_NORMAL);
  const bool moved = OnTwoPaths(
      from, to, [](const char* a, const char* b) { return MoveFileA(a, b) != FALSE; },
      [](const wchar_t* a, const wchar_t* b) { return MoveFileW(a, b) != FALSE; });
  // Read before the clean-up below sets another error.
  const Status result = moved ? Status() : LastErrorFailure();
  // A copy whose source could not be deleted (held open) is no move: it goes.
  if (!moved && !targetThere && Attributes(from) != INVALID_FILE_ATTRIBUTES &&
      Attributes(to) != INVALID_FILE_ATTRIBUTES) {
    SetAttributes(to, FILE_ATTRIBUTE_NORMAL);
    const std::wstring longTo = LongForm(to);
    longTo.empty() ? DeleteFileA(to.c_str()) : DeleteFileW(longTo.c_str());
  }
  if (readOnly) SetAttributes(moved ? to : from, attributes);
  return result;
}

// A handle for a flush, which needs one that may write (a folder's with backup
// semantics); a path too long for the ANSI call goes to the W one.
HANDLE OpenForFlush(const std::string& path, DWORD share, DWORD flags) {
  const std::wstring longForm = LongForm(path);
  return longForm.empty()
             ? CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, flags, nullptr)
             : CreateFileW(longForm.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, flags,
                           nullptr);
}

// A read-only file loses its mark for the flush and gets it back.
Status FlushOne(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorFailure();
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return LastErrorFailure();
  HANDLE h = OpenForFlush(path, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL);
  const BOOL flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
  const Status result = flushed ? Status() : LastErrorFailure();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (readOnly) SetAttributes(path, attributes);
  return result;
}

Status FlushFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (Injected(FileCall::Flush, ERROR_WRITE_FAULT)) return LastErrorFailure();
    const Status flushed = FlushOne(path);
    if (!flushed) return flushed;
  }
  return Status();
}

Status FlushFolder(const std::string& path) {
  if (Injected(FileCall::Flush, ERROR_WRITE_FAULT)) return LastErrorFailure();
  HANDLE h = OpenForFlush(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS);
  // NTFS keeps its entry changes in its log in order, and every file flush
  // puts the log on the disk; where the system takes no flush of a folder
  // (Wine), there is none to give.
  if (h == INVALID_HANDLE_VALUE) return Status();
  FlushFileBuffers(h);
  CloseHandle(h);
  return Status();
}

Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (Injected(FileCall::List, ERROR_READ_FAULT)) return LastErrorFailure();
  // A folder given with a trailing backslash gets a second one; the system takes it.
  std::string pattern = folder + "\\*.*";
  const std::wstring longPattern = LongForm(pattern);
  if (!longPattern.empty()) return Done(ListLongFolder(longPattern, entries));
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const Status failure = LastErrorFailure();
    // An empty root folder has not even "." and "..".
    return failure.code() == ERROR_FILE_NOT_FOUND && QueryPath(folder).folder ? Status() : failure;
  }
  do {
    AddEntry(data.cFileName, data.dwFileAttributes, entries);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return Status();
}

std::string ExecutablePath() {
  char buffer[kMaxPath];
  return FromBuffer(buffer, GetModuleFileNameA(nullptr, buffer, kMaxPath));
}

std::string WindowsFolder() {
  char buffer[kMaxPath];
  return FromBuffer(buffer, GetWindowsDirectoryA(buffer, kMaxPath));
}

std::string SystemFolder() {
  char buffer[kMaxPath];
  return FromBuffer(buffer, GetSystemDirectoryA(buffer, kMaxPath));
}

File File::Opened(std::intptr_t handle, const std::string& path) {
  File file(handle);
  if (!file.IsOpen()) file.failure_ = FailureAt(path, false);
  return file;
}

Status File::NotOpen() {
  SetLastError(ERROR_INVALID_HANDLE);
  return LastErrorFailure();
}

File File::OpenRead(const std::string& path, Share share) {
  return Opened(Open(path, GENERIC_READ, OPEN_EXISTING, share), path);
}

File File::OpenWriteExisting(const std::string& path, Share share) {
  return Opened(Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, share), path);
}

File File::CreateWrite(const std::string& path, Share share) {
  return Opened(Open(path, GENERIC_WRITE, CREATE_ALWAYS, share), path);
}

File File::CreateNew(const std::string& path, Share share, bool* existed) {
  SetLastError(ERROR_SUCCESS);
  File file = Opened(Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, share), path);
  if (existed) *existed = !file.IsOpen() && file.failure_.cause() == Cause::AlreadyExists;
  return file;
}

void File::Close() {
  if (handle_ != kInvalid) {
    CloseHandle(ToHandle(handle_));
    // Marked invalid so that a second Close does nothing and cannot close a number the system has
    // since given to another handle.
    handle_ = kInvalid;
  }
}

std::int64_t File::Read(void* buffer, std::uint32_t count) {
  if (!IsOpen()) return ReadFailed(NotOpen());
  if (Injected(FileCall::Read, ERROR_READ_FAULT)) return ReadFailed(LastErrorFailure());
  DWORD read = 0;
  if (!ReadFile(ToHandle(handle_), buffer, count, &read, nullptr)) return ReadFailed(LastErrorFailure());
  return read;
}

Status File::Write(const void* buffer, std::uint32_t count) {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::Write, ERROR_DISK_FULL)) return Keep(LastErrorFailure());
  const char* data = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(ToHandle(handle_), data, count, &written, nullptr)) return Keep(LastErrorFailure());
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return Keep(LastErrorFailure());
    }
    data += written;
    count -= written;
  }
  return Status();
}

Status File::Flush() {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::Flush, ERROR_WRITE_FAULT)) return Keep(LastErrorFailure());
  return Keep(Done(FlushFileBuffers(ToHandle(handle_)) != FALSE));
}

Status File::Seek(std::uint64_t offset) {
  if (!IsOpen()) return Keep(NotOpen());
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return Keep(LastErrorFailure());
  }
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return Keep(Done(SetFilePointerEx(ToHandle(handle_), distance, nullptr, FILE_BEGIN) != FALSE));
}

Status File::SeekToEnd(std::uint64_t* newOffset) {
  if (!IsOpen()) return Keep(NotOpen());
  LARGE_INTEGER zero, end;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(ToHandle(handle_), zero, &end, FILE_END)) return Keep(LastErrorFailure());
  if (newOffset) *newOffset = static_cast<std::uint64_t>(end.QuadPart);
  return Status();
}

std::int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(ToHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

Status File::SetModificationTime(std::int64_t unixSeconds) {
  if (!IsOpen()) return Keep(NotOpen());
  if (Injected(FileCall::SetAttributes, ERROR_WRITE_FAULT)) return Keep(LastErrorFailure());
  // FILETIME counts 100 ns steps from 1601.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
  if (unixSeconds < -kSecondsFrom1601To1970) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Keep(LastErrorFailure());
  }
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>(unixSeconds + kSecondsFrom1601To1970) * 10000000ULL;
  FILETIME time;
  time.dwLowDateTime = ticks.LowPart;
  time.dwHighDateTime = ticks.HighPart;
  return Keep(Done(SetFileTime(ToHandle(handle_), nullptr, nullptr, &time) != FALSE));
}

Status RenameWithinVolume(const std::string& from, const std::string& to) {
  if (Injected(FileCall::Move, ERROR_WRITE_FAULT)) return LastErrorFailure();
  // Without MOVEFILE_COPY_ALLOWED another volume fails (ERROR_NOT_SAME_DEVICE).
  const bool renamed = OnTwoPaths(
      from, to, [](const char* a, const char* b) { return MoveFileExA(a, b, 0) != FALSE; },
      [](const wchar_t* a, const wchar_t* b) { return MoveFileExW(a, b, 0) != FALSE; });
  return renamed ? Status() : LastErrorFailure();
}

namespace {

// Flushes that wait together: Wine's FlushFileBuffers is an fsync, and ext4
// (like NTFS) lets the flushes waiting at the same time share one commit.
constexpr std::size_t kFlushThreads = 32;
constexpr std::size_t kLeastFilesPerThread = 16;

struct FlushSlice {
  std::vector<std::string> paths;
  Status flushed;
};

DWORD WINAPI FlushSliceProc(void* parameter) {
  FlushSlice* slice = static_cast<FlushSlice*>(parameter);
  slice->flushed = FlushFiles(slice->paths);
  return 0;
}

}  // namespace

Status FlushFileGroup(const std::vector<std::string>& paths) {
  const std::size_t wanted = (paths.size() + kLeastFilesPerThread - 1) / kLeastFilesPerThread;
  const std::size_t threads = wanted < kFlushThreads ? wanted : kFlushThreads;
  if (threads <= 1) return FlushFiles(paths);
  std::vector<FlushSlice> slices(threads);
  for (std::size_t i = 0; i < paths.size(); ++i) slices[i % threads].paths.push_back(paths[i]);
  std::vector<HANDLE> started;
  for (std::size_t i = 1; i < threads; ++i) {
    HANDLE h = CreateThread(nullptr, 0, FlushSliceProc, &slices[i], 0, nullptr);
    // A thread that cannot start leaves its share to this one.
    if (h) {
      started.push_back(h);
    } else {
      FlushSliceProc(&slices[i]);
    }
  }
  FlushSliceProc(&slices[0]);
  WaitForMultipleObjects(static_cast<DWORD>(started.size()), started.data(), TRUE, INFINITE);
  for (HANDLE h : started) CloseHandle(h);
  for (const FlushSlice& slice : slices) {
    if (!slice.flushed) return slice.flushed;
  }
  return Status();
}

}  // namespace platform
