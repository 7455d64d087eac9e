// The store that stands in for the registry off Windows: its file, its
// location, and its safety when several processes use it at once.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/registry_fixture.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace {

using platform::RegistryHandle;
using platform::RegistryRoot;
using tarvo_test::ReadRaw;
using tarvo_test::StoredString;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

// A store of its own in a scratch folder.
class StoreFile : public testing::Test {
 protected:
  static std::string Native(const std::string& path) { return tarvo_test::ToNative(path).string(); }

  tarvo_test::ScratchFolder scratch_;
  std::string store_ = scratch_.Join("registry.dat");
  tarvo_test::ScopedEnv storeFile_{"TARVO_REGISTRY_FILE", Native(store_).c_str()};
};

TEST_F(StoreFile, AwkwardNamesAndBytesSurviveTheFile) {
  struct Case {
    std::string key;
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"Plain", "Name", "text"},
      {"With space", "name with space", "two words"},
      {"Per%cent", "100%", "%41"},
      {"한글 키", "한글 값", "한글"},
      {"Line", "new\nline", "tab\there\r\n"},
      {"Default", "", "the default value"},
      {"Slash", "a\\b", "c\\d"},
      {"Bytes", "nul", std::string("a\0b\x01\xff", 5)},
  };
  RegistryHandle root(kUser);
  for (const Case& c : cases) {
    RegistryHandle key;
    ASSERT_EQ(root.Create("Software\\" + c.key, key), platform::kErrorSuccess) << c.key;
    ASSERT_EQ(key.SetString(c.name, c.text), platform::kErrorSuccess) << c.key;
  }
  // Every call reads the file again, so these reads see what was written.
  for (const Case& c : cases) {
    tarvo_test::RawValue value = ReadRaw(kUser, "Software\\" + c.key, c.name);
    EXPECT_EQ(value.status, platform::kErrorSuccess) << c.key;
    EXPECT_EQ(value.data, StoredString(c.text)) << c.key;
  }
  EXPECT_TRUE(tarvo_test::Exists(store_));
  EXPECT_FALSE(tarvo_test::Exists(store_ + ".tmp"));
}

TEST_F(StoreFile, AStoreThatCannotBeReadIsNeverOverwritten) {
  // A well-formed store written by hand takes the write: the cases below fail
  // for their fault alone.
  tarvo_test::WriteFile(store_, "tarvo-registry 1 5\nK 1 0 \nK 1 3 Software\n");
  EXPECT_EQ(RegistryHandle(kUser).SetString("v", "x"), platform::kErrorSuccess);
  EXPECT_TRUE(tarvo_test::KeyPresent(kUser, "software"));

  const char* contents[] = {
      "garbage\n",
      "tarvo-registry 2 1\n",
      "tarvo-registry 1 5\nK 1 3 Software\\Missing\n",  // a parent comes first
      "tarvo-registry 1 5\nV 1 x00 v\n",                 // a value before any key
      "tarvo-registry 1 5\nK 1 0 \nV 1 x0 v\n",          // half a byte
      "tarvo-registry 1 5\nK 9 0 \n",                    // no such root
      "tarvo-registry 1 5\nK 1 0 \nV 1 x00 v",           // cut short
  };
  for (const char* content : contents) {
    tarvo_test::WriteFile(store_, content);
    RegistryHandle root(kUser);
    EXPECT_EQ(root.SetString("v", "x"), platform::kErrorRegistryCorrupt) << content;
    RegistryHandle key;
    EXPECT_EQ(root.Create("New", key), platform::kErrorRegistryCorrupt) << content;
    EXPECT_EQ(tarvo_test::ReadFile(store_).value_or(""), content);
  }
}

