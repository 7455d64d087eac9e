#pragma once
// The maker's UTF-8 text in code page 949, the updater's, refused rather than
// turned into '?' where the code page has no such character.
#include <string>

// False with the reason (the first character that does not convert, and its
// column) when the text is no UTF-8 or holds a character code page 949 lacks.
bool Utf8ToCodePage(const std::string& utf8, std::string& ansi, std::string& problem);
