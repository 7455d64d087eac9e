#pragma once
// Failing file calls on purpose, for tests of disk-full and write-failure paths.
//
// Every file and folder call of the platform layer asks this seam first; when a
// fault is armed for its kind, the call fails as the system would (no bytes
// moved, the system's last error or errno set to a disk or I/O error). Nothing
// is armed unless a test arms it.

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
};

// Lets the next `succeeding` calls of the kind succeed, then makes the one after
// them fail; with `persistent`, every later call of that kind fails too (a disk
// that stays full). Safe to call while other threads make file calls.
void FailFileCallsAfter(FileCall kind, unsigned succeeding, bool persistent = true);
// Disarms every kind.
void ResetFileFaults();
// How many calls of the kind the seam has failed since the last reset.
unsigned FailedFileCalls(FileCall kind);

}  // namespace platform
