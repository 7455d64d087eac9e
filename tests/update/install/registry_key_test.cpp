/*
 * Exercises registry access at two levels: free functions that take a key as one text such as
 * "HKCU\\A\\B", and a RegistryKey object that holds one open key and records status, type and size
 * in public members. Most tests write through the code under test and look at the outcome through
 * the separate helpers ReadRaw and KeyPresent, so a wrong write cannot be hidden by an equally
 * wrong read. The two levels differ on missing items: the free deletes report success, the
 * object's deletes report failure.
 */
#include "update/install/registry_key.h"

#include <gtest/gtest.h>

#include <string>

#include "support/registry_fixture.h"
#include "support/scratch.h"

namespace {

using platform::RegistryRoot;
using tarvo_test::KeyPresent;
using tarvo_test::ReadRaw;
using tarvo_test::StoredDword;
using tarvo_test::StoredString;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

// The whole name has to match, case and blanks included. Everything else, "hklm" and the empty
// name among it, falls back to the current user instead of failing, so a misspelt root still
// addresses a real key.
TEST(RootKeyFromName, ExactNamesElseCurrentUser) {
  struct Case {
    const char* name;
    RegistryRoot root;
  };
  const Case cases[] = {
      {"HKCR", RegistryRoot::ClassesRoot},      {"HKCU", RegistryRoot::CurrentUser},
      {"HKLM", RegistryRoot::LocalMachine},     {"HKU", RegistryRoot::Users},
      {"HKCC", RegistryRoot::CurrentConfig},    {"HKPD", RegistryRoot::PerformanceData},
      {"HKDD", RegistryRoot::DynData},          {"hklm", RegistryRoot::CurrentUser},
      {"HKLM ", RegistryRoot::CurrentUser},     {"HKEY_LOCAL_MACHINE", RegistryRoot::CurrentUser},
      {"", RegistryRoot::CurrentUser},          {"HKUX", RegistryRoot::CurrentUser},
  };
  for (const Case& c : cases) EXPECT_EQ(RootKeyFromName(c.name), c.root) << c.name;
}

// Takes each key text through its full life: make the key, add a value, delete the value, delete
// the key. Each step is checked under the root given in the row, which shows that all four
// functions split the text alike.
TEST(KeyText, RootNameAndSubKeyPathAddressTheKey) {
  struct Case {
    const char* rootName;
    RegistryRoot root;
    const char* tail;
  };
  const Case cases[] = {
      {"HKLM", RegistryRoot::LocalMachine, "A\\B"},
      {"HKU", RegistryRoot::Users, "X"},
      {"HKCU", RegistryRoot::CurrentUser, "Y"},
      {"hklm", RegistryRoot::CurrentUser, "Lower"},
  };
  for (const Case& c : cases) {
    tarvo_test::TestKey test;
    std::string subKey = test.Path(c.root, c.tail);
    std::string keyText = std::string(c.rootName) + "\\" + subKey;

    EXPECT_TRUE(AddRegistryKey(keyText)) << keyText;
    EXPECT_TRUE(KeyPresent(c.root, subKey)) << keyText;
    EXPECT_TRUE(AddRegistryValue(keyText, "v", "data")) << keyText;
    EXPECT_EQ(ReadRaw(c.root, subKey, "v").data, StoredString("data")) << keyText;
    // Holds only for the "hklm" row, whose name falls back to the current user. The key must then
    // be absent from the local machine root, where a match that ignored case would have put it.
    if (c.root == RegistryRoot::CurrentUser && std::string(c.rootName) != "HKCU") {
      EXPECT_FALSE(KeyPresent(RegistryRoot::LocalMachine, test.Path(RegistryRoot::LocalMachine)));
    }
    EXPECT_TRUE(DeleteRegistryValue(keyText, "v")) << keyText;
    EXPECT_EQ(ReadRaw(c.root, subKey, "v").status, platform::kErrorFileNotFound) << keyText;
    EXPECT_TRUE(DeleteRegistryKey(keyText)) << keyText;
    EXPECT_FALSE(KeyPresent(c.root, subKey)) << keyText;
  }
}

TEST(AddRegistryKey, AnExistingKeyIsLeftAsItIs) {
  tarvo_test::TestKey test;
  std::string keyText = "HKCU\\" + test.Path(kUser, "K");
  // Adding a value makes its key as well, so these two lines build both the key and a sub-key.
  // AddRegistryKey must then open what is there without clearing either.
  ASSERT_TRUE(AddRegistryValue(keyText, "kept", "yes"));
  ASSERT_TRUE(AddRegistryValue("HKCU\\" + test.Path(kUser, "K\\Sub"), "v", "x"));
  EXPECT_TRUE(AddRegistryKey(keyText));
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser, "K"), "kept").data, StoredString("yes"));
  EXPECT_TRUE(KeyPresent(kUser, test.Path(kUser, "K\\Sub")));
}

