#pragma once
// The updater's string table for a build without resources (strings 101, 102,
// 103, 105 and 106). On Win32 the .rc carries the same strings and wins; registering
// there changes nothing. Call once at start, before the first string is loaded.
void RegisterUpdateStrings();
