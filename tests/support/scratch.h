#pragma once
// Test helpers for real files and folders.
//
// The programs see paths in Windows shape ('\\' separators) on both builds; the
// POSIX half of the platform layer maps them to '/'. These helpers take and give
// paths in that same shape, so a test reads like the code it checks.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo_test {

// A fresh, empty folder for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, without a trailing backslash.
  const std::string& Path() const { return path_; }
  // Path() + '\\' + relative (relative written with '\\').
  std::string Join(const std::string& relative) const;

 private:
  std::string path_;
};

// A program-shaped path as this system's file calls take it.
std::filesystem::path ToNative(const std::string& programPath);
std::string FromNative(const std::filesystem::path& native);

// Writes bytes to a file, creating missing folders above it.
void WriteFile(const std::string& programPath, const std::string& bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& programPath);
bool Exists(const std::string& programPath);
// Removes a file or folder with everything in it, read-only entries included.
void RemoveTree(const std::string& programPath);
bool IsFolder(const std::string& programPath);

// A name unique to this process and call, for registry keys, files and ports.
std::string UniqueName(const std::string& stem);

}  // namespace tarvo_test
