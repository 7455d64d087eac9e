#pragma once
// The kept-aside policy: a journal that is damaged, names what no install may
// change, or cannot be played back is neither acted on nor thrown away. Its
// folder moves aside whole ("UpdateBackup-kept-N"), with the reason beside it,
// so that nothing of it is lost and the next pass can begin.
#include <string>

// Moves the pass's folder aside with the reason, and names it in the outcome
// report. A failure the same as the last one kept, with the same files, keeps
// no second copy. False (and all left in place for the next start) when the
// folder cannot move.
bool MoveAside(const std::string& folder, const std::string& reason);

// A playback failed now and is tried again at the next start, but not for
// ever: a step that failed at kMaxPlaybackAttempts starts in a row will not
// come right by itself, and the folder then moves aside.
constexpr unsigned kMaxPlaybackAttempts = 10;
void CountFailedPlayback(const std::string& folder);
