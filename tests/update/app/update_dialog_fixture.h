#pragma once
// The dialog tests' world: archives on the loopback HTTP server, the update
// folder beside this test program (where the downloads land and the finish
// step removes), an install folder there that the documents' COPY rows fill,
// and the dialog run as start-up runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/window.h"
#include "update/app/update_dialog.h"
#include "update/common/manual_reset_event.h"
#include "update/document/update_info.h"

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves one of the test archives (opt.zip, dat.zip, broken.zip) under a
  // name of its own; its address.
  std::string Serve(const std::string& archive);
  // An address the server answers with 404.
  std::string Missing() const;

  // "<program folder>\Update\".
  std::string UpdateFolder() const { return update_; }
  // A file below the install folder.
  std::string Installed(const std::string& relative) const { return install_ + "\\" + relative; }
  // The install row "COPY=<TARGETDIR>\<install name>,<file>".
  std::string CopyRow(const std::string& file) const;

  std::string update_;
  std::string install_;
  std::string installName_;
};

// The message start-up hands the dialog in these tests.
constexpr char kDialogMessage[] = "서버 목록 및 불량 파일 목록을 갱신합니다.";

// The update dialog with what a test watches: the end of its initialisation,
// and each Enter that reached OnOK.
class ObservedDialog : public UpdateDialog {
 public:
  ManualResetEvent initialised;
  std::atomic<int> oks{0};

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// The dialog with its document, run modally on a UI thread of its own as
// start-up runs it, while the test acts as the user.
class RunningDialog {
 public:
  // Returns once the dialog is initialised; Window() is 0 when it never was.
  RunningDialog(const std::string& document, int mode);
  // A dialog still open is ended with Escape, as a user would.
  ~RunningDialog();
  RunningDialog(const RunningDialog&) = delete;
  RunningDialog& operator=(const RunningDialog&) = delete;

  // Waits for the dialog's end and returns its result; then the dialog and the
  // document are gone, as after start-up. A dialog that stays open fails the
  // test and is ended, so that the test does not hang.
  int Finish();
  platform::WindowHandle Window() const { return window_; }
  ObservedDialog& Dialog() { return *dialog_; }
  // The steps' record stays with the test, so a job can be waited for: true
  // once it has ended and its end is on the screen.
  bool JobFinished();
  const std::shared_ptr<UpdateJob>& Job() const { return job_; }

 private:
  void End();

  std::unique_ptr<UpdateInfo> info_;
  std::unique_ptr<ObservedDialog> dialog_;
  std::shared_ptr<UpdateJob> job_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
  platform::WindowHandle window_ = 0;
  int result_ = -1;
};
