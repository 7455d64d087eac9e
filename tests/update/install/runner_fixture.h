#pragma once
// The runner takes its update folder and <TARGETDIR> from the running program,
// so every test here works below this test program's own folder: a fresh
// "<program folder>\Update\" and a fresh install folder of its own there.
// Versions are recorded under the install key with the install folder's name
// as the section name, and removed again (with the key, if it was not there).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "update/common/update_modes.h"
#include "update/document/update_info.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Parses the document into a new record and runs the script once, in a new
  // transaction (the last one is played back first, unless it was finished).
  // Every file in the update folder then counts as brought by an archive of
  // the pass (the tests put them there as an unpacked archive would), except
  // those named in leftovers().
  UpdateInfo& Parse(const std::string& text);
  UpdateInfo& RunScript(const std::string& text, UpdateMode mode = UpdateMode::kDataFile);
  // Runs the record's script again, as the second archive of the option and data file mode does.
  void RunAgain();
  // Counts the update folder's files (but leftovers_) as brought.
  void BringUpdateFolder();
  // Ends the pass as its last step does: true when it was installed.
  bool Finish();

  // "<TARGETDIR>\<install folder name>", as rows write it.
  std::string Target() const { return "<TARGETDIR>\\" + installName_; }
  // A path below the install folder, as the file system sees it.
  std::string Installed(const std::string& relative) const { return install_ + "\\" + relative; }
  // A path below the update folder.
  std::string Update(const std::string& relative) const { return update_ + relative; }

  // Removes the versions recorded under this test's section name.
  void ClearVersions();

  // The trace texts since SetUp.
  std::vector<std::string> Traces() const;

  std::string program_;
  std::string update_;
  std::string installName_;
  std::string install_;
  std::string backup_;  // the transaction's folder, beside the update folder
  std::unique_ptr<UpdateInfo> info_;
  std::unique_ptr<InstallTransaction> transaction_;
  PassFiles brought_;
  std::vector<std::string> leftovers_;  // update-folder paths no archive of the pass brought
  UpdateMode mode_ = UpdateMode::kDataFile;
  bool complete_ = false;  // the last run's result

 private:
  bool installKeyExisted_ = false;
  std::unique_ptr<tarvo_test::TraceCapture> trace_;
};

// The text with every "from" replaced by "to".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// True when the row at that position of the list is marked done.
bool IsDone(const std::vector<std::string>& rows, std::size_t position);
