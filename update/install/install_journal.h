#pragma once
// The journal of an install in progress: one record per line, each on the disk
// before the step it announces (the records of a group of steps are flushed
// together), so that whatever ends the process or the power, the journal on
// disk tells which steps may have happened.
//
// Each line carries a checksum over the journal's header (which holds a number
// drawn for this journal alone), the line's position and its text: a line that
// a crash or the disk damaged, a line lost from the middle, lines in another
// order, or a line taken from another journal all fail it. The last line may
// be torn in any way (cut off, its start lost, zeros, a wrong sum): records are
// flushed before their steps begin, so the step of a record that did not reach
// the disk whole never began, and the journal reads as cut off there. A damaged
// line before the last keeps the whole journal from being acted on.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

struct JournalRecord {
  char kind = 0;                    // what the step does (see journal_grammar.h)
  std::vector<std::string> fields;  // its paths, names and data, any bytes
};

enum class JournalState {
  Missing,  // no journal: no pass was under way
  Whole,    // every record read (none when the header itself was cut off)
  Damaged,  // a record or the header is not what this program wrote: act on none
};

class InstallJournal {
 public:
  // A new journal at path, replacing one there; false when it cannot be written.
  bool Create(const std::string& path);
  // Writes the record, not yet flushed: records are flushed in groups, each
  // group before the steps it announces. False when it cannot be written.
  bool Append(const JournalRecord& record);
  // Puts what was appended on the disk; true at once when nothing is waiting.
  bool Flush();
  void Close() { m_file.Close(); }

  // The records of the journal at path; none unless it is Whole.
  static JournalState Read(const std::string& path, std::vector<JournalRecord>& records);

 private:
  platform::File m_file;
  std::string m_header;
  std::uint64_t m_nLines = 0;
  bool m_bWaiting = false;  // appended since the last flush
};

// The lowest digits of value in lower-case hex, leading zeros kept.
void AppendHex(std::string& out, std::uint64_t value, std::size_t digits);

// FNV-1a, 64 bits: the checksum of journal lines and of the files earlier builds made.
std::uint64_t Fnv64(const void* data, std::size_t size, std::uint64_t hash = 14695981039346656037ull);
