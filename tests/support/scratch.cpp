/*
 * Gives tests throwaway folders and whole-file reads and writes on both Windows and POSIX. Paths
 * are passed around in the program's form, with backslashes; ToNative converts them just before
 * the file system is used, and FromNative converts back. A ScratchFolder makes a fresh folder
 * under the system's temporary directory and removes it through RemoveTree when it goes.
 */
#include "support/scratch.h"

#include <atomic>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define TARVO_GETPID _getpid
#else
#include <unistd.h>
#define TARVO_GETPID getpid
#endif

namespace tarvo_test {
namespace fs = std::filesystem;

#ifdef _WIN32
// The programs' paths are ANSI code page bytes; std::filesystem under MinGW
// takes narrow strings as UTF-8, so the conversion goes through the system.
std::filesystem::path ToNative(const std::string& programPath) {
  // The first call only measures and the second fills the string. An empty path gives n = 0, and
  // the second call is skipped.
  int n = MultiByteToWideChar(CP_ACP, 0, programPath.data(), static_cast<int>(programPath.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, programPath.data(), static_cast<int>(programPath.size()), &wide[0], n);
  return fs::path(wide);
}

// Trailing backslashes are dropped, so that Join can add its own separator without doubling it; a
// path of one character is left alone.
std::string FromNative(const std::filesystem::path& native) {
  const std::wstring& wide = native.native();
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string p(static_cast<std::size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &p[0], n, nullptr, nullptr);
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  return p;
}

static std::FILE* OpenNative(const fs::path& native, bool write) {
  return _wfopen(native.c_str(), write ? L"wb" : L"rb");
}
#else
// Every backslash becomes a slash, as POSIX treats a backslash as an ordinary character: "a\b"
// turns into "a/b".
std::filesystem::path ToNative(const std::string& programPath) {
  std::string p = programPath;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return fs::path(p);
}

std::string FromNative(const std::filesystem::path& native) {
  std::string p = native.string();
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  return p;
}

static std::FILE* OpenNative(const fs::path& native, bool write) {
  return std::fopen(native.c_str(), write ? "wb" : "rb");
}
#endif

// The process id keeps programs running at the same time apart, and the atomic counter keeps calls
// within one program apart, even from several threads.
std::string UniqueName(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  return stem + "-" + std::to_string(TARVO_GETPID()) + "-" + std::to_string(++counter);
}

ScratchFolder::ScratchFolder() {
  // Always a folder of its own: under Wine a process id comes again, and a
  // folder that an earlier process could not remove may still hold its files.
  const fs::path temp = fs::temp_directory_path();
  std::error_code ec;
  fs::create_directories(temp, ec);
  fs::path base;
  for (int tries = 0; tries < 1000; ++tries) {
    base = temp / UniqueName("tarvo-test");
    // create_directory returns false for a folder that is already there, so an existing one is
    // never taken over; the next try has a new counter value.
    if (fs::create_directory(base, ec)) break;
  }
  path_ = FromNative(base);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

void RemoveTree(const std::string& programPath) {
  std::error_code ec;
  // Tests leave read-only files behind on purpose; make them writable first.
  for (auto it = fs::recursive_directory_iterator(ToNative(programPath), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // An error that ended the walk, such as a missing folder, must not carry over into the steps
  // below.
  ec.clear();
  // The walk visits what lies below the folder but not the folder itself, which must be writable
  // too before its entries can be removed.
  fs::permissions(ToNative(programPath), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(ToNative(programPath), ec);
}

std::string ScratchFolder::Join(const std::string& relative) const { return path_ + "\\" + relative; }

void WriteFile(const std::string& programPath, const std::string& bytes) {
  fs::path native = ToNative(programPath);
  std::error_code ec;
  // Missing parent folders are made first, so a test can write "a\b\c.txt" into an empty scratch
  // folder in one call.
  if (native.has_parent_path()) fs::create_directories(native.parent_path(), ec);
  std::FILE* f = OpenNative(native, true);
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty string, so tests
// can tell the two apart.
std::optional<std::string> ReadFile(const std::string& programPath) {
  std::FILE* f = OpenNative(ToNative(programPath), false);
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool Exists(const std::string& programPath) {
  std::error_code ec;
  // With an error code passed in, a failed query counts as false instead of throwing.
  return fs::exists(ToNative(programPath), ec);
}

bool IsFolder(const std::string& programPath) {
  std::error_code ec;
  return fs::is_directory(ToNative(programPath), ec);
}

}  // namespace tarvo_test
