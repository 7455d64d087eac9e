/*
 * Reads registry values straight through the platform layer and gives each test a private key.
 * TestKey::Path notes every root it is asked for, and the destructor deletes the key under those
 * roots, so a path built any other way is not cleaned up.
 */
#include "support/registry_fixture.h"

#include <algorithm>

#include "support/scratch.h"

namespace tarvo_test {

RawValue ReadRaw(platform::RegistryRoot root, const std::string& subKey, const std::string& name) {
  RawValue result;
  platform::RegistryHandle key;
  result.status = platform::RegistryHandle(root).Open(subKey, key);
  if (result.status != platform::kErrorSuccess) return result;
  char buffer[4096];
  std::uint32_t size = sizeof buffer;
  // size goes in as the buffer's capacity and comes back as the number of bytes read.
  result.status = key.QueryValue(name, buffer, size, result.type);
  if (result.status == platform::kErrorSuccess) result.data.assign(buffer, size);
  return result;
}

bool KeyPresent(platform::RegistryRoot root, const std::string& subKey) {
  platform::RegistryHandle key;
  return platform::RegistryHandle(root).Open(subKey, key) == platform::kErrorSuccess;
}

// c_str() ends in a NUL, so one byte more than size() takes it in.
std::string StoredString(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
std::string StoredDword(std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  return std::string(bytes, 4);
}

TestKey::TestKey() : base_("Software\\TarvoTest\\" + UniqueName("key")) {}

TestKey::~TestKey() {
  for (platform::RegistryRoot root : roots_) platform::RegistryHandle(root).DeleteTree(Base(root));
}

std::string TestKey::Base(platform::RegistryRoot root) const {
  // The keys of HKU are the users' hives; .DEFAULT is always there.
  return root == platform::RegistryRoot::Users ? ".DEFAULT\\" + base_ : base_;
}

std::string TestKey::Path(platform::RegistryRoot root, const std::string& tail) {
  // Each root is kept once, however many paths are asked for.
  if (std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
  return tail.empty() ? Base(root) : Base(root) + "\\" + tail;
}

}  // namespace tarvo_test
