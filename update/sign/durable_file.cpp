/*
 * Reads whole files, and replaces a file in two steps. WriteTemporary puts the bytes on the disk
 * under the temporary name, then PlaceTemporary renames that file over the real one, so the second
 * must follow a successful first. A caller with several files can write them all before placing
 * any.
 */
#include "update/sign/durable_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on file, so it still reads as a success with no
  // bytes.
  text << file.rdbuf();
  bytes = text.str();
  return !file.bad();
}

// The suffix keeps the temporary file in the target's own folder, so the rename stays within one
// folder.
std::string TemporaryName(const std::string& path) { return path + ".update-sign-new"; }

bool FlushAndClose(std::FILE* file) {
  bool ok = std::fflush(file) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(file)) == 0;
#else
  ok = ok && ::fsync(fileno(file)) == 0;
#endif
  // fclose stands before ok so that the file is closed even when a flush failed.
  return std::fclose(file) == 0 && ok;
}

bool WriteTemporary(const std::string& path, const std::string& bytes) {
  const std::string temporary = TemporaryName(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // FlushAndClose comes first so that a short write still closes the file before it is removed.
  if (FlushAndClose(file) && written) return true;
  std::remove(temporary.c_str());
  return false;
}

bool PlaceTemporary(const std::string& path) {
  std::error_code failure;
  fs::rename(TemporaryName(path), path, failure);
  if (failure) return false;
#ifndef _WIN32
  // The rename itself lasts once the folder's entry is on the disk.
  const std::string folder = fs::path(path).parent_path().string();
  // A bare file name has no parent path, so the current folder is flushed instead.
  const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (handle < 0) return false;
  const bool flushed = ::fsync(handle) == 0;
  ::close(handle);
  return flushed;
#else
  return true;
#endif
}
