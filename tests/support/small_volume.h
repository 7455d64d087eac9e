#pragma once
// The small volume of the disk-full tests: a 1 MiB tmpfs that the CTest
// fixture of tests/tools/small_volume.cmake mounts, emptied for each test.
#include <string>

namespace tarvo_test {

// The volume as a program path, emptied; empty when there is none, with the
// reason in `missing`.
std::string EmptySmallVolume(std::string& missing);

}  // namespace tarvo_test

// Skips the test, saying why, when the volume could not be mounted.
#define TARVO_SMALL_VOLUME_OR_SKIP(variable)                          \
  std::string variable;                                               \
  {                                                                   \
    std::string missing_;                                             \
    variable = tarvo_test::EmptySmallVolume(missing_);                \
    if (variable.empty()) GTEST_SKIP() << "no small volume: " << missing_; \
  }
