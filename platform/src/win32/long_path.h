#pragma once
// Paths past what the ANSI file calls take (MAX_PATH, 248 for a folder to
// make): the W calls reach them in their \\?\ form, up to the system's limit.
#include <string>

namespace platform {

// The \\?\ form of an absolute path ("X:\..." or "\\server\share\...") of 248
// bytes or more; empty for a shorter one, which the ANSI call takes as it is,
// and for one the system would have tidied first (a relative path, "." or
// ".." segments, '/', a name ending in a dot or blank), which the \\?\ form
// would take literally: such a path fails as it did.
std::wstring LongForm(const std::string& path);

// Wide text (a found name) in the ANSI code page; empty when it has no form there.
std::string WideToAnsi(const std::wstring& text);

}  // namespace platform
