/*
 * Prepares the folders and served archives for each dialog test, then runs the modal dialog on a
 * second thread while the test thread plays the user. The constructor fills the dialog before that
 * thread starts, then waits for initialisation before it takes the window and the job. Finish
 * joins the thread before it destroys the dialog and returns the result; the job record stays, so
 * JobFinished still works afterwards.
 */
#include "update_dialog_fixture.h"

#include "platform/fs.h"
#include "platform/text.h"
#include "support/scratch.h"
#include "support/test_server.h"
#include "support/ui_driver.h"

namespace {

std::string ProgramFolder() {
  const std::string program = platform::ExecutablePath();
  return program.substr(0, platform::FindLastBackslash(program));
}

}  // namespace

void UpdateDialogTest::SetUp() {
  ASSERT_NE(tarvo_test::TestServer::Get().Port(), 0u) << "no test HTTP server";
  update_ = ProgramFolder() + "\\Update\\";
  tarvo_test::RemoveTree(ProgramFolder() + "\\Update");
  installName_ = tarvo_test::UniqueName("installed");
  install_ = ProgramFolder() + "\\" + installName_;
}

void UpdateDialogTest::TearDown() {
  tarvo_test::RemoveTree(ProgramFolder() + "\\Update");
  tarvo_test::RemoveTree(install_);
}

std::string UpdateDialogTest::Serve(const std::string& archive) {
  // The unique part goes in front, so the address still ends in the archive's own name and
  // extension. An unreadable archive fails the test but is still served, as an empty file.
  const std::string name = tarvo_test::UniqueName("served") + "-" + archive;
  auto bytes = tarvo_test::ReadFile(std::string(TARVO_TEST_ARCHIVES) + "\\" + archive);
  EXPECT_TRUE(bytes.has_value()) << archive;
  tarvo_test::WriteFile(tarvo_test::TestServer::Get().RootFile(name), bytes.value_or(""));
  return tarvo_test::TestServer::Get().Url("/" + name);
}

std::string UpdateDialogTest::Missing() const {
  return tarvo_test::TestServer::Get().Url("/" + tarvo_test::UniqueName("missing") + ".zip");
}

std::string UpdateDialogTest::CopyRow(const std::string& file) const {
  return "COPY=<TARGETDIR>\\" + installName_ + "," + file;
}

bool ObservedDialog::OnInitDialog() {
  const bool result = UpdateDialog::OnInitDialog();
  // Set last, so that a test woken by it finds the base class's initialisation done.
  initialised.Set();
  return result;
}

void ObservedDialog::OnOK() {
  ++oks;
  UpdateDialog::OnOK();
}

namespace {
// The tests name modes by the number the outcome report gives them.
UpdateMode ModeOf(int number) {
  for (UpdateMode mode : {UpdateMode::kProgram, UpdateMode::kOption, UpdateMode::kDataFile,
                          UpdateMode::kOptionAndDataFile}) {
    if (ModeNumber(mode) == number) return mode;
  }
  // A number that none of the four modes has ends here.
  return UpdateMode::kNothing;
}
}  // namespace

bool RunningDialog::JobFinished() {
  if (!job_ || !job_->WaitUntilDone(60000)) return false;
  // The end is shown on the dialog's thread, after the job has ended; a
  // dialog that is gone shows nothing more.
  return !dialog_ || job_->WasCancelled() || !job_->Started() || dialog_->OutcomeShown().WaitFor(60000);
}

RunningDialog::RunningDialog(const std::string& document, int mode)
    : info_(std::make_unique<UpdateInfo>()), dialog_(std::make_unique<ObservedDialog>()) {
  info_->ParseText(document);
  // A plain pointer into info_, so the document must outlive the dialog; Finish resets dialog_
  // first.
  dialog_->m_pInfo = info_.get();
  dialog_->m_mode = ModeOf(mode);
  dialog_->m_strMessage = kDialogMessage;
  thread_ = std::thread([this] {
    result_ = dialog_->DoModal();
    // Set after result_, which is read only once the thread is joined.
    ended_ = true;
  });
  if (dialog_->initialised.WaitFor(15000)) {
    window_ = dialog_->Handle();
    job_ = dialog_->Job();
  }
}

RunningDialog::~RunningDialog() {
  // After Finish the thread is already joined and nothing is left to end.
  if (!thread_.joinable()) return;
  if (window_ && !ended_) tarvo_test::ui::PressKey(window_, platform::kKeyEscape);
  End();
}

void RunningDialog::End() {
  if (!tarvo_test::ui::WaitUntil([this] { return ended_.load(); })) {
    ADD_FAILURE() << "the dialog is still open after the user's input";
    dialog_->EndDialog(-1);
  }
  // Needed on both paths: destroying a joinable std::thread terminates the program.
  thread_.join();
}

int RunningDialog::Finish() {
  End();
  dialog_.reset();
  info_.reset();
  return result_;
}
