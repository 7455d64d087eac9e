/*
 * Takes the test volume from the environment, empties it and returns its path, or an empty string
 * with the reason in the out-parameter.
 */
#include "support/small_volume.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/scratch.h"

namespace tarvo_test {

std::string EmptySmallVolume(std::string& missing) {
  const char* volume = std::getenv("TARVO_SMALL_VOLUME");
  if (!volume || !*volume) {
    missing = "TARVO_SMALL_VOLUME is not set (the test runs through CTest)";
    return std::string();
  }
  if (auto refused = ReadFile(std::string(volume) + ".refused")) {
    missing = *refused;
    return std::string();
  }
  std::error_code error;
  // When the folder cannot be opened the iterator starts at its end, so nothing is removed and the
  // error is reported below.
  for (const auto& entry : std::filesystem::directory_iterator(ToNative(volume), error)) {
    RemoveTree(FromNative(entry.path()));
  }
  if (error) {
    missing = "the volume cannot be read: " + error.message();
    return std::string();
  }
  return volume;
}

}  // namespace tarvo_test
