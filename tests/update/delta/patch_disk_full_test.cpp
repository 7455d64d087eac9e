// Patching onto a disk that fills up: a real 1 MiB tmpfs (see
// tests/tools/small_volume.cmake) and a result of 4 MiB, then a small one.
#include <gtest/gtest.h>

#include <string>

#include "delta_cases.h"
#include "support/scratch.h"
#include "support/small_volume.h"
#include "update/delta/patch_file.h"

namespace {

std::string CasePath(const std::string& name) { return std::string(TARVO_DELTA_CASES) + "\\" + name; }

TEST(PatchDiskFull, AResultTheDiskCannotHoldFailsAndLeavesNoFile) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  const std::string result = volume + "\\result";
  delta::PatchFileOutcome outcome = delta::ApplyPatchFile(
      CasePath("insert_1mib_mid.base"), CasePath("insert_1mib_mid.patch"), result, UINT64_MAX);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("the result cannot be written"), std::string::npos) << outcome.error;
  EXPECT_FALSE(tarvo_test::Exists(result)) << "the partly written result is removed";
  // Its space is free again: a small result fits.
  outcome = delta::ApplyPatchFile(CasePath("empty_base.base"), CasePath("empty_base.patch"), result, UINT64_MAX);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(tarvo_test::ReadFile(result), tarvo_test::ReadFile(CasePath("empty_base.new")));
}

}  // namespace
