// The installed versions live under the fixed install key and the program
// files folder under a fixed machine key: on Win32 these are shared by every
// test program in the Wine prefix, so this program holds their locks and puts
// back what it found.
#include "update/install/install_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"

namespace {

using platform::RegistryHandle;
using platform::RegistryRoot;
using tarvo_test::KeyPresent;
using tarvo_test::RawValue;
using tarvo_test::ReadRaw;
using tarvo_test::StoredString;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;
constexpr const char* kInstallKey = "Software\\Tarvo\\Install";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Keeps the keys a test may create and the values it may write as they were.
class RegistryKeeper {
 public:
  // Takes its snapshot before the test writes. List the keys parent first, because the destructor
  // deletes them in reverse.
  RegistryKeeper(RegistryRoot root, std::vector<std::string> keys, std::string valueKey,
                 std::vector<std::string> values)
      : root_(root), valueKey_(std::move(valueKey)) {
    for (std::string& key : keys) keys_.push_back({key, KeyPresent(root, key)});
    for (std::string& name : values) values_.push_back({name, ReadRaw(root, valueKey_, name)});
  }
  // Values go back before keys are removed, while the key that holds them is still there. If that
  // key does not open, there is nothing to restore in it.
  ~RegistryKeeper() {
    RegistryHandle key;
    if (RegistryHandle(root_).Open(valueKey_, key) == platform::kErrorSuccess) {
      for (const auto& value : values_) {
        const RawValue& was = value.second;
        // A value that could not be read at the start counts as absent, so whatever the test wrote
        // there is deleted.
        if (was.status != platform::kErrorSuccess) {
          key.DeleteValue(value.first);
        } else {
          key.SetValue(value.first, was.type, was.data);
        }
      }
    }
    // Closed first so that no handle of this object is open on a key about to be deleted.
    key.Close();
    // Deepest first: the keys are listed parent first.
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
      // Only keys that were absent at the start are deleted; the others belong to the system or to
      // other programs.
      if (!it->second) RegistryHandle(root_).DeleteTree(it->first);
    }
  }
  // A copy would restore the same keys a second time.
  RegistryKeeper(const RegistryKeeper&) = delete;
  RegistryKeeper& operator=(const RegistryKeeper&) = delete;

 private:
  RegistryRoot root_;
  std::string valueKey_;
  // Key path, and whether the key existed at the start.
  std::vector<std::pair<std::string, bool>> keys_;
  std::vector<std::pair<std::string, RawValue>> values_;
};

// A key with every value and sub-key below it, as it was read.
struct KeptKey {
  struct Value {
    std::string name;
    std::uint32_t type;
    std::string data;
  };
  // Relative to the parent key; for the topmost one it is the whole path below the registry root.
  std::string name;
  std::vector<Value> values;
  std::vector<KeptKey> subKeys;
};

// Copies a key depth first. Values and sub-keys are fetched by rising index until a call does not
// succeed, so the key must not change meanwhile, or indexes would shift and entries be skipped.
KeptKey Keep(const RegistryHandle& key, const std::string& name) {
  KeptKey kept{name, {}, {}};
  KeptKey::Value value;
  for (std::uint32_t i = 0; key.EnumValue(i, value.name, value.type, value.data) == platform::kErrorSuccess; ++i) {
    kept.values.push_back(value);
  }
  std::string subName;
  for (std::uint32_t i = 0; key.EnumSubKey(i, subName) == platform::kErrorSuccess; ++i) {
    RegistryHandle sub;
    if (key.Open(subName, sub) == platform::kErrorSuccess) kept.subKeys.push_back(Keep(sub, subName));
  }
  return kept;
}

// The counterpart of Keep: creates the key below its parent, writes its values, then does the same
// for each sub-key. If a key cannot be created, its whole branch is left out.
void PutBack(const RegistryHandle& parent, const KeptKey& kept) {
  RegistryHandle key;
  if (parent.Create(kept.name, key) != platform::kErrorSuccess) return;
  for (const KeptKey::Value& value : kept.values) key.SetValue(value.name, value.type, value.data);
  for (const KeptKey& sub : kept.subKeys) PutBack(key, sub);
}

