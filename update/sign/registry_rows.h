#pragma once
// The maker's [REGISTRY] rows file: UTF-8 (a byte order mark allowed), one row
// a line, blank lines and "//" comments passed over. Each row is converted to
// code page 949 and read back as the updater reads it; a row it would read
// otherwise than the line says is refused.
#include <string>
#include <vector>

// The rows in code page 949, or false with "PATH line N: reason".
bool ReadRegistryRows(const std::string& path, std::vector<std::string>& rows, std::string& error);

// Why the updater would not do what the row (code page 949, its ends trimmed)
// says; empty when it would.
std::string RegistryRowProblem(const std::string& row);
