// The registry as the platform layer gives it. The same cases run against the
// real registry (Win32 build, under Wine) and against the store of the POSIX
// build, so that the store is held to what the registry does.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/registry_fixture.h"

namespace {

using platform::RegistryHandle;
using platform::RegistryRoot;
using tarvo_test::KeyPresent;
using tarvo_test::ReadRaw;
using tarvo_test::StoredString;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

// Creates a key under one spelling and opens it under another. Letter case and doubled or trailing
// backslashes make no difference, and "A" opens because creating "A\\B" makes the key on the way
// as well.
TEST(RegistryHandle, PathsAndNamesResolveAsTheRegistryDoes) {
  struct Case {
    const char* created;
    const char* opened;
    std::int32_t status;
  };
  const Case cases[] = {
      {"A\\B", "A\\B", platform::kErrorSuccess},
      {"A\\B", "a\\b", platform::kErrorSuccess},
      {"A\\B", "A", platform::kErrorSuccess},
      {"A\\\\B", "A\\B", platform::kErrorSuccess},  // empty names are skipped
      {"A\\B\\", "A\\B", platform::kErrorSuccess},
      {"A\\B", "A\\B\\", platform::kErrorSuccess},
      {"A\\B", "A\\C", platform::kErrorFileNotFound},
      {"x한글", "X한글", platform::kErrorSuccess},
      // A trail byte that looks like a letter is no letter: 0x81 0x41 and
      // 0x81 0x61 are two different characters.
      {"\x81\x41", "\x81\x61", platform::kErrorFileNotFound},
      {"\x81\x41", "\x81\x41", platform::kErrorSuccess},
  };
  for (const Case& c : cases) {
    tarvo_test::TestKey test;
    RegistryHandle root(kUser);
    RegistryHandle created;
    ASSERT_EQ(root.Create(test.Path(kUser, c.created), created), platform::kErrorSuccess)
        << c.created;
    EXPECT_TRUE(created.IsOpen());
    RegistryHandle opened;
    EXPECT_EQ(root.Open(test.Path(kUser, c.opened), opened), c.status)
        << c.created << " opened as " << c.opened;
    // A failed open must leave the target handle closed, so callers may test either the status or
    // IsOpen.
    EXPECT_EQ(opened.IsOpen(), c.status == platform::kErrorSuccess);
  }
}

// Paths are relative to the handle, and both Create and Open refuse one that begins with a
// backslash. Create on a key that is already there opens it with its values intact: "kept" is
// still readable after the second call.
TEST(RegistryHandle, ALeadingBackslashIsRefusedAndCreateOpensWhatExists) {
  tarvo_test::TestKey test;
  RegistryHandle root(kUser);
  RegistryHandle key;
  EXPECT_EQ(root.Create("\\" + test.Path(kUser), key), platform::kErrorBadPathname);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(root.Open("\\" + test.Path(kUser), key), platform::kErrorBadPathname);

  ASSERT_EQ(root.Create(test.Path(kUser), key), platform::kErrorSuccess);
  ASSERT_EQ(key.SetString("kept", "yes"), platform::kErrorSuccess);
  RegistryHandle again;
  ASSERT_EQ(root.Create(test.Path(kUser), again), platform::kErrorSuccess);
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "kept").data, StoredString("yes"));
}

// Values are written through the handle and read back raw, so type and exact bytes are compared
// rather than a converted result.
TEST(RegistryHandle, ValuesKeepTheirTypeAndBytes) {
  tarvo_test::TestKey test;
  RegistryHandle key;
  ASSERT_EQ(RegistryHandle(kUser).Create(test.Path(kUser), key), platform::kErrorSuccess);
  ASSERT_EQ(key.SetString("Text", "한글 text"), platform::kErrorSuccess);
  ASSERT_EQ(key.SetDword("Number", 0xFFFFFFFDu), platform::kErrorSuccess);
  ASSERT_EQ(key.SetString("", "default"), platform::kErrorSuccess);

  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;
  };
  // Value names ignore letter case, and the empty name is the key's default value. The number is
  // stored low byte first: 0xFFFFFFFD becomes FD FF FF FF.
  const Case cases[] = {
      {"Text", platform::kRegTypeString, StoredString("한글 text")},
      {"TEXT", platform::kRegTypeString, StoredString("한글 text")},
      {"number", platform::kRegTypeDword, std::string("\xFD\xFF\xFF\xFF", 4)},
      {"", platform::kRegTypeString, StoredString("default")},
  };
  for (const Case& c : cases) {
    tarvo_test::RawValue value = ReadRaw(kUser, test.Path(kUser), c.name);
    EXPECT_EQ(value.status, platform::kErrorSuccess) << c.name;
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(value.data, c.data) << c.name;
  }

  // Writing again replaces type and bytes.
  ASSERT_EQ(key.SetDword("text", 7), platform::kErrorSuccess);
  // Written as "text" and read as "Text": the string of that name has become a number, not gained
  // a neighbour.
  tarvo_test::RawValue replaced = ReadRaw(kUser, test.Path(kUser), "Text");
  EXPECT_EQ(replaced.type, platform::kRegTypeDword);
  EXPECT_EQ(replaced.data, tarvo_test::StoredDword(7));
}

