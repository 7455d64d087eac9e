// The update job without a window: a fake observer records what the pass
// reports, real archives come from the loopback server, the install writes
// the real folders beside this test program.
#include "update/app/update_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "update_dialog_fixture.h"

namespace {

const std::string kDownloading = "업데이트 파일을 다운로드 합니다.";
const std::string kUnpacking = "업데이트 파일의 압축을 해제합니다.";
const std::string kInstalling = "파일을 해당 폴더에 설치합니다.";
const std::string kComplete = "업데이트가 완료되었습니다.";
const std::string kNotFinished = "업데이트를 마치지 못했습니다.\n";

// Records the reports; the job calls it on its own thread.
class RecordingObserver : public PassObserver {
 public:
  void Progress(int percent) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_reports.push_back("progress " + std::to_string(percent));
  }
  void Status(const std::string& text) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_reports.push_back(text);
  }
  void Outcome(const PassEnd& end) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ends.push_back(end);
  }
  // The status texts, in order.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> texts;
    for (const std::string& r : m_reports) {
      if (r.compare(0, 9, "progress ") != 0) texts.push_back(r);
    }
    return texts;
  }
  // The percents reported between the first status of this text and the next status.
  std::vector<int> PercentsOf(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<int> percents;
    bool in = false;
    for (const std::string& r : m_reports) {
      const bool progress = r.compare(0, 9, "progress ") == 0;
      if (in && progress) percents.push_back(std::stoi(r.substr(9)));
      if (in && !progress) break;
      if (r == text) in = true;
    }
    return percents;
  }
  std::vector<PassEnd> Ends() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ends;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_reports;
  std::vector<PassEnd> m_ends;
};

class UpdateJobTest : public UpdateDialogTest {
 protected:
  std::string Document(const std::string& keys, const std::string& files = "") const {
    return "[" + installName_ + "]\nVERSION=1.0\nOPT_VERSION=2\nDAT_VERSION=3\n" + keys + "[FILES]\n" + files;
  }
  // Runs the pass of the document to its end.
  void RunPass(const std::string& document, UpdateMode mode, bool cancelFirst = false) {
    UpdateInfo info;
    info.ParseText(document);
    job_ = std::make_shared<UpdateJob>(observer_, mode, &info);
    if (cancelFirst) {
      EXPECT_TRUE(job_->Cancel());
    }
    job_->Start();
    ASSERT_TRUE(job_->WaitUntilDone(60000));
    job_->Join();
  }

  std::shared_ptr<RecordingObserver> observer_ = std::make_shared<RecordingObserver>();
  std::shared_ptr<UpdateJob> job_;
};

// Both archives are fetched, then each is unpacked and installed in turn, and
// the end is told once.
TEST_F(UpdateJobTest, BothArchivesInTurnThenOneEnd) {
  RunPass(Document("DOWN_OPT_URL=" + Serve("opt.zip") + "\nDOWN_DAT_URL=" + Serve("dat.zip") + "\n",
                   CopyRow("a.txt") + "\n" + CopyRow("d.txt") + "\n"),
          UpdateMode::kOptionAndDataFile);
  EXPECT_EQ(observer_->Texts(),
            (std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kUnpacking, kInstalling}));
  const std::vector<PassEnd> ends = observer_->Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].installed);
  EXPECT_EQ(ends[0].text, kComplete);
  EXPECT_TRUE(job_->Installed());
  EXPECT_TRUE(tarvo_test::Exists(Installed("a.txt")));
  EXPECT_TRUE(tarvo_test::Exists(Installed("d.txt")));
  // One pass per job: a second start does nothing.
  job_->Start();
  job_->Join();
  EXPECT_EQ(observer_->Texts().size(), 5u);
  EXPECT_EQ(observer_->Ends().size(), 1u);
}

// The failed end carries the first reason; what follows a failed download is
// no install.
TEST_F(UpdateJobTest, FailuresEndWithTheirReason) {
  struct Case {
    const char* what;
    std::string keys;
    UpdateMode mode;
    std::vector<std::string> texts;
    std::string reason;
  };
  const std::string missing = Missing();
  const std::string clashA = Serve("opt.zip");
  const Case cases[] = {
      {"a missing archive", "DOWN_OPT_URL=" + missing + "\n", UpdateMode::kOption, {kDownloading, kUnpacking},
       "다운로드: HTTP 404"},
      {"no address", "", UpdateMode::kProgram, {kDownloading, kUnpacking}, "다운로드: no address"},
      {"not a ZIP archive", "DOWNLOADURL=" + Serve("broken.zip") + "\n", UpdateMode::kProgram,
       {kDownloading, kUnpacking}, "압축 해제: not a ZIP archive"},
      // One address with two signed hashes: two archives that would land on one name.
      {"two archives of one name",
       "DOWN_OPT_URL=" + clashA + "\nDOWN_OPT_URL_SHA256=aa\nDOWN_DAT_URL=" + clashA + "\nDOWN_DAT_URL_SHA256=bb\n",
       UpdateMode::kOptionAndDataFile, {kDownloading}, "다운로드: two archives, one name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    observer_ = std::make_shared<RecordingObserver>();
    RunPass(Document(c.keys, CopyRow("a.txt") + "\n"), c.mode);
    EXPECT_EQ(observer_->Texts(), c.texts);
    const std::vector<PassEnd> ends = observer_->Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].installed);
    EXPECT_EQ(ends[0].text, kNotFinished + c.reason);
    EXPECT_FALSE(job_->Installed());
    EXPECT_FALSE(tarvo_test::Exists(Installed("a.txt")));
  }
}

// A pass cancelled before it ran downloads nothing, installs nothing and
// tells no end: the dialog is gone.
TEST_F(UpdateJobTest, ACancelledPassTellsNoEnd) {
  RunPass(Document("DOWN_OPT_URL=" + Serve("opt.zip") + "\n", CopyRow("a.txt") + "\n"), UpdateMode::kOption, true);
  EXPECT_EQ(observer_->Texts(), std::vector<std::string>{kDownloading});
  EXPECT_TRUE(observer_->Ends().empty());
  EXPECT_FALSE(job_->Installed());
  EXPECT_FALSE(tarvo_test::Exists(Installed("a.txt")));
}

// Ten thousand entries: each percent at most once, forward only, ending at 100.
TEST_F(UpdateJobTest, UnpackProgressGoesForwardToAHundred) {
  RunPass(Document("DOWN_OPT_URL=" + Serve("files-10000.zip") + "\n"), UpdateMode::kOption);
  EXPECT_EQ(observer_->Texts(), (std::vector<std::string>{kDownloading, kUnpacking, kInstalling}));
  std::vector<int> unpack = observer_->PercentsOf(kUnpacking);
  // A step's own position comes just before its text: the last is the install's 0.
  ASSERT_GE(unpack.size(), 2u);
  EXPECT_EQ(unpack.back(), 0);
  unpack.pop_back();
  EXPECT_LE(unpack.size(), 100u);
  for (std::size_t i = 1; i < unpack.size(); ++i) EXPECT_GT(unpack[i], unpack[i - 1]) << "report " << i;
  EXPECT_EQ(unpack.back(), 100);
}

}  // namespace
