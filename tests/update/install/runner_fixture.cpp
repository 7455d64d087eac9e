#include "runner_fixture.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/scratch.h"
#include "update/install/install_runner.h"

namespace {
constexpr char kInstallKey[] = "Software\\Tarvo\\Install";

// Every file and folder below folder (a path ending in a backslash).
void ListFiles(const std::string& folder, std::vector<std::string>& files) {
  std::vector<platform::FolderEntry> entries;
  // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    // Folders are added too, ahead of their contents and without a trailing backslash.
    files.push_back(folder + entry.name);
    if (entry.folder) ListFiles(folder + entry.name + "\\", files);
  }
}

bool InstallKeyPresent() {
  platform::RegistryHandle key;
  return platform::RegistryHandle(platform::RegistryRoot::CurrentUser).Open(kInstallKey, key) ==
         platform::kErrorSuccess;
}
}  // namespace

void RunnerTest::SetUp() {
  const std::string self = platform::ExecutablePath();
  const std::size_t slash = platform::FindLastBackslash(self);
  ASSERT_NE(slash, std::string::npos) << self;
  program_ = self.substr(0, slash);
  update_ = program_ + "\\Update\\";
  backup_ = program_ + "\\UpdateBackup\\";
  // Clears what an interrupted earlier test may have left, before a transaction is opened on this
  // folder.
  tarvo_test::RemoveTree(backup_.substr(0, backup_.size() - 1));
  installName_ = tarvo_test::UniqueName("install");
  install_ = program_ + "\\" + installName_;
  tarvo_test::RemoveTree(update_.substr(0, update_.size() - 1));
  // Has to be read before a test records a version, since that may create the key. TearDown
  // deletes the whole key only if it was absent here.
  installKeyExisted_ = InstallKeyPresent();
  std::error_code ec;
  std::filesystem::create_directories(tarvo_test::ToNative(update_), ec);
  std::filesystem::create_directories(tarvo_test::ToNative(install_), ec);
  // Started last, so the traces begin after the preparation above.
  trace_ = std::make_unique<tarvo_test::TraceCapture>();
}

void RunnerTest::TearDown() {
  // Goes first because playing back an unfinished pass needs the backup and install folders that
  // are removed below.
  transaction_.reset();
  trace_.reset();
  tarvo_test::RemoveTree(backup_.substr(0, backup_.size() - 1));
  tarvo_test::RemoveTree(update_.substr(0, update_.size() - 1));
  tarvo_test::RemoveTree(install_);
  ClearVersions();
  if (!installKeyExisted_) {
    platform::RegistryHandle(platform::RegistryRoot::CurrentUser).DeleteTree(kInstallKey);
  }
}

void RunnerTest::ClearVersions() {
  platform::RegistryHandle key;
  if (platform::RegistryHandle(platform::RegistryRoot::CurrentUser).Open(kInstallKey, key) !=
      platform::kErrorSuccess) {
    return;
  }
  // Values are named by prefix plus section, so only those of this test's unique section are
  // removed.
  key.DeleteValue("Ver" + installName_);
  key.DeleteValue("OptVer" + installName_);
}

UpdateInfo& RunnerTest::Parse(const std::string& text) {
  // Frees the previous record, so a reference returned by an earlier Parse or RunScript is no
  // longer valid.
  info_ = std::make_unique<UpdateInfo>();
  info_->ParseText(text);
  return *info_;
}

UpdateInfo& RunnerTest::RunScript(const std::string& text, UpdateMode mode) {
  Parse(text);
  mode_ = mode;
  transaction_.reset();
  transaction_ = std::make_unique<InstallTransaction>(backup_);
  brought_ = PassFiles();
  BringUpdateFolder();
  complete_ = OnUpgradeNow(info_.get(), *transaction_, brought_);
  return *info_;
}

void RunnerTest::BringUpdateFolder() {
  std::vector<std::string> files;
  ListFiles(update_, files);
  for (const std::string& file : files) {
    if (std::find(leftovers_.begin(), leftovers_.end(), file) != leftovers_.end()) continue;
    FileIdentity identity;
    ReadFileIdentity(file, identity);
    brought_.Add(file, identity);
  }
}

void RunnerTest::RunAgain() {
  BringUpdateFolder();
  complete_ = OnUpgradeNow(info_.get(), *transaction_, brought_);
}

bool RunnerTest::Finish() { return FinishUpgrade(info_.get(), mode_, *transaction_, complete_, brought_); }

// Empty when capturing has not started or has already ended.
std::vector<std::string> RunnerTest::Traces() const { return trace_ ? trace_->Texts() : std::vector<std::string>(); }

bool IsDone(const std::vector<std::string>& rows, std::size_t position) {
  // compare clamps the length, so a row shorter than five characters is simply not equal.
  return position < rows.size() && rows[position].compare(0, 5, "DONE=") == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Continues after the inserted text, so a replacement that contains the searched text is not
  // replaced again. The searched text must not be empty, as it would match at every step.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}
