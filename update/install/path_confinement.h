#pragma once
// Which paths a journal record may name: only paths below the folders an
// install may change, each name below them plain (no "..", drive or stream,
// no separator, wildcard or control character). Checked before a
// record is written and again when a journal is read back.
#include <cstddef>
#include <string>
#include <vector>

// What the ANSI file calls take, the terminating zero among it.
constexpr std::size_t kAnsiPathLimit = 260;

// Whether path lies below root (with or without its trailing backslash),
// compared as the file system does, through plain names only.
bool IsBelow(const std::string& path, std::string root);

// Whether path lies below one of roots and is shorter than limit. An installed
// path stays within what the ANSI calls take; a pass's own part file beside it
// may be longer (its name is longer than a short file's).
bool IsReachable(const std::string& path, const std::vector<std::string>& roots,
                 std::size_t limit = kAnsiPathLimit);
