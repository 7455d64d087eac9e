#pragma once
// What the archives of one pass brought into the update folder: the only files
// its COPY rows may take, so that nothing an earlier pass left behind (or
// anything else that lies there) is ever installed.
#include <map>
#include <string>
#include <vector>

#include "update/install/file_identity.h"

class PassFiles {
 public:
  // A file an archive of this pass unpacked, by its full path, with the size
  // and CRC-32 the archive gave for it; a folder (a directory entry) is not flushed.
  void Add(const std::string& path, const FileIdentity& identity, bool folder = false);
  // What the archive said of the file at path; null when no archive brought it.
  const FileIdentity* Find(const std::string& path) const;
  bool Empty() const { return m_paths.empty(); }
  // Puts on the disk, as one group, every file added since the last call, so
  // that no file is renamed into place before its bytes are there. False when
  // one cannot be flushed.
  bool FlushAdded();

  // Counts a COPY row that installed one of them.
  void CountCopy() { ++m_nCopied; }
  unsigned Copied() const { return m_nCopied; }

 private:
  std::map<std::string, FileIdentity> m_paths;  // by the path as FoldedPath gives it
  std::vector<std::string> m_unflushed;          // as added
  unsigned m_nCopied = 0;
};

// A path as Windows compares it: ASCII letters in one case and '/' as '\',
// double-byte characters as they are.
std::string FoldedPath(const std::string& path);