// The size argument goes in as the buffer's capacity and comes out as the size of the stored
// value, whether or not it fitted. A caller can therefore ask with a small buffer, then ask again
// with the reported size.
TEST(RegistryHandle, QueryReportsSizeAndLeavesASmallBufferAlone) {
  tarvo_test::TestKey test;
  RegistryHandle key;
  ASSERT_EQ(RegistryHandle(kUser).Create(test.Path(kUser), key), platform::kErrorSuccess);
  ASSERT_EQ(key.SetString("v", "abcd"), platform::kErrorSuccess);

  struct Case {
    std::uint32_t bufferSize;
    std::int32_t status;
    std::uint32_t reported;
  };
  // "abcd" is stored with its terminating null, five bytes in all, so a buffer of 5 just fits and
  // one of 4 is a byte short.
  const Case cases[] = {
      {5, platform::kErrorSuccess, 5},
      {64, platform::kErrorSuccess, 5},
      {4, platform::kErrorMoreData, 5},
      {0, platform::kErrorMoreData, 5},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // The filler makes a partial copy visible: had any of the value been written, the first byte
    // would be 'a' instead of 'Z'.
    std::memset(buffer, 'Z', sizeof buffer);
    std::uint32_t size = c.bufferSize;
    std::uint32_t type = 0;
    EXPECT_EQ(key.QueryValue("v", buffer, size, type), c.status) << c.bufferSize;
    EXPECT_EQ(size, c.reported) << c.bufferSize;
    // The type is reported even when the data did not fit.
    EXPECT_EQ(type, platform::kRegTypeString) << c.bufferSize;
    if (c.status == platform::kErrorSuccess) {
      EXPECT_EQ(std::string(buffer, size), StoredString("abcd"));
    } else {
      EXPECT_EQ(buffer[0], 'Z') << c.bufferSize;
    }
  }
}

// Absence has one status, whether a value is queried or deleted or a subtree is deleted, and also
// when the parent in the path is what is missing.
TEST(RegistryHandle, MissingValuesAndKeys) {
  tarvo_test::TestKey test;
  RegistryHandle key;
  ASSERT_EQ(RegistryHandle(kUser).Create(test.Path(kUser), key), platform::kErrorSuccess);
  char buffer[16];
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  EXPECT_EQ(key.QueryValue("none", buffer, size, type), platform::kErrorFileNotFound);
  EXPECT_EQ(key.DeleteValue("none"), platform::kErrorFileNotFound);
  EXPECT_EQ(key.DeleteTree("none"), platform::kErrorFileNotFound);
  EXPECT_EQ(key.DeleteTree("none\\deeper"), platform::kErrorFileNotFound);

  ASSERT_EQ(key.SetString("gone", "x"), platform::kErrorSuccess);
  // Deleting ignores letter case just as reading does: "GONE" removes "gone".
  EXPECT_EQ(key.DeleteValue("GONE"), platform::kErrorSuccess);
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "gone").status, platform::kErrorFileNotFound);
}

// After Close, writing, deleting and opening below the handle each report an invalid handle, which
// tells this state apart from a key that was deleted under an open handle.
TEST(RegistryHandle, AClosedHandleIsNoKey) {
  tarvo_test::TestKey test;
  RegistryHandle key;
  ASSERT_EQ(RegistryHandle(kUser).Create(test.Path(kUser), key), platform::kErrorSuccess);
  key.Close();
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.SetString("v", "x"), platform::kErrorInvalidHandle);
  EXPECT_EQ(key.DeleteTree("x"), platform::kErrorInvalidHandle);
  RegistryHandle below;
  EXPECT_EQ(key.Open("x", below), platform::kErrorInvalidHandle);
}

// A handle belongs to the key it opened, not to the path. Once that key is deleted, its handle
// keeps failing even when the path exists again.
TEST(RegistryHandle, AHandleToADeletedKeyStaysDead) {
  tarvo_test::TestKey test;
  RegistryHandle root(kUser);
  RegistryHandle key;
  ASSERT_EQ(root.Create(test.Path(kUser, "Victim"), key), platform::kErrorSuccess);
  // The deletion goes through a second handle so that the first is still open when its key
  // disappears.
  RegistryHandle parent;
  ASSERT_EQ(root.Open(test.Path(kUser), parent), platform::kErrorSuccess);
  ASSERT_EQ(parent.DeleteTree("Victim"), platform::kErrorSuccess);
  EXPECT_EQ(key.SetString("v", "x"), platform::kErrorKeyDeleted);

  // A new key of the same name is another key.
  RegistryHandle again;
  ASSERT_EQ(root.Create(test.Path(kUser, "Victim"), again), platform::kErrorSuccess);
  EXPECT_EQ(key.SetString("v", "x"), platform::kErrorKeyDeleted);
  // The refused write must not have landed in the new key either.
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser, "Victim"), "v").status, platform::kErrorFileNotFound);
}

