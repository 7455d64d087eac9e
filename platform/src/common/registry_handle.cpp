// The parts of RegistryHandle that both halves share: ownership, moves and
// opening. Each half gives its keys (registry_keys.h) and the value calls.
#include "platform/registry.h"

#include <utility>

#include "common/noted_failure.h"
#include "common/registry_keys.h"

namespace platform {

bool NamesKeyItself(const std::string& subKey) {
  return subKey.find_first_not_of('\\') == std::string::npos;
}

// A root's handle value is its number widened with its sign, as Win32 defines
// HKEY_CURRENT_USER and the others.
RegistryHandle::RegistryHandle(RegistryRoot root)
    : value_(static_cast<std::uintptr_t>(
          static_cast<std::intptr_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(root))))),
      owned_(false) {}

RegistryHandle::~RegistryHandle() { Close(); }

RegistryHandle::RegistryHandle(RegistryHandle&& other) noexcept
    : value_(std::exchange(other.value_, 0)), owned_(std::exchange(other.owned_, false)) {}

RegistryHandle& RegistryHandle::operator=(RegistryHandle&& other) noexcept {
  if (this != &other) {
    Close();
    value_ = std::exchange(other.value_, 0);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

void RegistryHandle::Close() {
  if (value_ != 0 && owned_) registry_keys::CloseKey(value_);
  value_ = 0;
  owned_ = false;
}

std::int32_t RegistryHandle::Open(const std::string& subKey, RegistryHandle& key) const {
  return OpenInto(subKey, false, false, key);
}

std::int32_t RegistryHandle::Create(const std::string& subKey, RegistryHandle& key) const {
  return OpenInto(subKey, true, false, key);
}

std::int32_t RegistryHandle::OpenExact(const std::string& exactSubKey, RegistryHandle& key) const {
  return OpenInto(exactSubKey, false, true, key);
}

std::int32_t RegistryHandle::CreateExact(const std::string& exactSubKey, RegistryHandle& key) const {
  return OpenInto(exactSubKey, true, true, key);
}

std::string RegistryHandle::JoinExact(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + ExactName("\\") + name;
}

// The new handle replaces key only once it is open, so key may be this handle.
std::int32_t RegistryHandle::OpenInto(const std::string& subKey, bool create, bool exact,
                                      RegistryHandle& key) const {
  std::uintptr_t opened = 0;
  std::int32_t status = registry_keys::OpenKey(value_, owned_, subKey, create, exact, opened);
  key.Close();
  if (status == kErrorSuccess) {
    key.value_ = opened;
    key.owned_ = true;
  }
  return NoteRegistryResult(status);
}

}  // namespace platform
