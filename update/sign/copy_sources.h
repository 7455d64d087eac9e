#pragma once
// The maker's mistake that installs nothing: a COPY row whose source no archive
// of the document brings (the row's second argument is the entry's path).
#include <string>
#include <vector>

#include "update/document/update_info.h"

// The [FILES] COPY rows (as the parser read them) whose source is none of the
// entries (names as the ZIP reader gives them: ANSI, '\\' separators).
// Compared as Windows compares names: ASCII letters in either case.
std::vector<std::string> CopyRowsWithoutSource(const UpdateInfo& info, const std::vector<std::string>& entries);