// Unlike AddRegistryValue, this function passes a failed create on to its caller.
TEST(AddRegistryKey, MakesMissingParentsAndReportsAFailedCreate) {
  tarvo_test::TestKey test;
  EXPECT_TRUE(AddRegistryKey("HKCU\\" + test.Path(kUser, "One\\Two\\Three")));
  EXPECT_TRUE(KeyPresent(kUser, test.Path(kUser, "One\\Two\\Three")));
  // A sub-key path with a leading backslash cannot be created.
  EXPECT_FALSE(AddRegistryKey("HKCU\\\\" + test.Path(kUser, "Bad")));
  EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser, "Bad")));
}

TEST(DeleteRegistryKey, RemovesTheKeyWithAllBelowIt) {
  tarvo_test::TestKey test;
  // The deepest key comes first, so "Doomed\\A" arises only as a parent and has no value of its
  // own. "Other" is a sibling that must outlive the delete.
  for (const char* tail : {"Doomed\\A\\Deep", "Doomed\\B", "Doomed", "Other"}) {
    ASSERT_TRUE(AddRegistryValue("HKCU\\" + test.Path(kUser, tail), "v", tail));
  }
  EXPECT_TRUE(DeleteRegistryKey("HKCU\\" + test.Path(kUser, "Doomed")));
  for (const char* tail : {"Doomed", "Doomed\\A", "Doomed\\A\\Deep", "Doomed\\B"}) {
    EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser, tail))) << tail;
  }
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser, "Other"), "v").data, StoredString("Other"));
}

// Missing is success whether only the last key is absent or its parent is too, so deleting the
// same key twice is harmless to the result.
TEST(DeleteRegistryKey, AMissingKeyCountsAsGone) {
  tarvo_test::TestKey test;
  EXPECT_TRUE(DeleteRegistryKey("HKCU\\" + test.Path(kUser, "Never")));
  EXPECT_TRUE(DeleteRegistryKey("HKCU\\" + test.Path(kUser, "Never\\Deeper")));
}

// A key text that names a root itself adds nothing, deletes nothing, and lets
// the value rows act on the root's own values.
TEST(KeyText, ARootAloneIsNeverEmptied) {
  tarvo_test::TestKey test;
  // The canary sits below the current user root, so emptying that root by mistake would take it
  // away and fail the check further down.
  ASSERT_TRUE(AddRegistryValue("HKCU\\" + test.Path(kUser), "canary", "alive"));
  // These texts leave no key name after the root, only nothing or backslashes. The delete must
  // answer false here, whereas a named key that is merely missing gives true. "hkcu" is included
  // because it falls back to the current user.
  for (const char* keyText : {"HKCU", "HKCU\\", "HKCU\\\\", "hkcu", "HKCR\\\\"}) {
    EXPECT_FALSE(DeleteRegistryKey(keyText)) << keyText;
  }
  EXPECT_TRUE(AddRegistryKey("HKCU"));
  EXPECT_TRUE(AddRegistryKey("HKCU\\"));
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "canary").data, StoredString("alive"));

  // This value lies directly on the root, outside the test key, so it needs a unique name and is
  // deleted again by the test itself.
  std::string name = tarvo_test::UniqueName("RootValue");
  EXPECT_TRUE(AddRegistryValue("HKCU", name, "on the root"));
  EXPECT_EQ(ReadRaw(kUser, "", name).data, StoredString("on the root"));
  EXPECT_TRUE(DeleteRegistryValue("HKCU\\", name));
  EXPECT_EQ(ReadRaw(kUser, "", name).status, platform::kErrorFileNotFound);
}

