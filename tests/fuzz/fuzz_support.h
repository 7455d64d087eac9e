#pragma once
// What the fuzz programs share: a property check that stops the run with its
// reason, and a scratch folder on a memory file system.
#include <cstddef>
#include <cstdint>
#include <string>

// The entry every fuzz program defines; libFuzzer (or replay_main.cpp) calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A broken property: the message goes to standard error and the run aborts,
// so that libFuzzer keeps the input as a crash.
void Require(bool holds, const char* property);

// A folder made once per process (below /dev/shm when it is there), removed at
// exit. Program-shaped ('\\' separators) and native paths of it.
const std::string& ScratchFolder();
std::string NativePath(const std::string& programPath);

// Empties a folder below the scratch folder, making it when missing.
void ResetFolder(const std::string& programPath);
// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& programPath, std::string& bytes);
void WriteWholeFile(const std::string& programPath, const std::string& bytes);

}  // namespace fuzz
