#pragma once
// The end of a pass on the disk, committed or played back: what its steps
// changed is flushed, then the settle file beside the journal holds the
// registry's end state (registry_settle.h) and C or P with the time. That is
// the point from which the pass counts as ended; only then do the journal and
// the backup go. The settle file stays until a start finds the registry
// matching it and on the disk (RegFlushKey on Windows, the store's own flush
// natively; under Wine, whose flush does nothing, once it had the time to get
// there); a row the disk lost is put back first.
#include <string>
#include <vector>

#include "update/install/install_journal.h"

// Ends a pass whose journal held records and whose registry rows end as end
// says, with mark. False, with the journal in place, when the end cannot be
// made durable.
bool EndPass(const std::string& folder, const std::vector<JournalRecord>& records,
             const std::vector<JournalRecord>& end, char mark);

// Plays the records back and ends the playback as it went: the journal and
// backup go when every step was undone, move aside when some could not be, and
// stay for the next start when a step failed now (kept_aside.h). True when
// nothing is left to play back (a settle file may stay).
bool PlayBackAndEnd(const std::vector<JournalRecord>& records, const std::string& folder);

// What a start finds of a settle file in folder.
enum class SettleFound {
  None,     // none, or one cut off before its mark (removed)
  Kept,     // acted on, and kept: the registry is not yet surely on the disk
  Gone,     // acted on, and removed
  Damaged,  // not what this program writes: nothing of it was acted on
};
// Acts on the settle file a pass left in folder: the registry's lost end
// states are put back. It goes once the registry matched it and is on the
// disk (or had the time to get there).
SettleFound SettleLeft(const std::string& folder);
