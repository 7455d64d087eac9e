/*
 * Ends a run at the first property that does not hold, and keeps the files a fuzz input works on.
 * Callers pass paths with '\\' separators; each file helper turns them native itself just before
 * it touches the disk. The scratch folder is made on the first request and keeps its name for the
 * rest of the process.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fuzz {
namespace fs = std::filesystem;

void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

namespace {

std::string MakeScratch() {
  std::error_code ignored;
  std::string base = fs::is_directory("/dev/shm", ignored) ? "/dev/shm" : fs::temp_directory_path().string();
  std::string pattern = base + "/tarvo-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real folder
  // afterwards.
  Require(::mkdtemp(&pattern[0]) != nullptr, "a scratch folder can be made");
  return pattern;
}

struct Scratch {
  std::string native = MakeScratch();
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(native, ignored);
  }
};

}  // namespace

// "/tmp/x" is handed out as "\\tmp\\x"; NativePath turns it back.
const std::string& ScratchFolder() {
  static Scratch scratch;
  static const std::string program = [] {
    std::string p = scratch.native;
    for (char& c : p) {
      if (c == '/') c = '\\';
    }
    return p;
  }();
  return program;
}

std::string NativePath(const std::string& programPath) {
  std::string p = programPath;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

void ResetFolder(const std::string& programPath) {
  std::error_code ignored;
  const fs::path native = NativePath(programPath);
  // Extracted files may be read-only: give every entry its write bit first.
  for (auto it = fs::recursive_directory_iterator(native, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // With nofollow a symbolic link's target, which may lie outside the folder, keeps its
    // permissions.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
  }
  fs::remove_all(native, ignored);
  fs::create_directories(native, ignored);
}

bool ReadWholeFile(const std::string& programPath, std::string& bytes) {
  std::ifstream in(NativePath(programPath), std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  // An empty file sets only out's fail bit, so it still gives empty bytes and true.
  out << in.rdbuf();
  bytes = out.str();
  return true;
}

void WriteWholeFile(const std::string& programPath, const std::string& bytes) {
  std::ofstream out(NativePath(programPath), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out), "the scratch file can be written");
}

}  // namespace fuzz
