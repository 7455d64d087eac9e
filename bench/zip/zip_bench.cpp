// zip_bench <archive> <folder>: extracts every entry of the archive into the
// folder (which must exist) with the updater's reader, the way the unpack step
// does; exit code 0 when every entry came out. Paths are as the shell gives them.
#include <cstdio>
#include <string>

#include "update/zip/zip_archive.h"

namespace {
std::string ProgramPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zip_bench <archive> <folder>\n");
    return 2;
  }
  ZipArchive archive;
  if (!archive.Open(ProgramPath(argv[1]))) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::string folder = ProgramPath(argv[2]) + "\\";
  int failed = 0;
  for (int i = 0; i < archive.GetCount(); ++i) {
    ZipExtractResult result = archive.ExtractEntry(i, folder, ZipArchive::kDefaultBufferSize);
    if (result != ZipExtractResult::Extracted) {
      ZipEntryInfo info;
      archive.GetEntryInfo(i, info);
      std::fprintf(stderr, "entry %d (%s): result %d\n", i, info.name.c_str(), static_cast<int>(result));
      ++failed;
    }
  }
  archive.Close();
  return failed == 0 ? 0 : 1;
}
