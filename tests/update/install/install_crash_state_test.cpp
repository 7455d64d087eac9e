// Power cuts at every point of a real pass. The platform's file calls of the
// pass (three archives' files unpacked and installed, about fifty files, every
// kind of row, a user's own file beside them) are recorded; for every point
// between two calls, every state the disk may hold after a cut there is put on
// the disk (crash_model.h), the next start plays back, and the install must be
// exactly the one before the pass or the one after it, and a new pass must be
// able to begin.
//
// The registry: natively its store is on the disk after every change. The run
// is made a second time with the registry's flush doing nothing, as under
// Wine, where a cut may also take the registry back to where it was before the
// pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "crash_model.h"
#include "install_state.h"
#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"
#include "update/common/file_helpers.h"
#include "update/install/file_identity.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"

namespace {

using platform::RegistryRoot;
using tarvo_test::CrashModel;
using tarvo_test::InstallState;

std::string StorePath() {
  const char* path = std::getenv("TARVO_REGISTRY_FILE");
  return path ? path : "";
}

std::string ReadBytes(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& nativePath, const std::string& bytes) {
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class InstallCrashStateTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Join("world");
    install_ = root_ + "\\install";
    backup_ = root_ + "\\UpdateBackup\\";
    key_ = keys_.Path(RegistryRoot::CurrentUser);
  }
  void TearDown() override { platform::TreatRegistryFlushAsVolatile(false); }

  std::string In(const std::string& relative) const { return install_ + "\\" + relative; }
  std::string KeyText(const std::string& tail) const { return "HKCU\\" + key_ + "\\" + tail; }
  static std::string Name(const char* stem, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d.dat", stem, n);
    return text;
  }

  void Prepare() {
    tarvo_test::RemoveTree(root_);
    platform::RegistryHandle(RegistryRoot::CurrentUser).DeleteTree(key_);
    for (int n = 0; n < 30; ++n) tarvo_test::WriteFile(In(Name("f", n)), "old " + std::to_string(n));
    tarvo_test::WriteFile(In("config\\tarvo.dat"), "data file 1.0");
    tarvo_test::WriteFile(In("skin\\logo.bmp"), "logo 1.0");
    platform::SetReadOnly(In("skin\\logo.bmp"), true);
    tarvo_test::WriteFile(In("old.dll"), "old component");
    tarvo_test::WriteFile(In("plugins\\p.txt"), "plugin");
    tarvo_test::WriteFile(In("notes\\user.txt"), "the user's own notes");
    std::error_code ec;
    std::filesystem::create_directories(tarvo_test::ToNative(In("empty\\tree\\below")), ec);
    platform::RegistryHandle key;
    const platform::RegistryHandle user(RegistryRoot::CurrentUser);
    user.Create(key_ + "\\Vals", key);
    key.SetString("kept", "before");
    key.SetString("gone", "soon");
    key.SetString("VerMain", "1.0");
    user.Create(key_ + "\\Old\\Deep", key);
    key.SetString("v", "deep value");
  }

  InstallState Snapshot() const {
    InstallState state;
    tarvo_test::AddFiles(install_, "", state);
    platform::RegistryHandle key;
    if (platform::RegistryHandle(RegistryRoot::CurrentUser).Open(key_, key) == platform::kErrorSuccess) {
      tarvo_test::AddKeys(key, "", state);
    }
    return state;
  }