// Other test programs in the Wine prefix leave the install key behind: each
// case starts without it, and the key is put back exactly as it was.
class InstalledVersions : public testing::Test {
 protected:
  void SetUp() override {
    RegistryHandle install;
    if (RegistryHandle(kUser).Open(kInstallKey, install) == platform::kErrorSuccess) {
      kept_ = Keep(install, kInstallKey);
      // The handle is released before the tree it points into is deleted.
      install.Close();
      // Fatal on purpose: with old values still present, the checks for empty results would mean
      // nothing. TearDown runs even then.
      ASSERT_EQ(RegistryHandle(kUser).DeleteTree(kInstallKey), platform::kErrorSuccess);
    }
  }
  void TearDown() override {
    // Clears what the test wrote before the old content returns, so no test value is left among
    // the restored ones.
    RegistryHandle(kUser).DeleteTree(kInstallKey);
    if (kept_) PutBack(RegistryHandle(kUser), *kept_);
    // Comes last, because the install key lies below this one. It goes only if it was not there
    // before the test.
    if (!tarvoExisted_) RegistryHandle(kUser).DeleteTree("Software\\Tarvo");
  }

 private:
  // Evaluated while the fixture is constructed, before SetUp or the test can touch the registry.
  bool tarvoExisted_ = KeyPresent(kUser, "Software\\Tarvo");
  std::optional<KeptKey> kept_;  // none when there was no install key
};

TEST_F(InstalledVersions, ReadingAMissingKeyGivesNothingAndMakesNothing) {
  ASSERT_FALSE(KeyPresent(kUser, kInstallKey));
  EXPECT_EQ(ReadProgramVersion("Main"), "");
  EXPECT_EQ(ReadOptionVersion(""), "");
  EXPECT_FALSE(KeyPresent(kUser, kInstallKey));

  // Writing, unlike reading, creates the key. The stored value is then read raw, independently of
  // the functions under test.
  WriteOptionVersion("Main", "7");
  EXPECT_TRUE(KeyPresent(kUser, kInstallKey));
  EXPECT_EQ(ReadRaw(kUser, kInstallKey, "OptVerMain").data, StoredString("7"));
}

TEST_F(InstalledVersions, ValueNamesArePrefixAndSection) {
  struct Case {
    const char* section;
    bool program;
    const char* valueName;
  };
  const Case cases[] = {
      {"", true, "Ver"},
      {"", false, "OptVer"},
      {"Main", true, "VerMain"},
      {"Main", false, "OptVerMain"},
  };
  for (const Case& c : cases) {
    RegistryHandle install;
    if (RegistryHandle(kUser).Open(kInstallKey, install) == platform::kErrorSuccess) {
      // Clears all four values, so the checks below for the other kind and the other section
      // cannot meet a value from an earlier round.
      for (const Case& other : cases) install.DeleteValue(other.valueName);
    }
    // Contains the value's own name, for example 1.2.OptVerMain, so a version stored under the
    // wrong name is recognised.
    std::string version = std::string("1.2.") + c.valueName;
    if (c.program) {
      WriteProgramVersion(c.section, version);
    } else {
      WriteOptionVersion(c.section, version);
    }
    RawValue stored = ReadRaw(kUser, kInstallKey, c.valueName);
    EXPECT_EQ(stored.type, platform::kRegTypeString) << c.valueName;
    EXPECT_EQ(stored.data, StoredString(version)) << c.valueName;
    EXPECT_EQ(c.program ? ReadProgramVersion(c.section) : ReadOptionVersion(c.section), version)
        << c.valueName;
    // The other kind of version, and the other section, are not this one.
    EXPECT_EQ(c.program ? ReadOptionVersion(c.section) : ReadProgramVersion(c.section), "")
        << c.valueName;
    // Swaps the section: the empty one asks for Main, and Main asks for the empty one.
    EXPECT_EQ(c.program ? ReadProgramVersion(*c.section ? "" : "Main")
                        : ReadOptionVersion(*c.section ? "" : "Main"),
              "")
        << c.valueName;
  }
}

