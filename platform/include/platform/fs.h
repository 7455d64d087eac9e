#pragma once
// Files and folders.
//
// Paths are Windows-shaped byte strings of the ANSI code page ('\\' separators,
// as the programs write them). The POSIX half maps '\\' to '/' at the system call
// and gives paths back in the same Windows shape, so callers are one piece of code.
//
// Names avoid the Win32 macros (DeleteFile, CopyFile, CreateFile, ...) on purpose.
//
// A call that can fail gives a Status (status.h): it tests true on success,
// and on failure says why (disk full, access denied, file in use, ...).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// The longest path, in bytes, that the file calls below take. Win32's ANSI
// calls stop at MAX_PATH (260 with the terminating zero); past that, the
// calls reach a path in its \\?\ form, which holds far more.
constexpr std::size_t kLongestPath = 4095;

struct PathInfo {
  bool exists = false;
  bool folder = false;
  bool readOnly = false;
};
// What the system knows of a path (GetFileAttributesA).
PathInfo QueryPath(const std::string& path);

enum class FileAttribute {
  Normal,     // FILE_ATTRIBUTE_NORMAL: no read-only, hidden or system
  Temporary,  // FILE_ATTRIBUTE_TEMPORARY alone (also clears read-only)
};
// Replaces every attribute of the path by this one; false when the path is missing.
Status SetAttribute(const std::string& path, FileAttribute attribute);
// Sets or clears the read-only attribute alone, keeping the others.
Status SetReadOnly(const std::string& path, bool readOnly);
// Replaces the attributes of the path by the MS-DOS ones in the value (as an
// archive entry records them): read-only 0x01, hidden 0x02, system 0x04 and
// archive 0x20; none of them gives a normal file. POSIX keeps read-only alone.
Status SetDosAttributes(const std::string& path, std::uint32_t attributes);

// Creates one folder, with default security; its parent must exist.
Status MakeFolder(const std::string& path);
// Removes an empty folder.
Status RemoveEmptyFolder(const std::string& path);

// NotFound: the folder is there but the file is not (ERROR_FILE_NOT_FOUND); a
// missing folder, a folder given as the file, or a read-only file is Failed,
// its cause noted for the thread (status.h).
enum class RemoveResult { Removed, NotFound, Failed };
RemoveResult RemoveFile(const std::string& path);
// Copies a file, replacing an existing target.
Status CopyFileOver(const std::string& from, const std::string& to);
// Moves a file or folder. Fails when the target exists; a file moves across
// volumes (copied, then the source removed), a folder does not.
Status MovePath(const std::string& from, const std::string& to);

// Puts the data of the files on the disk as one group (the writes of all
// started first, then waited for: FlushFileBuffers, fsync); false when one of
// them is missing or did not reach the disk.
Status FlushFiles(const std::vector<std::string>& paths);

// Renames a file or folder within its volume in one call: never copies, never
// replaces, and asks nothing of the target first (under Wine each lookup of a
// name that is not there reads the whole folder). Fails when the target exists
// or is on another volume, leaving both paths as they were.
Status RenameWithinVolume(const std::string& from, const std::string& to);

// FlushFiles for a large group: where each flush waits for its own commit of
// the file system's log (FlushFileBuffers), several are waited for at once so
// that they share commits. A failure when one of them could not be flushed.
Status FlushFileGroup(const std::vector<std::string>& paths);

// Puts the folder's entries (names made, renamed or removed in it) on the
// disk, where the system does not keep them in order by itself. POSIX: fsync
// of the folder. Win32: FlushFileBuffers of the folder where the system takes
// it (NTFS needs none: its log keeps entry changes in order, and the next
// file flush puts them on the disk), else nothing.
Status FlushFolder(const std::string& path);

struct FolderEntry {
  std::string name;
  bool folder = false;
  bool readOnly = false;
};
// The entries of a folder ("." and ".." left out), in the file system's order.
// False when the folder cannot be searched (missing, no access). The search is
// "%s\\*.*": a folder given with a trailing backslash gets a second one, which
// the system accepts.
Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The short (8.3) form of an existing path (GetShortPathNameA, 260 bytes), or
// the path unchanged when the system gives none; POSIX has none.
std::string ShortPath(const std::string& path);

// The running program's own file (GetModuleFileNameA); empty when it cannot be
// had or does not fit 260 bytes.
std::string ExecutablePath();
// The Windows and system folders (GetWindowsDirectoryA, GetSystemDirectoryA).
// On POSIX they are settings: TARVO_WINDIR and TARVO_WINSYSDIR, with defaults
// below the user's data folder.
std::string WindowsFolder();
std::string SystemFolder();

// An open file; closes itself.
class File {
 public:
  enum class Share { None, ReadersOnly, All };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // An existing file, for reading.
  static File OpenRead(const std::string& path, Share share);
  // An existing file, for writing (and reading), positioned at its start.
  static File OpenWriteExisting(const std::string& path, Share share);
  // A new, empty file for writing; an existing one is truncated.
  static File CreateWrite(const std::string& path, Share share);
  // A file that did not exist, made by this call alone (CREATE_NEW, O_EXCL),
  // for reading and writing. `existed` tells a name that is taken from any
  // other failure.
  static File CreateNew(const std::string& path, Share share, bool* existed = nullptr);

  bool IsOpen() const { return handle_ != kInvalid; }
  void Close();
  // Why the open failed, or the latest failed call on the file; success when
  // neither failed.
  Status Failure() const { return failure_; }

  // Bytes read, 0 at the end; -1 on failure.
  std::int64_t Read(void* buffer, std::uint32_t count);
  // Success when every byte was written.
  Status Write(const void* buffer, std::uint32_t count);
  // Success once what was written is on the disk (FlushFileBuffers, fsync).
  Status Flush();
  Status Seek(std::uint64_t offset);
  Status SeekToEnd(std::uint64_t* newOffset = nullptr);
  // The size in bytes, or -1 when it cannot be had.
  std::int64_t Size() const;
  // Sets the last-write time, in seconds since 1970 (UTC).
  Status SetModificationTime(std::int64_t unixSeconds);

 private:
  static constexpr std::intptr_t kInvalid = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  // The file of an open's handle, with the failure when there is none.
  static File Opened(std::intptr_t handle, const std::string& path);
  static Status NotOpen();
  Status Keep(Status status) {
    if (!status) failure_ = status;
    return status;
  }
  std::int64_t ReadFailed(Status status) {
    failure_ = status;
    return -1;
  }

  std::intptr_t handle_ = kInvalid;
  Status failure_;
};

}  // namespace platform
