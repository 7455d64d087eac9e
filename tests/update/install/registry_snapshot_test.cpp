// What the install keeps of the registry comes back byte for byte: names that
// the ANSI code page holds only in two bytes a character (설정값, long Korean
// key names), and text that it cannot hold at all (Zoë, Thai, an emoji),
// through a saved key tree (DELKEY) and a kept value (ADDVAL, DELVAL), alone
// and inside a transaction that is played back. Under Wine this is the real
// registry with code page 949; natively the store, which keeps bytes.
#include "update/install/registry_snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/registry.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"

#include "install_copy.h"
#include "update/install/install_transaction.h"

namespace {

using platform::RegistryHandle;
using platform::RegistryRoot;
using State = std::map<std::string, std::string>;

// The exact form of a text: UTF-16LE where the registry's exact form is
// UTF-16 (Win32), else UTF-8 bytes (the store keeps what it is given).
std::string Exact(const std::u16string& text) {
  if (RegistryHandle::ExactName("a").size() == 2)
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// A REG_SZ's exact data: the text and its terminator.
std::string ExactString(const std::u16string& text) { return Exact(text + u'\0'); }

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Every key and value below a key in exact form; an enumeration that ends
// with anything but "no more items" is a state of its own.
void AddKeys(const RegistryHandle& key, const std::string& path, State& state) {
  std::string name, data;
  std::uint32_t type = 0;
  std::uint32_t i = 0;
  std::int32_t status;
  for (; (status = key.EnumValueExact(i, name, type, data)) == platform::kErrorSuccess; ++i)
    state["value " + path + ":" + Hex(name)] = std::to_string(type) + "=" + Hex(data);
  if (status != platform::kErrorNoMoreItems) state["error values " + path] = std::to_string(status);
  std::vector<std::string> children;
  for (i = 0; (status = key.EnumSubKeyExact(i, name)) == platform::kErrorSuccess; ++i) children.push_back(name);
  if (status != platform::kErrorNoMoreItems) state["error keys " + path] = std::to_string(status);
  for (const std::string& child : children) {
    RegistryHandle sub;
    const std::string below = path + "\\" + Hex(child);
    if (key.OpenExact(child, sub) != platform::kErrorSuccess) {
      state["error open " + below] = "";
      continue;
    }
    state["key " + below] = "";
    AddKeys(sub, below, state);
  }
}

std::u16string Repeat(const std::u16string& text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::u16string kForeign = u"C:\\Users\\Zo\u00EB\\\u0E01\u0E02 \U0001F600";  // not in CP949
const std::u16string kLongKorean = Repeat(u"\uC124\uC815", 60);                  // 120 Hangul: 240 bytes in CP949

class RegistrySnapshotTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = keys_.Path(RegistryRoot::CurrentUser, "App");
    const RegistryHandle user(RegistryRoot::CurrentUser);
    RegistryHandle key, sub;
    ASSERT_EQ(platform::kErrorSuccess, user.Create(key_, key));
    ASSERT_EQ(platform::kErrorSuccess, key.SetString("설정값", "켜짐"));
    ASSERT_EQ(platform::kErrorSuccess, key.SetString("서버주소", "http://127.0.0.1/"));
    ASSERT_EQ(platform::kErrorSuccess, key.SetValueExact(Exact(u"Path"), platform::kRegTypeString, ExactString(kForeign)));
    ASSERT_EQ(platform::kErrorSuccess, key.SetValueExact(Exact(kLongKorean), platform::kRegTypeString, ExactString(u"long")));
    ASSERT_EQ(platform::kErrorSuccess, key.SetValueExact(Exact(kForeign.substr(9)), 3, std::string("\0\xff\x01", 3)));
    ASSERT_EQ(platform::kErrorSuccess, key.SetDword("count", 7));
    // Sub-key names past 256 bytes in CP949, and one that CP949 cannot hold.
    ASSERT_EQ(platform::kErrorSuccess, key.CreateExact(Exact(Repeat(u"\uC11C\uBC84", 100)), sub));
    ASSERT_EQ(platform::kErrorSuccess, sub.SetValueExact(Exact(u"\uAC12"), platform::kRegTypeString, ExactString(kForeign)));
    ASSERT_EQ(platform::kErrorSuccess, key.CreateExact(Exact(u"Zo\u00EB \u0E01\u0E02"), sub));
    ASSERT_EQ(platform::kErrorSuccess, sub.CreateExact(Exact(u"\U0001F600"), sub));
    ASSERT_EQ(platform::kErrorSuccess, sub.SetString("서버주소", "deep"));
    before_ = Snapshot();
    ASSERT_EQ(0u, CountErrors(before_));
    ASSERT_EQ(11u, before_.size()) << "the tree as made";
  }

  State Snapshot() const {
    State state;
    RegistryHandle key;
    if (RegistryHandle(RegistryRoot::CurrentUser).Open(key_, key) == platform::kErrorSuccess) AddKeys(key, "", state);
    return state;
  }
  static std::size_t CountErrors(const State& state) {
    std::size_t errors = 0;
    for (const auto& entry : state) errors += entry.first.compare(0, 6, "error ") == 0;
    return errors;
  }
  // The value as the W calls (natively, the store) read it.
  std::string ExactValue(const std::string& ansiName) const { return ExactValueOf(RegistryHandle::ExactName(ansiName)); }
  std::string ExactValue(const std::u16string& name) const { return ExactValueOf(Exact(name)); }
  std::string ExactValueOf(const std::string& exactName) const {
    RegistryHandle key;
    std::uint32_t type = 0;
    std::string data;
    if (RegistryHandle(RegistryRoot::CurrentUser).Open(key_, key) != platform::kErrorSuccess) return "<no key>";
    if (key.QueryValueExact(exactName, type, data) != platform::kErrorSuccess) return "<no value>";
    return data;
  }

  tarvo_test::ScratchFolder scratch_;
  tarvo_test::TestKey keys_;
  std::string key_;
  State before_;
};

TEST_F(RegistrySnapshotTest, ASavedTreeComesBackByteForByte) {
  const std::string file = scratch_.Join("tree");
  ASSERT_TRUE(SaveKeyTree(RegistryRoot::CurrentUser, key_, file));
  ASSERT_EQ(platform::kErrorSuccess, RegistryHandle(RegistryRoot::CurrentUser).DeleteTree(key_));
  ASSERT_TRUE(Snapshot().empty());
  SavedKeyTree tree;
  ASSERT_TRUE(ReadKeyTree(file, tree));
  ASSERT_TRUE(RestoreKeyTree(RegistryRoot::CurrentUser, key_, tree));
  EXPECT_EQ(before_, Snapshot());
  EXPECT_EQ(ExactString(kForeign), ExactValue(u"Path"));
  EXPECT_EQ(RegistryHandle::ExactName("켜짐") + Exact(std::u16string(1, u'\0')), ExactValue("설정값"));
}

// A row names its value in ANSI; what it replaces is kept exactly.
TEST_F(RegistrySnapshotTest, AKeptValueComesBackByteForByte) {
  const RegistryHandle user(RegistryRoot::CurrentUser);
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"Path", true}, {"설정값", true}, {"absent", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValueState state;
    ASSERT_TRUE(ReadValueState(RegistryRoot::CurrentUser, key_, c.name, state));
    EXPECT_EQ(c.exists, state.exists);
    RegistryHandle key;
    ASSERT_EQ(platform::kErrorSuccess, user.Open(key_, key));
    ASSERT_EQ(platform::kErrorSuccess, key.SetString(c.name, "changed"));
    ASSERT_TRUE(RestoreValueState(RegistryRoot::CurrentUser, key_, c.name, state));
    EXPECT_EQ(before_, Snapshot());
  }
  ValueState missing;
  EXPECT_TRUE(ReadValueState(RegistryRoot::CurrentUser, key_ + "\\nowhere", "x", missing));
  EXPECT_FALSE(missing.exists);
}

// DELKEY, DELVAL and ADDVAL over the tree, then a row that fails: the pass is
// played back, and the registry is as before, byte for byte.
TEST_F(RegistrySnapshotTest, APlayedBackPassLeavesTheTreeAsItWas) {
  const std::string keyText = "HKCU\\" + key_;
  const std::string backup = scratch_.Join("UpdateBackup\\");
  {
    InstallTransaction tx(backup);
    ASSERT_TRUE(tx.AddValue(keyText, "Path", "C:\\Users\\Zoe"));
    ASSERT_TRUE(tx.AddValue(keyText, "설정값", "꺼짐"));
    ASSERT_TRUE(tx.DeleteValue(keyText, "서버주소"));
    ASSERT_TRUE(tx.DeleteKey(keyText));
    EXPECT_TRUE(Snapshot().empty());
    EXPECT_FALSE(tarvo_test::InstallCopy(tx, scratch_.Join("missing"), scratch_.Join("there")));  // the failing row
    tx.Rollback();
  }
  EXPECT_EQ(before_, Snapshot());
  EXPECT_EQ(ExactString(kForeign), ExactValue(u"Path"));
  // Nothing is left to play back; where the registry's flush does nothing
  // (Wine), the settle file that vouches for its end state stays a while.
  std::vector<platform::FolderEntry> left;
  platform::ListFolder(scratch_.Join("UpdateBackup"), left);
  for (const platform::FolderEntry& entry : left) EXPECT_EQ(entry.name, "settle");
}

// A key deleted under an open handle: its listing ends in an error, never in
// "no more items", so a snapshot taken then cannot pass for a whole one.
TEST_F(RegistrySnapshotTest, AnEnumerationThatFailsIsNoEnd) {
  const RegistryHandle user(RegistryRoot::CurrentUser);
  RegistryHandle key;
  ASSERT_EQ(platform::kErrorSuccess, user.Open(key_, key));
  ASSERT_EQ(platform::kErrorSuccess, user.DeleteTree(key_));
  std::string name, data;
  std::uint32_t type = 0;
  EXPECT_NE(platform::kErrorNoMoreItems, key.EnumValueExact(0, name, type, data));
  EXPECT_NE(platform::kErrorSuccess, key.EnumValueExact(0, name, type, data));
  EXPECT_NE(platform::kErrorNoMoreItems, key.EnumSubKeyExact(0, name));
  EXPECT_NE(platform::kErrorSuccess, key.EnumSubKeyExact(0, name));
  EXPECT_FALSE(SaveKeyTree(RegistryRoot::CurrentUser, key_, scratch_.Join("tree")));
}

}  // namespace
