#pragma once
// Texts of sizes, speeds and durations as the transfer dialog shows them.
// Decimals round to the nearest, a tie away from zero.
#include <cstdint>
#include <string>

// "1023 Bytes", "2 KB", "1.00 MB", "1.00 GB", "1.000 TB".
std::string FormatSize(std::uint64_t bytes);
// "?" for 0, "59 초", "1:00 분", "1:00 시간", "1 일 1 시간".
std::string FormatDuration(std::uint64_t seconds);
// "07", "10".
std::string FormatTwoDigits(std::uint64_t n);
