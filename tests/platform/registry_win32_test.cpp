// What the registry handle leaves in the real registry, read with the Win32
// calls themselves rather than through the platform layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "support/scratch.h"
#include "win32/windows_support.h"

#include <shlwapi.h>

namespace {

// The status starts at -1, which is not ERROR_SUCCESS, and then carries the result of the last
// call made.
struct Read {
  LONG status = -1;
  DWORD type = 0;
  std::string data;
};

// Reads a value with its terminating null, as stored. A value over 512 bytes gives an error status
// and empty data, because the bytes are copied only on success.
Read QueryRaw(HKEY root, const std::string& subKey, const char* name) {
  Read result;
  HKEY key = nullptr;
  result.status = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key);
  if (result.status != ERROR_SUCCESS) return result;
  BYTE buffer[512];
  DWORD size = sizeof buffer;
  result.status = RegQueryValueExA(key, name, nullptr, &result.type, buffer, &size);
  if (result.status == ERROR_SUCCESS) result.data.assign(reinterpret_cast<char*>(buffer), size);
  RegCloseKey(key);
  return result;
}

// Any failure to open counts as absent, not only a missing key.
bool Opens(HKEY root, const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(RealRegistry, HandleCallsLeaveWhatRegQuerySees) {
  const std::string subKey = "Software\\TarvoTest\\" + tarvo_test::UniqueName("win32");
  // An ASSERT that fails returns from the test at once; the destructor still removes the key. It
  // holds a reference, so subKey must be declared before it.
  struct CleanUp {
    const std::string& subKey;
    ~CleanUp() { SHDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str()); }
  } cleanUp{subKey};

  platform::RegistryHandle root(platform::RegistryRoot::CurrentUser);
  {
    // The inner block closes both handles before the raw reads and the deletion.
    platform::RegistryHandle deep;
    platform::RegistryHandle key;
    ASSERT_EQ(root.Create(subKey + "\\Deep", deep), platform::kErrorSuccess);
    ASSERT_EQ(deep.SetDword("Number", 42), platform::kErrorSuccess);
    ASSERT_EQ(root.Open(subKey, key), platform::kErrorSuccess);
    ASSERT_EQ(key.SetString("Quoted", "\"C:\\Program Files\\Tarvo\""), platform::kErrorSuccess);
    ASSERT_EQ(key.SetString("Korean", "한글"), platform::kErrorSuccess);
  }

  Read number = QueryRaw(HKEY_CURRENT_USER, subKey + "\\Deep", "Number");
  EXPECT_EQ(number.status, ERROR_SUCCESS);
  EXPECT_EQ(number.type, static_cast<DWORD>(REG_DWORD));
  // 42 is 0x2a, stored low byte first in four bytes.
  EXPECT_EQ(number.data, std::string("\x2a\0\0\0", 4));

  Read quoted = QueryRaw(HKEY_CURRENT_USER, subKey, "Quoted");
  EXPECT_EQ(quoted.type, static_cast<DWORD>(REG_SZ));
  // The stored size of a string counts its terminating null.
  EXPECT_EQ(quoted.data, std::string("\"C:\\Program Files\\Tarvo\"") + '\0');

  // CP949 bytes go to the ANSI calls unchanged and come back the same.
  EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, subKey, "Korean").data, std::string("\xc7\xd1\xb1\xdb\0", 5));

  ASSERT_EQ(root.DeleteTree(subKey), platform::kErrorSuccess);
  EXPECT_FALSE(Opens(HKEY_CURRENT_USER, subKey + "\\Deep"));
  EXPECT_FALSE(Opens(HKEY_CURRENT_USER, subKey));
  // Deleting by a path of several names must take the last key and leave its ancestors.
  EXPECT_TRUE(Opens(HKEY_CURRENT_USER, "Software"));
}

}  // namespace
