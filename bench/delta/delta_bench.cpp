// delta_bench apply BASE PATCH RESULT: applies the patch with the updater's
// reader and prints the seconds it took, the result's SHA-256 and the
// process's peak resident memory in KiB (POSIX; "-" on Win32).
// delta_bench bare BASE PATCH RESULT: the same with the reader alone (stdio
// files, no hash), to set it beside librsync's patcher, which hashes nothing.
// delta_bench make BASE NEW PATCH: makes the patch as update-sign
// does and prints its size, the new file's and whether it is worth shipping.
// Paths are program paths (backslashes are fine, and Z: under Wine).
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "update/delta/patch_file.h"
#include "update/delta/patch_reader.h"
#ifdef TARVO_DELTA_MAKER
#include "update/sign/delta_maker.h"
#endif

namespace {

std::string PeakKib() {
#ifndef _WIN32
  rusage usage = {};
  if (getrusage(RUSAGE_SELF, &usage) == 0) return std::to_string(usage.ru_maxrss);
#endif
  return "-";
}

int Apply(const char* base, const char* patch, const char* result) {
  platform::RemoveFile(result);
  const auto start = std::chrono::steady_clock::now();
  const delta::PatchFileOutcome outcome = delta::ApplyPatchFile(base, patch, result, UINT64_MAX);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!outcome.ok) {
    std::fprintf(stderr, "delta_bench: %s\n", outcome.error.c_str());
    return 1;
  }
  std::printf("%.4f %s %s\n", took.count(), outcome.resultSha256.c_str(), PeakKib().c_str());
  return 0;
}

class StdioBase : public delta::PatchBase {
 public:
  StdioBase(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    return fseeko64(file_, static_cast<off64_t>(offset), SEEK_SET) == 0 && std::fread(data, 1, size, file_) == size;
  }

 private:
  std::FILE* file_;
  std::uint64_t size_;
};

class StdioSink : public delta::PatchSink {
 public:
  explicit StdioSink(std::FILE* file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override { return std::fwrite(data, 1, size, file_) == size; }

 private:
  std::FILE* file_;
};

int Bare(const char* basePath, const char* patchPath, const char* resultPath) {
  std::FILE* base = std::fopen(basePath, "rb");
  std::FILE* patch = std::fopen(patchPath, "rb");
  std::FILE* result = std::fopen(resultPath, "wb");
  if (!base || !patch || !result) return std::fprintf(stderr, "delta_bench: cannot open the files\n"), 1;
  const auto start = std::chrono::steady_clock::now();
  fseeko64(base, 0, SEEK_END);
  StdioBase source(base, static_cast<std::uint64_t>(ftello64(base)));
  StdioSink sink(result);
  delta::PatchReader reader(source, sink, UINT64_MAX);
  std::vector<char> piece(64 * 1024);
  bool ok = true;
  for (std::size_t got; ok && (got = std::fread(piece.data(), 1, piece.size(), patch)) > 0;) {
    ok = reader.Take(piece.data(), got);
  }
  ok = ok && reader.Finish() && std::fclose(result) == 0;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fclose(base);
  std::fclose(patch);
  if (!ok) return std::fprintf(stderr, "delta_bench: %s\n", reader.Error().c_str()), 1;
  std::printf("%.4f\n", took.count());
  return 0;
}

#ifdef TARVO_DELTA_MAKER
int Make(const char* base, const char* next, const char* patch) {
  const DeltaOutcome outcome = WriteDelta(base, next, patch);
  if (!outcome.made) {
    std::fprintf(stderr, "delta_bench: %s\n", outcome.error.c_str());
    return 1;
  }
  std::printf("%llu %llu %s\n", static_cast<unsigned long long>(outcome.patchSize),
              static_cast<unsigned long long>(outcome.fileSize), outcome.worthIt ? "patch" : "whole");
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "apply") == 0) return Apply(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "bare") == 0) return Bare(argv[2], argv[3], argv[4]);
#ifdef TARVO_DELTA_MAKER
  if (argc == 5 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3], argv[4]);
#endif
  std::fprintf(stderr, "usage: delta_bench apply|bare BASE PATCH RESULT | make BASE NEW PATCH\n");
  return 2;
}
