/*
 * Reads an archive from disk in two independent ways: as raw bytes fed piece by piece to a
 * SHA-256, and as a ZIP whose entry names are listed without its folders.
 */
#include "update/sign/archive_file.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/crypto.h"
#include "update/zip/zip_archive.h"

namespace {

// Paths inside the updater's libraries are Windows-shaped; the platform maps them back.
std::string ProgramPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

bool HashFile(const std::string& path, std::string& hex) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  platform::Sha256 hash;
  std::vector<char> buffer(1 << 16);
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.Add(buffer.data(), static_cast<std::size_t>(file.gcount()));
  }
  // The read that meets the end sets the eof and fail bits together, so its short piece is still
  // hashed by gcount; a loop that stopped without eof read only part of the file.
  if (file.bad() || !file.eof()) return false;
  hex = hash.FinishHex();
  return !hex.empty();
}

bool ArchiveEntryNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  ZipArchive archive;
  if (!archive.Open(ProgramPath(path))) return false;
  for (int i = 0; i < archive.GetCount(); ++i) {
    ZipEntryInfo info;
    if (archive.GetEntryInfo(i, info) && !info.folder) names.push_back(info.name);
  }
  return true;
}
