#pragma once
// The count of background updaters that are running: one value seen by every
// running instance of the program on this machine, which drops back to 0 once
// none of them runs, also when one ended without giving its count back.
//
// Win32: a long in a section of the program image that the loader shares
// between all instances, changed with atomic increment and decrement. POSIX: a
// lock file; every counted instance holds a shared lock on it, which the
// system drops with the process.
namespace platform {

// Above 0 while some instance (this one included) holds a count.
int BackgroundInstanceCount();
// Counts the calling instance in; one RemoveBackgroundInstance gives it back.
void AddBackgroundInstance();
void RemoveBackgroundInstance();

}  // namespace platform
