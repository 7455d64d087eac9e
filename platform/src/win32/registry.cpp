#include "platform/registry.h"

#include "common/registry_keys.h"
#include "win32/windows_support.h"

#include <shlwapi.h>

namespace platform {
namespace {

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }

}  // namespace

namespace registry_keys {

std::int32_t OpenKey(std::uintptr_t parent, bool, const std::string& subKey, bool create,
                     std::uintptr_t& opened) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG status = create ? RegCreateKeyExA(AsKey(parent), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, &disposition)
                       : RegOpenKeyExA(AsKey(parent), subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status == ERROR_SUCCESS) opened = reinterpret_cast<std::uintptr_t>(key);
  return status;
}

void CloseKey(std::uintptr_t key) { RegCloseKey(AsKey(key)); }

}  // namespace registry_keys

std::int32_t RegistryHandle::QueryValue(const std::string& name, void* buffer, std::uint32_t& size,
                                        std::uint32_t& type) const {
  DWORD byteCount = size;
  DWORD valueType = type;
  LONG status = RegQueryValueExA(AsKey(value_), name.c_str(), nullptr, &valueType,
                                 static_cast<BYTE*>(buffer), &byteCount);
  size = byteCount;
  type = valueType;
  return status;
}

std::int32_t RegistryHandle::SetString(const std::string& name, const std::string& text) const {
  return RegSetValueExA(AsKey(value_), name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

std::int32_t RegistryHandle::SetDword(const std::string& name, std::uint32_t value) const {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return RegSetValueExA(AsKey(value_), name.c_str(), 0, REG_DWORD, bytes, sizeof bytes);
}

std::int32_t RegistryHandle::SetValue(const std::string& name, std::uint32_t type, const std::string& data) const {
  return RegSetValueExA(AsKey(value_), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

std::int32_t RegistryHandle::EnumSubKey(std::uint32_t index, std::string& name) const {
  char buffer[256];  // the longest key name is 255 characters
  DWORD length = sizeof buffer;
  LONG status = RegEnumKeyExA(AsKey(value_), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_SUCCESS) name.assign(buffer, length);
  return status;
}

std::int32_t RegistryHandle::EnumValue(std::uint32_t index, std::string& name, std::uint32_t& type,
                                       std::string& data) const {
  DWORD nameMax = 0, dataMax = 0;
  LONG status = RegQueryInfoKeyA(AsKey(value_), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &nameMax, &dataMax, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::string nameBuffer(nameMax + 1, '\0');
  std::string dataBuffer(dataMax, '\0');
  DWORD nameLength = nameMax + 1, dataLength = dataMax, valueType = 0;
  status = RegEnumValueA(AsKey(value_), index, &nameBuffer[0], &nameLength, nullptr, &valueType,
                         dataMax ? reinterpret_cast<BYTE*>(&dataBuffer[0]) : nullptr, &dataLength);
  if (status != ERROR_SUCCESS) return status;
  name.assign(nameBuffer.data(), nameLength);
  data.assign(dataBuffer.data(), dataLength);
  type = valueType;
  return ERROR_SUCCESS;
}

std::int32_t RegistryHandle::DeleteValue(const std::string& name) const {
  return RegDeleteValueA(AsKey(value_), name.c_str());
}

std::int32_t RegistryHandle::DeleteTree(const std::string& subKey) const {
  // SHDeleteKeyA with such a path empties the key itself, a root included.
  if (NamesKeyItself(subKey)) return kErrorInvalidParameter;
  return static_cast<std::int32_t>(SHDeleteKeyA(AsKey(value_), subKey.c_str()));
}

}  // namespace platform