// Empty data or data starting with an upper-case "NUM" becomes a DWORD; other text is stored as a
// string, unchanged. The number is read from the fifth character on, cut toward zero and held
// within -2147483648 to 4294967295. So "NUM:-3.5" gives -3, stored as 0xFFFFFFFD, and "NUM:1e20"
// gives 0xFFFFFFFF. Text without a leading number gives 0, while "12abc" still gives 12.
TEST(AddRegistryValue, DataTextGivesTypeAndBytes) {
  struct Case {
    std::string data;
    std::uint32_t type;
    std::string stored;
  };
  const Case cases[] = {
      {"NUM:42", platform::kRegTypeDword, StoredDword(42)},
      {"NUM 7.9", platform::kRegTypeDword, StoredDword(7)},
      {"NUMx7.9", platform::kRegTypeDword, StoredDword(7)},
      {"NUM:-3.5", platform::kRegTypeDword, StoredDword(static_cast<std::uint32_t>(-3))},
      {"NUM:abc", platform::kRegTypeDword, StoredDword(0)},
      {"NUM:12abc", platform::kRegTypeDword, StoredDword(12)},
      {"NUM:   15", platform::kRegTypeDword, StoredDword(15)},
      {"NUM:1e3", platform::kRegTypeDword, StoredDword(1000)},
      {"NUM:4294967295", platform::kRegTypeDword, StoredDword(0xFFFFFFFFu)},
      {"NUM:-2147483648", platform::kRegTypeDword, StoredDword(0x80000000u)},
      {"NUM:1e20", platform::kRegTypeDword, StoredDword(0xFFFFFFFFu)},
      {"NUM:-1e20", platform::kRegTypeDword, StoredDword(0x80000000u)},
      {"NUM:nan", platform::kRegTypeDword, StoredDword(0)},
      // Decimal only: hexadecimal and infinity have no decimal digits to read.
      {"NUM:0x10", platform::kRegTypeDword, StoredDword(0)},
      {"NUM:0x1p4", platform::kRegTypeDword, StoredDword(0)},
      {"NUM:inf", platform::kRegTypeDword, StoredDword(0)},
      {"NUM:-Infinity", platform::kRegTypeDword, StoredDword(0)},
      {"NUM:", platform::kRegTypeDword, StoredDword(0)},
      {"NUM", platform::kRegTypeDword, StoredDword(0)},
      {"NUM42", platform::kRegTypeDword, StoredDword(2)},  // the fourth character is skipped
      {"", platform::kRegTypeDword, StoredDword(0)},
      {"num:5", platform::kRegTypeString, StoredString("num:5")},
      {"\"quoted\"", platform::kRegTypeString, StoredString("\"quoted\"")},
      {"C:\\Program Files\\Tarvo", platform::kRegTypeString, StoredString("C:\\Program Files\\Tarvo")},
      {"한글", platform::kRegTypeString, StoredString("한글")},
      {" ", platform::kRegTypeString, StoredString(" ")},
  };
  for (const Case& c : cases) {
    tarvo_test::TestKey test;
    // A missing key, and a missing parent, are made first.
    std::string subKey = test.Path(kUser, "Made\\Here");
    EXPECT_TRUE(AddRegistryValue("HKCU\\" + subKey, "Value", c.data)) << c.data;
    // Written as "Value" and read as "value", since value names are found regardless of case.
    tarvo_test::RawValue value = ReadRaw(kUser, subKey, "value");
    EXPECT_EQ(value.status, platform::kErrorSuccess) << c.data;
    EXPECT_EQ(value.type, c.type) << c.data;
    EXPECT_EQ(value.data, c.stored) << c.data;
  }
}

// The doubled backslash makes the key impossible to create, the same text form for which
// AddRegistryKey answers false. Here the answer is true all the same, so a caller cannot take it
// as proof that the value exists.
TEST(AddRegistryValue, ReportsSuccessWhenNothingCouldBeWritten) {
  tarvo_test::TestKey test;
  EXPECT_TRUE(AddRegistryValue("HKCU\\\\" + test.Path(kUser), "v", "x"));
  EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser)));
}

TEST(DeleteRegistryValue, RemovesOneValueAndMissingOnesAreFine) {
  tarvo_test::TestKey test;
  std::string keyText = "HKCU\\" + test.Path(kUser);
  ASSERT_TRUE(AddRegistryValue(keyText, "Gone", "1"));
  ASSERT_TRUE(AddRegistryValue(keyText, "Stays", "2"));
  // The lower-case name must remove "Gone". The later delete of "Gone" then meets a missing value
  // and still succeeds.
  EXPECT_TRUE(DeleteRegistryValue(keyText, "gone"));
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "Gone").status, platform::kErrorFileNotFound);
  EXPECT_EQ(ReadRaw(kUser, test.Path(kUser), "Stays").data, StoredString("2"));
  EXPECT_TRUE(DeleteRegistryValue(keyText, "Gone"));
  EXPECT_TRUE(DeleteRegistryValue("HKCU\\" + test.Path(kUser, "Missing"), "v"));
  // Deleting a value must not create the key it looks in, as adding one would.
  EXPECT_FALSE(KeyPresent(kUser, test.Path(kUser, "Missing")));
}