TEST_F(StoreFile, ReadingAStoreThatIsNotThereMakesNothing) {
  std::string missing = scratch_.Join("none\\registry.dat");
  tarvo_test::ScopedEnv missingFile("TARVO_REGISTRY_FILE", Native(missing).c_str());
  RegistryHandle key;
  EXPECT_EQ(RegistryHandle(kUser).Open("Software", key), platform::kErrorFileNotFound);
  std::uint32_t size = 0;
  std::uint32_t type = 0;
  EXPECT_EQ(RegistryHandle(kUser).QueryValue("v", nullptr, size, type), platform::kErrorFileNotFound);
  EXPECT_FALSE(tarvo_test::Exists(scratch_.Join("none")));
  // The first change makes the folders.
  EXPECT_EQ(RegistryHandle(kUser).Create("Software", key), platform::kErrorSuccess);
  EXPECT_TRUE(tarvo_test::Exists(missing));
}

TEST_F(StoreFile, DefaultPlaceIsBelowTheUsersDataFolder) {
  struct Case {
    const char* xdg;  // XDG_DATA_HOME, null for none
    bool inScratch;   // the folder of that name in the scratch folder, else as it stands
    const char* expected;
  };
  const Case cases[] = {
      {"xdg", true, "xdg\\tarvo\\registry.dat"},
      {nullptr, false, "home\\.local\\share\\tarvo\\registry.dat"},
      {"", false, "home\\.local\\share\\tarvo\\registry.dat"},
      {"relative/xdg", false, "home\\.local\\share\\tarvo\\registry.dat"},
  };
  for (const Case& c : cases) {
    tarvo_test::ScopedEnv noFile("TARVO_REGISTRY_FILE", nullptr);
    std::string xdg = c.inScratch ? Native(scratch_.Join(c.xdg)) : std::string(c.xdg ? c.xdg : "");
    tarvo_test::ScopedEnv dataHome("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
    tarvo_test::ScopedEnv home("HOME", Native(scratch_.Join("home")).c_str());
    RegistryHandle key;
    EXPECT_EQ(RegistryHandle(kUser).Create("Software\\Placed", key), platform::kErrorSuccess);
    EXPECT_TRUE(tarvo_test::Exists(scratch_.Join(c.expected))) << c.expected;
    EXPECT_TRUE(tarvo_test::KeyPresent(kUser, "Software\\Placed"));
    std::error_code ec;
    std::filesystem::remove_all(tarvo_test::ToNative(scratch_.Join(c.expected)).parent_path(), ec);
  }
  EXPECT_FALSE(tarvo_test::KeyPresent(kUser, "Software\\Placed"));  // back to the test's own store
}

// Each writer process adds values to one shared key and to a key of its own,
// opening the keys again for every value as the updater does; a lost update
// shows as a missing value.
TEST_F(StoreFile, SeveralProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValues = 20;
  constexpr std::int32_t kOk = platform::kErrorSuccess;
  RegistryHandle root(kUser);
  RegistryHandle shared;
  ASSERT_EQ(root.Create("Software\\Shared", shared), kOk);
  shared.Close();
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int v = 0; v < kValues; ++v) {
        std::string mark = std::to_string(w) + "-" + std::to_string(v);
        RegistryHandle key;
        const bool written =
            root.Create("Software\\Shared", key) == kOk && key.SetString("v" + mark, mark) == kOk &&
            root.Create("Software\\Own\\W" + std::to_string(w), key) == kOk &&
            key.SetDword("n" + std::to_string(v), static_cast<std::uint32_t>(v)) == kOk;
        if (!written || ReadRaw(kUser, "Software\\Shared", "v" + mark).data != StoredString(mark)) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int v = 0; v < kValues; ++v) {
      std::string mark = std::to_string(w) + "-" + std::to_string(v);
      if (ReadRaw(kUser, "Software\\Shared", "v" + mark).data != StoredString(mark)) ++missing;
      tarvo_test::RawValue number =
          ReadRaw(kUser, "Software\\Own\\W" + std::to_string(w), "n" + std::to_string(v));
      if (number.data != tarvo_test::StoredDword(static_cast<std::uint32_t>(v))) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace
