#pragma once
// The journal's records, each written before its step:
//   F n path      the file at path is about to move to backup file n
//   f n           it has moved
//   B path part size crc    a file the pass brought (of that size and CRC-32)
//                 is about to be put at path, where nothing is: moved or
//                 copied to part beside it, then renamed to path
//   N path part size hash   the same for a file of that size and FNV-1a hash,
//                 copied to part, as earlier builds wrote it
//   D path        a folder is about to be made
//   R path ro     an empty folder (read-only when ro is "1") is about to be removed
//   M from to     from is about to be renamed to
//   K root sub    a key is about to be made, the topmost of those missing
//   X root sub name type data   a value is about to change; this was it, exact
//   v root sub name             a value that is not there is about to be written
//   T n root sub  a key tree, saved in backup file n, is about to be deleted
// (V, the ANSI form of X that early builds wrote, is not read: a journal that
// holds one is kept aside.)
// The settle file that ends a pass holds the W and Y records of
// registry_settle.h, then C (committed) or P (played back) with the time.
//
// A kind that this table does not hold, or a record whose fields do not fit
// its kind, is not sound: a journal holding one is played back not at all.
// A new kind gets its line here, its check in IsSoundRecord, its undo in
// playback.cpp, its folder in pass_end.cpp (FoldersOf) when it changes a
// folder's entries, and its end state in registry_settle.cpp when it changes
// the registry.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "update/install/install_journal.h"

// The marks that end a settle file.
constexpr char kCommittedMark = 'C';
constexpr char kPlayedBackMark = 'P';

// Whether a record is one this program writes, naming only paths below roots.
bool IsSoundRecord(const JournalRecord& record, const std::vector<std::string>& roots);

// Whether a record of a settle file is one this program writes.
bool IsSoundEndRecord(const JournalRecord& record);

// A registry root as a record holds it, and back.
std::string RootText(platform::RegistryRoot root);
platform::RegistryRoot RootOf(const std::string& text);

// The lowest digits of value in lower-case hex, as the records hold checksums.
std::string HexText(std::uint64_t value, std::size_t digits);