class RegistryKeyTest : public testing::Test {
 protected:
  // Makes the key in advance, so that tests can open it with the create flag set to false.
  void SetUp() override { ASSERT_TRUE(AddRegistryKey("HKCU\\" + path_)); }

  // Has to be declared before path_: members are initialised in declaration order, and path_ calls
  // this object.
  tarvo_test::TestKey test_;
  std::string path_ = test_.Path(kUser);
};

// The limit is 200 bytes with the terminator: 199 characters need exactly 200 and fit, 200
// characters need 201 and give kErrorMoreData. On that failure the caller's text stays untouched,
// but type and needed size are still recorded.
TEST_F(RegistryKeyTest, ReadStringFitsAtMost199Characters) {
  struct Case {
    std::size_t length;
    bool ok;
    std::int32_t status;
    std::uint32_t size;
  };
  const Case cases[] = {
      {0, true, platform::kErrorSuccess, 1},
      {199, true, platform::kErrorSuccess, 200},
      {200, false, platform::kErrorMoreData, 201},
      {300, false, platform::kErrorMoreData, 301},
  };
  for (const Case& c : cases) {
    RegistryKey key(kUser);
    ASSERT_TRUE(key.Open(kUser, path_, true));
    std::string stored(c.length, 'a');
    ASSERT_TRUE(key.WriteString("v", stored));
    std::string text = "before";
    EXPECT_EQ(key.ReadString("v", text), c.ok) << c.length;
    EXPECT_EQ(text, c.ok ? stored : "before") << c.length;
    EXPECT_EQ(key.m_nStatus, c.status) << c.length;
    EXPECT_EQ(key.m_dwType, platform::kRegTypeString) << c.length;
    EXPECT_EQ(key.m_dwSize, c.size) << c.length;
  }
}

// No type check takes place: the bytes are read as text up to the first NUL. The DWORD 0x00434241
// lies in memory as 41 42 43 00, which reads as "ABC", and the recorded size stays at the full 4
// bytes.
TEST_F(RegistryKeyTest, ReadStringStopsAtTheFirstNulWhateverTheType) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, true));
  ASSERT_EQ(key.WriteDwordRaw("dword", 0x00434241u), platform::kErrorSuccess);
  std::string text;
  EXPECT_TRUE(key.ReadString("dword", text));
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(key.m_dwType, platform::kRegTypeDword);
  EXPECT_EQ(key.m_dwSize, 4u);

  // The explicit length 5 is needed, because a plain literal would already end at the embedded NUL
  // before reaching WriteString.
  ASSERT_TRUE(key.WriteString("cut", std::string("ab\0cd", 5)));
  EXPECT_TRUE(key.ReadString("cut", text));
  EXPECT_EQ(text, "ab");
}

TEST_F(RegistryKeyTest, ReadStringOfAMissingValueKeepsTheText) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, true));
  std::string text = "before";
  EXPECT_FALSE(key.ReadString("none", text));
  EXPECT_EQ(text, "before");
  EXPECT_EQ(key.m_nStatus, platform::kErrorFileNotFound);
}

TEST_F(RegistryKeyTest, WriteStringRecordsTypeAndSizeWithTheTerminator) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, false));
  EXPECT_TRUE(key.WriteString("v", "1.0.2"));
  EXPECT_EQ(key.m_nStatus, platform::kErrorSuccess);
  EXPECT_EQ(key.m_dwType, platform::kRegTypeString);
  // Five characters and the terminator.
  EXPECT_EQ(key.m_dwSize, 6u);
  EXPECT_EQ(ReadRaw(kUser, path_, "v").data, StoredString("1.0.2"));
}

