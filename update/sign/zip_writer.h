#pragma once
// Writes a ZIP archive (deflated entries by zlib, one volume, no Zip64) that the
// updater's reader unpacks. Each file streams through a fixed buffer, so the
// size of an entry never reaches the memory.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

class ZipWriter {
 public:
  ZipWriter() = default;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Creates (or replaces) the archive file. Every entry carries the time
  // modifiedAt (seconds since 1970), never its file's: the same folders give
  // the same bytes wherever and whenever they are packed.
  bool Open(const std::string& path, std::uint64_t modifiedAt, std::string& error);
  // Adds the file at source as the entry name (UTF-8, '/' separators).
  bool AddFile(const std::string& name, const std::filesystem::path& source, std::string& error);
  // Writes the central directory, flushes the file to the disk and closes it.
  bool Finish(std::string& error);

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool readOnly = false;
  };
  bool Write(const std::string& bytes);
  // Streams source through deflate into the archive, counting its sizes and
  // CRC into entry.
  bool DeflateData(std::FILE* source, const std::string& sourcePath, Entry& entry, std::string& error);
  std::FILE* m_file = nullptr;
  std::string m_path;
  std::uint16_t m_time = 0;
  std::uint16_t m_date = 0;
  std::vector<Entry> m_entries;
};
