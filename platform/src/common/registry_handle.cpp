// The parts of RegistryHandle that both halves share: ownership and moves.
// Each half gives Close and the calls.
#include "platform/registry.h"

#include <utility>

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

}  // namespace platform
