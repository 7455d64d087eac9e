// The file calls a whole pass makes per file, counted through the platform's
// file seam: from the click to the end, for releases of 1, 65 and 10,000 small
// files with one COPY row each. A count, not a time, so that a lookup that
// creeps back in fails on any machine (under Wine a lookup of a name that is
// not there reads the whole folder, and a thousand files made each pass slower
// with the square of their count).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/fault_injection.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "update/common/trace.h"
#include "update_dialog_headless.h"

namespace {

namespace headless = platform::headless;
using platform::FileCall;

const char* const kComplete = "업데이트가 완료되었습니다.";

struct Budget {
  FileCall kind;
  const char* name;
  int perFile;  // the most each file beyond the first may cost
};
// What one file needs: the unpack reads its local header and data, creates and
// writes it and sets its time (a plain file keeps the attributes it was made
// with); the install looks up its source, its folder and the source again (its
// target and a free name beside it are found in the folder's listing, read
// once), writes the journal's record ahead of the step (the records of a group
// of COPY rows share one flush), flushes the file in the group of unpacked
// files before the first rename and renames it into place in one call (the
// name beside it is only for a move to another volume). Nothing is removed:
// the source moved away is not looked for again.
const Budget kBudgets[] = {
    {FileCall::Query, "lookups (QueryPath)", 3},
    {FileCall::RemoveFile, "file removals", 0},
    {FileCall::SetAttributes, "attribute and time changes", 1},
    {FileCall::Open, "opens", 1},
    {FileCall::Read, "reads", 3},
    {FileCall::Write, "writes", 2},
    {FileCall::Flush, "flushes", 1},
    {FileCall::Move, "moves", 1},
    {FileCall::Copy, "copies", 0},
    {FileCall::List, "folder listings", 0},
    {FileCall::CreateFolder, "folders made", 0},
    {FileCall::RemoveFolder, "folders removed", 0},
};
// The calls of a pass that do not depend on its files may differ by one or two
// between passes (1 call in 64 files is 0.016 a file).
constexpr double kSlack = 0.02;

// The counts start once the archive is downloaded: the download's calls grow
// with its bytes and with how the server's pieces arrive, not with its files.
void StartCountingAfterTheDownload(const std::string& text) {
  if (text.compare(0, 12, "Downloaded \"") == 0) platform::ResetFileCallCounts();
}

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%05d.txt", i);
  return name;
}

class PassFileCalls : public UpdateDialogHeadless {
 protected:
  // Runs the pass of the archive of count files and returns the calls of each
  // kind from the click to the end; every file is checked in place.
  std::map<FileCall, unsigned> Pass(int count) {
    std::string rows;
    for (int i = 0; i < count; ++i) rows += CopyRow(FileName(i)) + "\n";
    RunningDialog run(Document("DOWNLOADURL=" + Serve("files-" + std::to_string(count) + ".zip") + "\n", rows), 1);
    std::map<FileCall, unsigned> calls;
    EXPECT_NE(run.Window(), 0u);
    if (!run.Window()) return calls;
    platform::ResetFileCallCounts();
    SetTraceSink(StartCountingAfterTheDownload);
    EXPECT_TRUE(tarvo_test::ui::PressButton(run.Window(), IDC_UPDATE));
    EXPECT_TRUE(headless::FireTimer(run.Window(), 1001));
    EXPECT_TRUE(run.JobFinished());
    SetTraceSink(nullptr);
    for (const Budget& b : kBudgets) calls[b.kind] = platform::FileCallCount(b.kind);
    EXPECT_EQ(headless::ControlText(run.Window(), IDC_MESSAGE), kComplete);
    EXPECT_TRUE(headless::FireTimer(run.Window(), 1009));
    EXPECT_EQ(run.Finish(), platform::kIdOk);
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
      if (tarvo_test::ReadFile(Installed(FileName(i))) != "file " + std::to_string(i) + "\n") ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << count << " files";
    EXPECT_FALSE(tarvo_test::Exists(UpdateFolder()));
    return calls;
  }
};

// Between 1 and 65 files and between 65 and 10,000, each file costs at most its
// budget of each kind: the same per file at any count, so the pass is linear.
TEST_F(PassFileCalls, EachFileCostsItsBudgetOfCallsAtAnyCount) {
  const int counts[] = {1, 65, 10000};
  std::map<int, std::map<FileCall, unsigned>> calls;
  for (int count : counts) {
    SCOPED_TRACE(count);
    calls[count] = Pass(count);
    if (HasFailure()) return;
  }
  for (const Budget& b : kBudgets) {
    for (int i = 1; i < 3; ++i) {
      const int low = counts[i - 1], high = counts[i];
      const double perFile =
          (static_cast<double>(calls[high][b.kind]) - calls[low][b.kind]) / static_cast<double>(high - low);
      std::printf("%-28s %5d to %5d files: %u to %u calls, %.3f a file\n", b.name, low, high, calls[low][b.kind],
                  calls[high][b.kind], perFile);
      EXPECT_LE(perFile, b.perFile + kSlack) << b.name << ", " << low << " to " << high << " files";
    }
  }
}

}  // namespace
