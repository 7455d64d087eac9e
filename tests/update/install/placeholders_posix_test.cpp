// The POSIX Windows folder is a setting, so this build can make its lookup
// fail: an empty value is looked up again at the next expansion, a found one is
// kept. A program of its own, so that this is the process's first expansion.
#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"
#include "update/install/placeholders.h"

namespace {

TEST(ExpandPlaceholders, EmptyValueTriedAgainFoundValueKept) {
  const std::string tooLong = "/" + std::string(300, 'w');
  {
    tarvo_test::ScopedEnv windir("TARVO_WINDIR", tooLong.c_str());
    EXPECT_EQ(ExpandPlaceholders("<WINDIR>\\fonts", ""), "\\fonts") << "an empty value removes the placeholder";
  }
  {
    tarvo_test::ScopedEnv windir("TARVO_WINDIR", "/opt/windows");
    EXPECT_EQ(ExpandPlaceholders("<WINDIR>\\fonts", ""), "\\opt\\windows\\fonts");
  }
  tarvo_test::ScopedEnv windir("TARVO_WINDIR", "/somewhere/else");
  EXPECT_EQ(ExpandPlaceholders("<WINDIR>", ""), "\\opt\\windows");
}

TEST(ExpandPlaceholders, ProgramFilesWithoutTheRegistryValueKeepsTheDoubledBackslash) {
  // Every test process has a registry store of its own, empty at start.
  EXPECT_EQ(ExpandPlaceholders("<PROGRAMFILES>\\Tarvo", ""), "C:\\Program Files\\\\Tarvo");
}

}  // namespace
