#pragma once
// The undo steps: a pass's journal played back in reverse, to the state
// before it. Each undo can be repeated, so a playback that is itself cut off
// is simply played again at the next start. An undo also holds for a step
// whose record reached the disk but which never began (records are flushed in
// groups ahead of their steps).
//
// Playback takes away only what the pass made: a file it made is removed while
// it is still the file it made (size and checksum), a folder while it is empty.
// Where the user's things are in the way (a file at a path the pass made, both
// names of a rename), that step is left undone and reported.
#include <string>
#include <vector>

#include "update/install/install_journal.h"

// How one step, or a whole playback, went back.
enum class Undo {
  Done,      // as before the step
  Conflict,  // left as it is: the user's things are in the way; trying again changes nothing
  Retry,     // failed now (a held file, a full disk): the next start tries again
};

// Plays back the sound records (journal_grammar.h) of a pass whose backup
// files lie in folder. Every step is tried, whatever an earlier one gave; the
// result is the worst of them.
Undo PlayBack(const std::vector<JournalRecord>& records, const std::string& folder);
