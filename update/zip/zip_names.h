#pragma once
// Entry names of a ZIP archive as the updater sees them.
#include <string>

// The stored name in the ANSI code page, with every '/' turned into '\\':
// from UTF-8 when the entry says so (general purpose bit 11), else from the
// OEM code page.
std::string ZipNameToAnsi(const std::string& stored, bool utf8);

// The part of an entry name (in the shape ZipNameToAnsi gives) that is written
// below the target folder: without a drive ("C:") and leading backslashes,
// with empty and "." segments dropped and no trailing backslash. False when a
// segment would climb out of the folder ("..") or is unsafe (platform::IsUnsafeName);
// the result may be empty (a name of only separators, which names the folder
// itself).
bool SafeRelativeName(const std::string& name, std::string& relative);

// The longest name of one file or folder an entry may give, in bytes of the
// code page: NTFS holds 255 UTF-16 units, and no character takes fewer bytes
// than units.
constexpr std::size_t kMaxNameBytes = 255;

// Whether every segment of a relative name (segments separated by '\\', a
// lead byte's pair never split) fits kMaxNameBytes.
bool NamesFit(const std::string& relative);