TEST_F(InstalledVersions, NewestSigningTimeBesideTheVersions) {
  EXPECT_EQ(ReadNewestSignedAt(), "");
  WriteNewestSignedAt("1700000100");
  RawValue stored = ReadRaw(kUser, kInstallKey, "SignedAt");
  EXPECT_EQ(stored.type, platform::kRegTypeString);
  EXPECT_EQ(stored.data, StoredString("1700000100"));
  EXPECT_EQ(ReadNewestSignedAt(), "1700000100");
}

TEST_F(InstalledVersions, AVersionOf200CharactersOrMoreReadsAsNothing) {
  struct Case {
    std::size_t length;
    bool fits;
  };
  // The limit applies to reading only. All three lengths are stored in full, but from 200
  // characters on the result is empty, not a shortened version.
  const Case cases[] = {{199, true}, {200, false}, {260, false}};
  for (const Case& c : cases) {
    std::string version(c.length, '9');
    WriteProgramVersion("Long", version);
    WriteOptionVersion("Long", version);
    EXPECT_EQ(ReadRaw(kUser, kInstallKey, "VerLong").data, StoredString(version)) << c.length;
    EXPECT_EQ(ReadProgramVersion("Long"), c.fits ? version : "") << c.length;
    EXPECT_EQ(ReadOptionVersion("Long"), c.fits ? version : "") << c.length;
  }
}

// The buffer starts as zeros, so the result shows the key bytes themselves: 0x04030201 is applied
// lowest byte first as 01 02 03 04 and then starts over. Length 6 gives 01 02 03 04 01 02. Zero
// and negative lengths change nothing.
TEST(XorWithKey, EachByteWithItsKeyByte) {
  struct Case {
    std::int32_t length;
    std::vector<unsigned char> expected;
  };
  const Case cases[] = {
      {6, {0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x00}},
      {5, {0x01, 0x02, 0x03, 0x04, 0x01, 0x00, 0x00}},
      {3, {0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00}},
      {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // One byte more than the longest length, so a write past the end would show in the last place.
    std::vector<unsigned char> buffer(7, 0);
    XorWithKey(buffer.data(), c.length, 0x04030201u);
    EXPECT_EQ(buffer, c.expected) << c.length;
  }
}

TEST(XorWithKey, IsItsOwnInverse) {
  const std::string original = "\x7f\x00\xff\x10 any bytes\x80";
  std::string buffer = original;
  auto* bytes = reinterpret_cast<unsigned char*>(&buffer[0]);
  XorWithKey(bytes, static_cast<std::int32_t>(buffer.size()), 0xDEADBEEFu);
  // Without this check a function that did nothing would pass.
  EXPECT_NE(buffer, original);
  XorWithKey(bytes, static_cast<std::int32_t>(buffer.size()), 0xDEADBEEFu);
  EXPECT_EQ(buffer, original);
}

// The data file beside the running test program, removed afterwards.
class DataFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string program = platform::ExecutablePath();
    std::size_t slash = platform::FindLastBackslash(program);
    ASSERT_NE(slash, std::string::npos) << program;
    folder_ = program.substr(0, slash) + "\\config";
    // A folder already present could hold a data file, and the test for an absent file would then
    // read it.
    ASSERT_FALSE(tarvo_test::Exists(folder_)) << "left over: " << folder_;
    path_ = folder_ + "\\tarvo.dat";
  }
  void TearDown() override {
    platform::ResetFileFaults();
    std::error_code ec;
    std::filesystem::remove_all(tarvo_test::ToNative(folder_), ec);
  }
  // The first bytes as the client means them; the file holds them scrambled.
  void Write(std::string head, const std::string& rest = std::string()) {
    // Only the head is scrambled, with the key starting at its first byte; the rest is written as
    // it is. XorWithKey undoes itself, so the reader gets the plain head back.
    XorWithKey(reinterpret_cast<unsigned char*>(&head[0]), static_cast<std::int32_t>(head.size()),
               TARVO_DATAFILE_KEY);
    tarvo_test::WriteFile(path_, head + rest);
  }

  std::string folder_;
  std::string path_;
};

