#pragma once
// What tells a file the pass made from one put there since: its size and
// CRC-32. An archive gives both for what it brings (checked as it was
// unpacked), so a file moved into place is never read again; only a playback
// reads the file to compare.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FileIdentity {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The identity of the file at path; false when it cannot be read whole.
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

// Hands every byte of the file at path to take, in large pieces; false when
// it cannot be read whole.
bool ReadFilePieces(const std::string& path, const std::function<void(const char*, std::size_t)>& take);
