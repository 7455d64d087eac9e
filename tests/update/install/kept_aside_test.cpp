// A journal that cannot be played back moves aside with its backup; a pass
// that fails the same way again, with the same files, keeps no second copy,
// and the outcome report says where the kept files are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/scratch.h"
#include "update/common/pass_outcome.h"
#include "update/install/install_journal.h"
#include "update/install/install_transaction.h"

namespace {

class KeptAsideTest : public testing::Test {
 protected:
  // The state a pass that cannot be played back leaves: a backup of one file
  // and a journal with a step no install may take.
  void LeaveUnplayable(const std::string& backedUp) {
    tarvo_test::WriteFile(backup_ + "1", backedUp);
    InstallJournal journal;
    ASSERT_TRUE(journal.Create(backup_ + "journal"));
    ASSERT_TRUE(journal.Append({'Q', {scratch_.Join("x")}}));
    journal.Close();
  }
  std::string Kept(int n) const { return backup_.substr(0, backup_.size() - 1) + "-kept-" + std::to_string(n); }
  std::string OutcomeOf(const std::string& key) const {
    std::string found;
    for (const std::string& line : OutcomeLines()) {
      if (line.compare(0, key.size() + 2, key + ": ") == 0) found = line;
    }
    return found;
  }

  tarvo_test::ScratchFolder scratch_;
  std::string backup_ = scratch_.Join("UpdateBackup\\");
};

TEST_F(KeptAsideTest, TheSameFailureTwiceKeepsOneCopy) {
  struct Start {
    std::string backedUp;
    int keptFolders;  // after this start
    std::string outcome;
  };
  const std::string reason = ": the journal of a pass that did not end names what no install may change";
  const Start starts[] = {
      {"original 1.0", 1, "kept aside: " + Kept(1) + reason},
      {"original 1.0", 1, "kept aside: " + Kept(1) + reason},
      {"original 1.0", 1, "kept aside: " + Kept(1) + reason},
      // Other files are no copy of the kept ones: they are kept too.
      {"another original", 2, "kept aside: " + Kept(2) + reason},
  };
  int n = 0;
  for (const Start& start : starts) {
    SCOPED_TRACE(testing::Message() << "start " << ++n);
    ClearOutcome();
    LeaveUnplayable(start.backedUp);
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, {scratch_.Path()}));
    EXPECT_FALSE(tarvo_test::Exists(backup_)) << "no new pass could begin";
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(k <= start.keptFolders, tarvo_test::Exists(Kept(k))) << k;
    const std::string line = OutcomeOf("kept aside");
    EXPECT_EQ(start.outcome, line.substr(0, start.outcome.size())) << line;
  }
  EXPECT_EQ("original 1.0", tarvo_test::ReadFile(Kept(1) + "\\1").value_or(""));
  EXPECT_EQ("another original", tarvo_test::ReadFile(Kept(2) + "\\1").value_or(""));
}

}  // namespace
