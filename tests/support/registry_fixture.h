#pragma once
// Registry helpers for tests: a private key per test, and reads that go past
// the code under test to the platform layer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarvo_test {

// What a value holds, read through a buffer large enough for any test value.
struct RawValue {
  std::int32_t status = -1;
  std::uint32_t type = 0;
  std::string data;
};
RawValue ReadRaw(platform::RegistryRoot root, const std::string& subKey, const std::string& name);
bool KeyPresent(platform::RegistryRoot root, const std::string& subKey);
// The bytes of a REG_SZ as it is stored (terminator included) and of a REG_DWORD.
std::string StoredString(const std::string& text);
std::string StoredDword(std::uint32_t value);

// "Software\TarvoTest\<unique>" under any root a test uses (under HKU, in its
// .DEFAULT hive); every such key is deleted with all below it when the object goes.
class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // The private path under a root (remembered for clean-up), with an optional
  // tail: Path(root, "A\\B") is "Software\TarvoTest\<unique>\A\B".
  std::string Path(platform::RegistryRoot root, const std::string& tail = std::string());

 private:
  std::string Base(platform::RegistryRoot root) const;
  std::string base_;
  std::vector<platform::RegistryRoot> roots_;
};

}  // namespace tarvo_test
