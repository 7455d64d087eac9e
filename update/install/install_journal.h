#pragma once
// The journal of an install in progress: one record per line, each written and
// flushed before the step it announces, so that whatever ends the process, the
// journal on disk tells which steps may have happened. A line that did not
// reach the disk whole ends the journal there.
#include <string>
#include <vector>

#include "platform/fs.h"

struct JournalRecord {
  char kind = 0;                    // what the step does (see install_transaction.cpp)
  std::vector<std::string> fields;  // its paths, names and data, any bytes
};

class InstallJournal {
 public:
  // A new journal at path, replacing one there; false when it cannot be written.
  bool Create(const std::string& path);
  // Writes the record and flushes it; false when it is not known to be on disk.
  bool Append(const JournalRecord& record);
  void Close() { m_file.Close(); }

  // Every whole record of the journal at path; false when there is no journal.
  static bool Read(const std::string& path, std::vector<JournalRecord>& records);

 private:
  platform::File m_file;
};
