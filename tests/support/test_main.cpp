#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
  // The POSIX registry store: one per test process, so tests never see each
  // other's keys, unless the caller chose a store on purpose.
  std::filesystem::path store;
  if (!std::getenv("TARVO_REGISTRY_FILE")) {
    store = std::filesystem::temp_directory_path() / (tarvo_test::UniqueName("tarvo-registry") + ".db");
    setenv("TARVO_REGISTRY_FILE", store.c_str(), 1);
  }
#endif
  int result = RUN_ALL_TESTS();
#ifndef _WIN32
  if (!store.empty()) {
    std::error_code ec;
    std::filesystem::remove(store, ec);
    std::filesystem::remove(store.string() + ".lock", ec);
  }
#endif
  return result;
}
