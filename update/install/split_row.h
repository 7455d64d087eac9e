#pragma once
// The fields of one install-script row: keyword "=" arguments separated by ",".
#include <string>
#include <vector>

// Replaces the list with the row's fields, at least five of them (the missing
// ones empty). "=" and "," always end a field, also inside double quotes, which
// stay part of the text; a ";" outside quotes ends the row. Always true.
bool SplitRow(const std::string& row, std::vector<std::string>& fields);
