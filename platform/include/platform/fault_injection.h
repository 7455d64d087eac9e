#pragma once
// Failing file calls on purpose, for tests of disk-full and write-failure paths,
// counting them, for tests of how many calls a piece of work makes, and
// watching what they change, for a crash-state test.
//
// Every file and folder call of the platform layer asks this seam first; when a
// fault is armed for its kind, the call fails as the system would (no bytes
// moved, the system's last error or errno set to a disk or I/O error). Nothing
// is armed unless a test arms it.

#include <string>

namespace platform {

enum class FileCall {
  Open,           // File::OpenRead, OpenWriteExisting, CreateWrite
  Read,           // File::Read
  Write,          // File::Write (fails as a full disk)
  Flush,          // File::Flush, FlushFiles, FlushFolder
  CreateFolder,   // MakeFolder
  RemoveFolder,   // RemoveEmptyFolder
  RemoveFile,     // RemoveFile
  Copy,           // CopyFileOver
  Move,           // MovePath
  List,           // ListFolder
  SetAttributes,  // SetAttribute, SetReadOnly, File::SetModificationTime
  Query,          // QueryPath (fails as a path that is not there)
};
constexpr int kFileCallKinds = static_cast<int>(FileCall::Query) + 1;

// Lets the next `succeeding` calls of the kind succeed, then makes the one after
// them fail; with `persistent`, every later call of that kind fails too (a disk
// that stays full). Safe to call while other threads make file calls.
void FailFileCallsAfter(FileCall kind, unsigned succeeding, bool persistent = true);
// Disarms every kind.
void ResetFileFaults();
// How many calls of the kind the seam has failed since the last reset.
unsigned FailedFileCalls(FileCall kind);

// How many calls of the kind passed the seam since the last reset, failed ones
// included, on every thread.
unsigned FileCallCount(FileCall kind);
void ResetFileCallCounts();

// What a call changed on the disk or in the system's cache, as a crash test
// needs it to build the states a power cut may leave. The POSIX half reports.
struct FileEvent {
  enum Kind {
    Open,          // handle opened at path; `truncated` when it was made empty or new
    Write,         // data written at the handle's position
    Seek,          // the handle's position set to `offset`
    Flush,         // the handle's data on the disk
    FlushPath,     // the data of the file at path on the disk (FlushFiles)
    FlushFolder,   // the entries of the folder at path on the disk
    Close,
    Move,          // path renamed to `to`
    Remove,        // the file at path removed
    MakeFolder,
    RemoveFolder,
    Copy,          // path copied to `to` (its data not yet flushed)
    ReadOnly,      // path read-only when `on`
  };
  Kind kind;
  long long handle = -1;
  std::string path, to, data;
  unsigned long long offset = 0;
  bool truncated = false, on = false;
};
using FileEventObserver = void (*)(const FileEvent& event, void* context);
// Hands every successful change to observer (null: none); one observer at a time.
void ObserveFileEvents(FileEventObserver observer, void* context);
// Reports an event to the observer, if any (the platform's halves call this).
void ReportFileEvent(const FileEvent& event);
bool FileEventsObserved();

// Makes RegistryHandle::Flush report that nothing reaches the disk, as it does
// under Wine, so that a native test can hold the registry back like a power cut.
void TreatRegistryFlushAsVolatile(bool volatileFlush);
bool RegistryFlushIsVolatile();

}  // namespace platform