TEST(RegistryHandle, DeleteTreeTakesEverythingBelowAndNothingElse) {
  tarvo_test::TestKey test;
  RegistryHandle root(kUser);
  RegistryHandle key;
  // Creating "Tree\\A\\Deep" also makes "Tree" and "Tree\\A". Each value holds its own path, so
  // the survivor can be recognised by its content.
  for (const char* path : {"Tree\\A\\Deep", "Tree\\B", "Sibling"}) {
    ASSERT_EQ(root.Create(test.Path(kUser, path), key), platform::kErrorSuccess);
    ASSERT_EQ(key.SetString("v", path), platform::kErrorSuccess);
  }
  RegistryHandle base;
  ASSERT_EQ(root.Open(test.Path(kUser), base), platform::kErrorSuccess);
  ASSERT_EQ(base.SetString("own", "x"), platform::kErrorSuccess);

  // The tree was created as "Tree"; the lower-case name must find it.
  EXPECT_EQ(base.DeleteTree("tree"), platform::kErrorSuccess);
  for (const char* path : {"Tree", "Tree\\A", "Tree\\A\\Deep", "Tree\\B"}) {
    EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser, path))) << path;
  }
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser, "Sibling"), "v").data, StoredString("Sibling"));
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "own").data, StoredString("x"));

  // A path below the next level: only its last key goes.
  ASSERT_EQ(root.Create(test.Path(kUser, "P\\Q"), key), platform::kErrorSuccess);
  EXPECT_EQ(base.DeleteTree("P\\Q"), platform::kErrorSuccess);
  EXPECT_TRUE(KeyPresent(kUser, test.Path(kUser, "P")));
  EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser, "P\\Q")));
}

// A path without any key name would mean the open key itself. DeleteTree refuses it as an invalid
// parameter, so an empty string passed by mistake cannot wipe everything below the handle.
TEST(RegistryHandle, DeleteTreeNeverEmptiesTheKeyItself) {
  tarvo_test::TestKey test;
  RegistryHandle root(kUser);
  RegistryHandle key;
  ASSERT_EQ(root.Create(test.Path(kUser, "Child"), key), platform::kErrorSuccess);
  RegistryHandle base;
  ASSERT_EQ(root.Open(test.Path(kUser), base), platform::kErrorSuccess);
  ASSERT_EQ(base.SetString("own", "x"), platform::kErrorSuccess);
  for (const char* path : {"", "\\", "\\\\"}) {
    EXPECT_EQ(base.DeleteTree(path), platform::kErrorInvalidParameter) << "[" << path << "]";
  }
  // Both a child key and a value are checked, since emptying a key would take either.
  EXPECT_TRUE(KeyPresent(kUser, test.Path(kUser, "Child")));
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "own").data, StoredString("x"));
}

// An empty path names the key the handle already stands on, and for a root that is the root.
TEST(RegistryHandle, ARootOpensAsItself) {
  tarvo_test::TestKey test;
  RegistryHandle root(kUser);
  RegistryHandle made;
  ASSERT_EQ(root.Create(test.Path(kUser), made), platform::kErrorSuccess);
  RegistryHandle same;
  ASSERT_EQ(root.Open("", same), platform::kErrorSuccess);
  RegistryHandle below;
  // The same full path resolves through the second handle, which shows that it too stands at the
  // root.
  EXPECT_EQ(same.Open(test.Path(kUser), below), platform::kErrorSuccess);
}

// The source handle may also be the target. The new key has to be found through the old one before
// the old one is let go; closing first would turn the call into one on a closed handle.
TEST(RegistryHandle, AHandleCanOpenIntoItself) {
  tarvo_test::TestKey test;
  RegistryHandle key;
  ASSERT_EQ(RegistryHandle(kUser).Create(test.Path(kUser, "Child"), key), platform::kErrorSuccess);
  // The handle is still open on "Child" here, so this also replaces one open key by another.
  ASSERT_EQ(RegistryHandle(kUser).Open(test.Path(kUser), key), platform::kErrorSuccess);
  ASSERT_EQ(key.Open("Child", key), platform::kErrorSuccess);
  ASSERT_EQ(key.SetString("v", "in the child"), platform::kErrorSuccess);
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser, "Child"), "v").data, StoredString("in the child"));
  ASSERT_EQ(key.Create("Grandchild", key), platform::kErrorSuccess);
  EXPECT_TRUE(KeyPresent(kUser, test.Path(kUser, "Child\\Grandchild")));
  // A failed open clears the target even when it is the source: the handle stood on "Grandchild"
  // and now holds no key.
  EXPECT_EQ(key.Open("Missing", key), platform::kErrorFileNotFound);
  EXPECT_FALSE(key.IsOpen());
}

TEST(NamesKeyItself, EmptyOrOnlyBackslashes) {
  struct Case {
    const char* path;
    bool itself;
  };
  // One name anywhere makes the answer false, wherever the backslashes stand: "\\A" and "A\\" both
  // name a key below.
  const Case cases[] = {{"", true},       {"\\", true},     {"\\\\\\", true},
                        {"A", false},     {"\\A", false},   {"A\\", false}};
  for (const Case& c : cases) EXPECT_EQ(platform::NamesKeyItself(c.path), c.itself) << c.path;
}

}  // namespace