TEST_F(DataFile, VersionIsBytesOneToFour) {
  struct Case {
    std::string head;
    std::string rest;
    const char* version;
  };
  // Byte 0 is skipped and a NUL ends the version early, so X, 1, 2, NUL, 4 gives 12, and a NUL
  // right after byte 0 gives an empty version, not "0". The literals are split after \0 because
  // the digits that follow would otherwise be read as part of the octal escape; the explicit
  // length 5 keeps the NUL.
  const Case cases[] = {
      {"X0123", "", "0123"},
      {std::string("\0" "0123", 5), "whatever follows", "0123"},
      {"X9876", std::string(5000, '\0'), "9876"},
      {std::string("X12\0" "4", 5), "", "12"},
      {std::string("X\0" "234", 5), "", ""},
      {"X한글", "", "한글"},
      // Shorter than five bytes: no version.
      {"X012", "", "0"},
      {"", "", "0"},
  };
  for (const Case& c : cases) {
    Write(c.head, c.rest);
    EXPECT_EQ(ReadDataFileVersion(), c.version) << c.head;
  }
}

TEST_F(DataFile, AbsentOrUnreadableGivesZero) {
  EXPECT_EQ(ReadDataFileVersion(), "0");
  Write("X0123");
  // The file is there, but its first read fails, which must give the same "0" as no file at all.
  platform::FailFileCallsAfter(platform::FileCall::Read, 0);
  EXPECT_EQ(ReadDataFileVersion(), "0");
  platform::ResetFileFaults();
  // Shows that the file was good and that the "0" before came from the fault.
  EXPECT_EQ(ReadDataFileVersion(), "0123");
}

TEST_F(DataFile, ReadsWhileTheClientHoldsTheFileOpen) {
  Write("X4567", "rest of the client's data");
  // A writer is open during the read. On Windows the reader must itself allow shared writing, or
  // its open is refused.
  platform::File held = platform::File::OpenWriteExisting(path_, platform::File::Share::All);
  ASSERT_TRUE(held.IsOpen());
  EXPECT_EQ(ReadDataFileVersion(), "4567");
}

class ProgramFiles : public testing::Test {
 protected:
  // As a fixture member it takes its snapshot before each test body and restores after it, also
  // when an assertion ends the test early.
  RegistryKeeper keeper_{kMachine,
                         {"SOFTWARE\\Microsoft", "SOFTWARE\\Microsoft\\Windows", kCurrentVersionKey},
                         kCurrentVersionKey,
                         {"ProgramFilesDir"}};
};

TEST_F(ProgramFiles, StoredFolderExactlyOrTheFallback) {
  struct Case {
    bool stored;
    const char* value;
    const char* folder;
  };
  // The stored text comes back as it is: D:\Apps gains no trailing backslash and the Korean path
  // keeps its own. An empty stored value counts like an absent one and gives the fallback.
  const Case cases[] = {
      {true, "D:\\Apps", "D:\\Apps"},
      {true, "E:\\프로그램 파일\\", "E:\\프로그램 파일\\"},
      {true, "", "C:\\Program Files\\"},
      {false, "", "C:\\Program Files\\"},
  };
  for (const Case& c : cases) {
    RegistryHandle key;
    // Create also opens a key that already exists, so each round can call it.
    ASSERT_EQ(RegistryHandle(kMachine).Create(kCurrentVersionKey, key), platform::kErrorSuccess);
    if (c.stored) {
      ASSERT_EQ(key.SetString("ProgramFilesDir", c.value), platform::kErrorSuccess);
    } else {
      key.DeleteValue("ProgramFilesDir");
    }
    EXPECT_EQ(ProgramFilesFolder(), c.folder) << c.value;
  }
}

#ifndef _WIN32
// Only the registry store of the POSIX half can lack the key: every Windows
// (and Wine) has it, and it is not this test's to remove.
TEST_F(ProgramFiles, AMissingKeyGivesTheFallback) {
  // Holds even after the test above created the key, because its keeper removed it again.
  ASSERT_FALSE(KeyPresent(kMachine, kCurrentVersionKey));
  EXPECT_EQ(ProgramFilesFolder(), "C:\\Program Files\\");
  // Asking for the folder must not create the key as a side effect.
  EXPECT_FALSE(KeyPresent(kMachine, kCurrentVersionKey));
}
#endif

}  // namespace
