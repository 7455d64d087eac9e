#pragma once
// The registry's end state of a pass, written down so that it does not depend
// on the registry reaching the disk. The journal's registry records (K, X, v,
// T) name what the pass touched; at its end the transaction writes, for each
// of them, the state it ended in and the state a power cut could bring back:
//   W root sub name endExists endType endData lostExists lostType lostData
//   Y root sub endExists      a key there or not (a key the pass made: it
//                             and every key below it)
// and then C (committed) or P (played back) with the time. A later start puts
// back every end state it finds lost (the registry holds the lost state, not
// the end one); what holds anything else was changed since and stays.
#include <cstdint>
#include <vector>

#include "update/install/install_journal.h"

// W and Y records for what the pass's records touched: the end state as the
// registry holds it now, the lost one as it was before the pass.
std::vector<JournalRecord> RegistryEndRecords(const std::vector<JournalRecord>& records);
// For a playback: the lost state of each value is the pass's own, as before
// (the end state of the same value among records read before the playback).
void TakeLostFrom(std::vector<JournalRecord>& end, const std::vector<JournalRecord>& before);

enum class Settle {
  Matched,  // every end state was there
  Put,      // some were lost and are put back
  Failed,   // a write failed: tried again at the next start
};
// Puts back the lost end states of the W and Y records among records.
Settle SettleRegistry(const std::vector<JournalRecord>& records);

// Flushes the keys the W and Y records name; true only where that puts them on
// the disk.
bool FlushRegistry(const std::vector<JournalRecord>& records);
