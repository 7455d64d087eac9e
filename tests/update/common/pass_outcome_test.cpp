// The outcome report's file: one line per note, the time first and the result
// last, replaced whole by each pass.
#include "update/common/pass_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

TEST(PassOutcomeTest, EachPassReplacesTheFileWithItsOwnLines) {
  tarvo_test::ScratchFolder scratch;
  const std::string path = scratch.Join("UpdateOutcome.txt");
  ClearOutcome();
  NoteOutcome("document", "refused: no signature line");
  NoteOutcome("download http://x/a.zip", "HTTP 404");
  ASSERT_TRUE(WriteOutcomeFile(path, "nothing to install"));
  std::string first = tarvo_test::ReadFile(path).value_or("");
  EXPECT_EQ(0u, first.find("time: ")) << first;
  const std::size_t body = first.find("\r\n") + 2;
  EXPECT_EQ("document: refused: no signature line\r\ndownload http://x/a.zip: HTTP 404\r\nresult: nothing to install\r\n",
            first.substr(body));

  // The next pass: the old lines are gone, a line end inside a text stays on its line.
  ClearOutcome();
  NoteOutcome("row failed", "COPY=a\r\nresult: installed");
  ASSERT_TRUE(WriteOutcomeFile(path, "not installed"));
  std::string second = tarvo_test::ReadFile(path).value_or("");
  EXPECT_EQ("row failed: COPY=a  result: installed\r\nresult: not installed\r\n",
            second.substr(second.find("\r\n") + 2));
  EXPECT_FALSE(WriteOutcomeFile("", "x")) << "no name, no file";
  EXPECT_EQ(1u, OutcomeLines().size());
  ClearOutcome();
}

}  // namespace