// A failed open leaves no open handle, yet the path asked for is remembered, so m_strKeyPath alone
// does not tell whether a key is open.
TEST_F(RegistryKeyTest, OpenCreatesOnlyWhenAskedAndKeepsThePath) {
  RegistryKey key(kUser);
  std::string missing = test_.Path(kUser, "Missing");
  EXPECT_FALSE(key.Open(kUser, missing, false));
  EXPECT_EQ(key.m_nStatus, platform::kErrorFileNotFound);
  EXPECT_EQ(key.m_strKeyPath, missing);
  EXPECT_FALSE(key.m_hKey.IsOpen());
  EXPECT_FALSE(KeyPresent(kUser, missing));

  EXPECT_TRUE(key.Open(kUser, missing, true));
  EXPECT_EQ(key.m_nStatus, platform::kErrorSuccess);
  EXPECT_TRUE(KeyPresent(kUser, missing));
  EXPECT_TRUE(key.WriteString("v", "x"));
  EXPECT_EQ(ReadRaw(kUser, missing, "v").data, StoredString("x"));
}

// Value calls on a closed object fail through their status instead of reaching the earlier key,
// and a failed read keeps the caller's text.
TEST_F(RegistryKeyTest, AfterCloseValueCallsFindNoKey) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, false));
  key.Close();
  EXPECT_FALSE(key.m_hKey.IsOpen());
  std::string text = "same";
  EXPECT_FALSE(key.ReadString("v", text));
  EXPECT_EQ(key.m_nStatus, platform::kErrorInvalidHandle);
  EXPECT_FALSE(key.WriteString("v", "x"));
  EXPECT_NE(key.WriteDwordRaw("v", 1), platform::kErrorSuccess);
  EXPECT_EQ(text, "same");
}

TEST_F(RegistryKeyTest, KeyExistsAndCreateKeyLeaveTheCurrentKeyAlone) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, false));
  // An arbitrary marker that shows whether a call writes the status. KeyExists writes it only on
  // failure, so a status read after a successful check belongs to an earlier call.
  key.m_nStatus = 77;
  EXPECT_TRUE(key.KeyExists(kUser, path_));
  EXPECT_EQ(key.m_nStatus, 77);  // success records nothing
  EXPECT_FALSE(key.KeyExists(kUser, test_.Path(kUser, "None")));
  EXPECT_EQ(key.m_nStatus, platform::kErrorFileNotFound);

  EXPECT_TRUE(key.CreateKey(kUser, test_.Path(kUser, "New\\Deep")));
  // CreateKey, by contrast, records success too, replacing the "not found" left by the check
  // before it. Repeating it on an existing key also succeeds.
  EXPECT_EQ(key.m_nStatus, platform::kErrorSuccess);
  EXPECT_TRUE(key.CreateKey(kUser, test_.Path(kUser, "New\\Deep")));
  EXPECT_TRUE(KeyPresent(kUser, test_.Path(kUser, "New\\Deep")));
  // The current key is still the one opened.
  EXPECT_EQ(key.m_strKeyPath, path_);
  EXPECT_TRUE(key.WriteString("here", "x"));
  EXPECT_EQ(ReadRaw(kUser, path_, "here").data, StoredString("x"));
}

// The second delete of the same item fails with kErrorFileNotFound, where DeleteRegistryValue and
// DeleteRegistryKey would report success.
TEST_F(RegistryKeyTest, DeleteValueAndDeleteKeyTreeRecordTheOutcome) {
  RegistryKey key(kUser);
  ASSERT_TRUE(key.Open(kUser, path_, false));
  ASSERT_TRUE(key.CreateKey(kUser, test_.Path(kUser, "Sub\\Deeper")));
  ASSERT_TRUE(key.WriteString("v", "x"));

  EXPECT_TRUE(key.DeleteValue("v"));
  EXPECT_EQ(key.m_nStatus, platform::kErrorSuccess);
  EXPECT_FALSE(key.DeleteValue("v"));
  EXPECT_EQ(key.m_nStatus, platform::kErrorFileNotFound);

  // The name is relative to the open key, so "Sub" means the one below path_, and "Deeper" goes
  // with it.
  EXPECT_TRUE(key.DeleteKeyTree("Sub"));
  EXPECT_FALSE(KeyPresent(kUser, test_.Path(kUser, "Sub")));
  EXPECT_FALSE(key.DeleteKeyTree("Sub"));
  EXPECT_EQ(key.m_nStatus, platform::kErrorFileNotFound);
  // Writing "x" had recorded the string type and a size of 2; after the deletes both are back at
  // zero.
  EXPECT_EQ(key.m_dwType, 0u);
  EXPECT_EQ(key.m_dwSize, 0u);
}

}  // namespace