  // One archive: its files unpacked as the pass writes them (not flushed),
  // then installed as one group of COPY rows.
  bool Archive(InstallTransaction& tx, PassFiles& brought, int archive, const std::vector<std::string>& targets) {
    std::vector<InstallTransaction::FileToInstall> files;
    for (const std::string& target : targets) {
      const std::string source = root_ + "\\Update\\" + std::to_string(archive) + "\\" + std::to_string(files.size());
      ::MakeFolderPath(root_ + "\\Update\\" + std::to_string(archive));
      const std::string bytes = "new " + target + " from archive " + std::to_string(archive);
      platform::File file = platform::File::CreateWrite(source, platform::File::Share::None);
      if (!file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return false;
      file.Close();
      FileIdentity identity;
      ReadFileIdentity(source, identity);
      brought.Add(source, identity);
      files.push_back({source, In(target), identity});
    }
    std::vector<bool> done;
    if (!brought.FlushAdded()) return false;
    tx.InstallFiles(files, done);
    for (bool one : done) {
      if (!one) return false;
    }
    return true;
  }

  bool RunPass() {
    InstallTransaction tx(backup_, {root_});
    PassFiles brought;
    std::vector<std::string> first, second, third;
    for (int n = 0; n < 16; ++n) first.push_back(Name("f", n));
    for (int n = 16; n < 30; ++n) second.push_back(Name("f", n));
    for (int n = 0; n < 4; ++n) second.push_back("new\\sub\\" + Name("n", n));
    third.push_back("config\\tarvo.dat");
    third.push_back("skin\\logo.bmp");
    for (int n = 0; n < 12; ++n) third.push_back("data\\lists\\" + Name("x", n));
    const bool ran = tx.MakeFolderPath(In("data\\lists")) && Archive(tx, brought, 1, first) &&
                     tx.DeleteFile(In("old.dll")) && Archive(tx, brought, 2, second) &&
                     tx.RenamePath(In("plugins"), In("addons")) && tx.DeleteFolderTree(In("empty")) &&
                     Archive(tx, brought, 3, third) && tx.AddKey(KeyText("New\\Sub")) &&
                     tx.AddValue(KeyText("Vals"), "kept", "after") && tx.AddValue(KeyText("Vals"), "fresh", "NUM:5") &&
                     tx.DeleteValue(KeyText("Vals"), "gone") && tx.DeleteKey(KeyText("Old")) &&
                     tx.AddValue(KeyText("Made\\Here"), "x", "y") && tx.KeepValue(KeyText("Vals"), "VerMain");
    if (ran) {
      platform::RegistryHandle key;
      platform::RegistryHandle(RegistryRoot::CurrentUser).Open(key_ + "\\Vals", key);
      key.SetString("VerMain", "1.1");
    }
    return ran && tx.Commit();
  }

  // After the next start: all old or all new, and a new pass can begin.
  std::string Broken(const InstallState& before, const InstallState& after) {
    InstallTransaction::RecoverInterrupted(backup_, {root_});
    const InstallState now = Snapshot();
    if (now != before && now != after) {
      std::string diff;
      for (const auto& e : now) {
        if (!after.count(e.first) || after.at(e.first) != e.second) diff += " +" + e.first + "=" + e.second.substr(0, 20);
      }
      for (const auto& e : after) {
        if (!now.count(e.first)) diff += " -" + e.first;
      }
      return "the install is neither the old one nor the new one; against the new:" + diff;
    }
    if (tarvo_test::Exists(root_ + "\\UpdateBackup-kept-1")) return "the pass was kept aside";
    std::vector<platform::FolderEntry> left;
    platform::ListFolder(backup_, left);
    if (left.size() > 1 || (left.size() == 1 && left[0].name != "settle")) return "the backup was left";
    InstallTransaction tx(backup_, {root_});
    if (!tx.MakeFolderPath(root_ + "\\probe") || !tx.Commit()) return "a new pass cannot begin";
    return std::string();
  }

  void RunEveryCut(bool volatileRegistry) {
    platform::TreatRegistryFlushAsVolatile(volatileRegistry);
    Prepare();
    const InstallState before = Snapshot();
    ASSERT_TRUE(RunPass());
    const InstallState after = Snapshot();
    ASSERT_NE(before, after);

    Prepare();
    const std::string registryBefore = ReadBytes(StorePath());
    std::vector<std::string> registry{registryBefore};
    CrashModel model(root_);
    model.Start([&](std::size_t) { registry.push_back(ReadBytes(StorePath())); });
    ASSERT_TRUE(RunPass());
    model.Stop();
    registry.push_back(ReadBytes(StorePath()));

    unsigned states[2] = {0, 0}, broken[2] = {0, 0};
    std::set<std::pair<CrashModel::Tree, std::string>> tried;
    for (std::size_t cut = 0; cut <= model.EventCount(); ++cut) {
      // The registry of the moment: the store as it was when the cut came,
      // and, where its flush does nothing, as it was before the pass.
      std::vector<std::string> registries{registry[cut]};
      if (volatileRegistry && registry[cut] != registryBefore) registries.push_back(registryBefore);
      for (CrashModel::Order order : {CrashModel::Order::Ordered, CrashModel::Order::Unordered}) {
        const int o = order == CrashModel::Order::Ordered ? 0 : 1;
        for (const CrashModel::Tree& tree : model.StatesAt(cut, order)) {
          for (const std::string& bytes : registries) {
            // A state that an earlier cut point left already was tried there.
            if (!tried.insert({tree, bytes}).second) continue;
            model.Put(tree);
            WriteBytes(StorePath(), bytes);
            ++states[o];
            const std::string fault = Broken(before, after);
            if (fault.empty()) continue;
            if (++broken[o] <= 5) ADD_FAILURE() << "cut after call " << cut << " of " << model.EventCount() << ": " << fault;
          }
        }
      }
    }
    std::printf("crash states (registry %s): %zu cut points; ordered %u states, %u broken; unordered %u states, "
                "%u broken\n",
                volatileRegistry ? "flush doing nothing" : "on the disk at each change", model.EventCount() + 1,
                states[0], broken[0], states[1], broken[1]);
    EXPECT_EQ(broken[0] + broken[1], 0u);
    EXPECT_GT(states[0], model.EventCount());
  }

  tarvo_test::ScratchFolder scratch_;
  tarvo_test::TestKey keys_;
  std::string root_, install_, backup_, key_;
};

TEST_F(InstallCrashStateTest, EveryCutOfAPassLeavesItAllOldOrAllNew) { RunEveryCut(false); }

TEST_F(InstallCrashStateTest, EveryCutHoldsWhenTheRegistryIsNotFlushed) { RunEveryCut(true); }

}  // namespace
