// The ZIP reader on any file: opened, listed, every entry extracted into a
// folder of its own, once with the usual buffer and once with a tiny one. An
// input that does not begin with "PK" describes a hostile archive instead
// (hostile_zip.h), whose entries with a lying CRC-32 are never extracted.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/hostile_zip.h"
#include "platform/text.h"
#include "update/zip/zip_archive.h"

namespace {
namespace fs = std::filesystem;

struct Outcome {
  std::vector<ZipExtractResult> results;
  std::vector<std::string> files;  // what each extracted file entry holds
};

// Whether a relative path, read by characters of the ANSI code page as the
// system reads it (a trail byte may be 0x5C), has a segment that is empty or
// all dots and spaces, which Windows could take as "." or "..".
bool Climbs(const std::string& relative) {
  std::string segment;
  auto bad = [](const std::string& s) { return s.find_first_not_of(". ") == std::string::npos; };
  for (std::size_t i = 0; i < relative.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(relative[i]);
    if (platform::IsLeadByte(c) && i + 1 < relative.size()) {
      segment += relative.substr(i++, 2);
    } else if (c == '\\') {
      if (bad(segment)) return true;
      segment.clear();
    } else {
      segment += relative[i];
    }
  }
  return bad(segment);
}

// Every entry below a folder: no symbolic link, and the byte count of its files.
std::uint64_t WalkOutput(const std::string& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(fuzz::NativePath(folder), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    fuzz::Require(!it->is_symlink(), "extraction makes no symbolic link");
    if (it->is_regular_file()) total += it->file_size();
  }
  fuzz::Require(!error, "the output folder can be walked");
  return total;
}

Outcome ExtractAll(ZipArchive& archive, const std::string& folder, std::uint32_t bufferSize) {
  fuzz::ResetFolder(folder);
  Outcome outcome;
  std::uint64_t declared = 0;
  std::set<std::string> written;
  for (int i = 0; i < archive.GetCount(); ++i) {
    ZipEntryInfo info;
    fuzz::Require(archive.GetEntryInfo(i, info), "every listed entry has its record");
    const std::string target = archive.TargetPath(i, folder);
    const bool existed = !target.empty() && fs::exists(fuzz::NativePath(target));
    const ZipExtractResult result = archive.ExtractEntry(i, folder, bufferSize);
    outcome.results.push_back(result);
    if (target.empty()) {
      fuzz::Require(result == ZipExtractResult::CannotOpen, "a refused name is not extracted");
      continue;
    }
    fuzz::Require(target.compare(0, folder.size() + 1, folder + "\\") == 0, "the target lies in the folder");
    // A folder entry whose name is only separators or dots is the folder itself.
    const std::string relative = target.substr(folder.size() + 1);
    const bool climbs = Climbs(relative) && !(info.folder && relative.empty());
    if (climbs) std::fprintf(stderr, "target: %s\n", target.c_str());
    fuzz::Require(!climbs, "the target path does not climb");
    declared += info.uncompressedSize;
    std::string bytes;
    if (result == ZipExtractResult::Extracted && !info.folder) {
      fuzz::Require(fuzz::ReadWholeFile(target, bytes), "an extracted file is there");
      fuzz::Require(bytes.size() == info.uncompressedSize, "an extracted file has the listed size");
      const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                              static_cast<uInt>(bytes.size()));
      fuzz::Require(crc == info.crc32, "an extracted file has the listed CRC-32");
      written.insert(target);
    } else if (result != ZipExtractResult::Extracted && !info.folder && !existed && !written.count(target)) {
      struct stat st;
      const bool fileLeft = ::lstat(fuzz::NativePath(target).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      fuzz::Require(!fileLeft, "a failed extraction leaves no file behind");
    }
    outcome.files.push_back(bytes);
  }
  fuzz::Require(WalkOutput(folder) <= declared, "the output is bounded by the declared sizes");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string root = fuzz::ScratchFolder();
  const std::string path = root + "\\input.zip";
  const bool raw = size >= 2 && data[0] == 'P' && data[1] == 'K';
  std::size_t at = 0;
  const fuzz::HostileZip hostile =
      raw ? fuzz::HostileZip() : fuzz::BuildHostileZip([&] { return at < size ? data[at++] : 0u; });
  fuzz::WriteWholeFile(path, raw ? std::string(reinterpret_cast<const char*>(data), size) : hostile.bytes);
  ZipArchive archive;
  if (!archive.Open(path)) {
    fuzz::Require(archive.GetCount() == 0, "a refused archive lists nothing");
    return 0;
  }
  const Outcome usual = ExtractAll(archive, root + "\\a", ZipArchive::kDefaultBufferSize);
  for (std::size_t i = 0; i < hostile.entries.size() && i < usual.results.size(); ++i) {
    const fuzz::HostileEntry& entry = hostile.entries[i];
    if (entry.crcLies && !entry.shared && entry.name.back() != '\\') {
      fuzz::Require(usual.results[i] != ZipExtractResult::Extracted, "a CRC-32 mismatch is never extracted");
    }
  }
  // A tiny buffer must give the same results; it is slow, so only for small archives.
  std::uint64_t declared = 0;
  for (int i = 0; i < archive.GetCount(); ++i) {
    ZipEntryInfo info;
    archive.GetEntryInfo(i, info);
    declared += info.uncompressedSize;
  }
  if (declared <= 65536) {
    const Outcome tiny = ExtractAll(archive, root + "\\b", 7);
    fuzz::Require(tiny.results == usual.results, "a tiny read buffer gives the same results");
    fuzz::Require(tiny.files == usual.files, "a tiny read buffer gives the same files");
  }
  archive.Close();
  // Nothing was made beside the two output folders and the archive.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fuzz::NativePath(root), error)) {
    const std::string name = entry.path().filename().string();
    fuzz::Require(name == "input.zip" || name == "a" || name == "b" || name == "registry.dat",
                  "nothing is made outside the output folder");
  }
  return 0;
}
