#include "platform/registry.h"

#include <cstring>

#include "common/noted_failure.h"
#include "common/registry_keys.h"
#include "win32/ansi_wide.h"
#include "win32/windows_support.h"

#include <shlwapi.h>

namespace platform {
namespace {

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }

// The exact form on Win32: the UTF-16LE bytes of the W calls.
std::wstring FromExact(const std::string& bytes) {
  // Two bytes make one unit; an odd last byte is dropped, so 5 bytes give 2 units.
  std::wstring wide(bytes.size() / 2, L'\0');
  if (!wide.empty()) std::memcpy(&wide[0], bytes.data(), wide.size() * 2);
  return wide;
}

// The reverse of FromExact: count is in units, and no terminator is added.
std::string ToExact(const wchar_t* text, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(text), count * 2);
}

// Calls that fail with ERROR_MORE_DATA while a key changes under them, or when
// the reported lengths fall short (as the A calls' do for double-byte names),
// are tried again with larger buffers, this many times.
constexpr int kGrowAttempts = 8;
// The longest key or value name the registry holds, in UTF-16 units.
constexpr DWORD kLongestName = 16384;

// Gives at least double the size, or what was reported if that is more: (100, 150) gives 200 and
// (100, 500) gives 500. Doubling stops at 0x40000000, so it cannot overflow.
DWORD Grown(DWORD size, DWORD reported) {
  const DWORD doubled = size < 0x40000000u ? size * 2 : size;
  return reported > doubled ? reported : doubled;
}

// One sub-key name by index, as EnumValueGrowing does for values.
template <typename Char, typename Enumerate>
LONG EnumKeyGrowing(DWORD size, Enumerate enumerate, std::basic_string<Char>& name) {
  for (int attempt = 0;; ++attempt) {
    std::basic_string<Char> buffer(size, Char());
    // Going in, the size of the buffer with room for the null; coming out, the name's length
    // without it.
    DWORD length = size;
    const LONG status = enumerate(&buffer[0], &length);
    if (status == ERROR_SUCCESS) name.assign(buffer.data(), length);
    // Any other status ends the loop, including ERROR_NO_MORE_ITEMS, by which a caller counting up
    // from index 0 finds the end.
    if (status != ERROR_MORE_DATA || attempt + 1 >= kGrowAttempts || size > kLongestName * 2) return status;
    // The reported length may not have changed, so the doubling is what ensures progress: size 21
    // with length 21 gives 42.
    size = Grown(size, length + 1);
  }
}

// One value by index, through buffers that start at the reported sizes and
// grow while the call asks for more. enumerate is RegEnumValueA or W with the
// key and index bound.
template <typename Char, typename Enumerate>
LONG EnumValueGrowing(DWORD nameSize, DWORD dataSize, Enumerate enumerate, std::basic_string<Char>& name,
                      std::uint32_t& type, std::string& data) {
  for (int attempt = 0;; ++attempt) {
    std::basic_string<Char> nameBuffer(nameSize, Char());
    std::string dataBuffer(dataSize, '\0');
    // Set anew for each try, because the call overwrites them.
    DWORD nameLength = nameSize, dataLength = dataSize, valueType = 0;
    LONG status = enumerate(&nameBuffer[0], &nameLength, &valueType,
                            dataSize ? reinterpret_cast<BYTE*>(&dataBuffer[0]) : nullptr, &dataLength);
    if (status == ERROR_SUCCESS) {
      // With a null data pointer the call succeeds and just reports the size, so success alone
      // does not prove that the data was copied.
      if (dataLength <= dataSize) {
        name.assign(nameBuffer.data(), nameLength);
        data.assign(dataBuffer.data(), dataSize ? dataLength : 0);
        type = valueType;
        return status;
      }
      status = ERROR_MORE_DATA;  // no buffer was given for data that is there
    }
    if (status != ERROR_MORE_DATA || attempt + 1 >= kGrowAttempts) return status;
    // ERROR_MORE_DATA does not say which buffer was short, so both grow. The name stops growing
    // once it is past twice the longest possible name.
    if (nameSize <= kLongestName * 2) nameSize = Grown(nameSize, 0);
    // A size of 0 counts as 1 so that it can double: with 10 bytes reported the next size is 10,
    // with 0 reported it is 2.
    dataSize = Grown(dataSize ? dataSize : 1, dataLength);
  }
}

}  // namespace

namespace registry_keys {

// The unnamed bool has no effect here. With create, an existing key is simply opened. Both ways
// ask for full access, so a key the user may only read fails to open; opened is then left as it
// was.
std::int32_t OpenKey(std::uintptr_t parent, bool, const std::string& subKey, bool create, bool exact,
                     std::uintptr_t& opened) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG status;
  if (exact) {
    const std::wstring wide = FromExact(subKey);
    status = create ? RegCreateKeyExW(AsKey(parent), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, &disposition)
                    : RegOpenKeyExW(AsKey(parent), wide.c_str(), 0, KEY_ALL_ACCESS, &key);
  } else {
    status = create ? RegCreateKeyExA(AsKey(parent), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, &disposition)
                    : RegOpenKeyExA(AsKey(parent), subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
  }
  if (status == ERROR_SUCCESS) opened = reinterpret_cast<std::uintptr_t>(key);
  return status;
}

void CloseKey(std::uintptr_t key) { RegCloseKey(AsKey(key)); }

}  // namespace registry_keys

// On entry size is the buffer's capacity, on return the bytes stored; with ERROR_MORE_DATA, or a
// null buffer, it is the size needed. Text may have been stored without a terminator, so the
// caller must not count on one.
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
  return NoteRegistryResult(RegSetValueExA(AsKey(value_), name.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(text.c_str()),
                                           static_cast<DWORD>(text.size() + 1)));
}

std::int32_t RegistryHandle::SetDword(const std::string& name, std::uint32_t value) const {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return NoteRegistryResult(RegSetValueExA(AsKey(value_), name.c_str(), 0, REG_DWORD, bytes, sizeof bytes));
}

std::int32_t RegistryHandle::SetValue(const std::string& name, std::uint32_t type, const std::string& data) const {
  return NoteRegistryResult(RegSetValueExA(AsKey(value_), name.c_str(), 0, type,
                                           reinterpret_cast<const BYTE*>(data.data()),
                                           static_cast<DWORD>(data.size())));
}

std::int32_t RegistryHandle::EnumSubKey(std::uint32_t index, std::string& name) const {
  // The reported length counts UTF-16 units; an ANSI name may need twice the bytes.
  DWORD longest = 0;
  LONG status = RegQueryInfoKeyA(AsKey(value_), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // A longest name of 10 units gives a first buffer of 21 bytes, the null included.
  return EnumKeyGrowing<char>(
      longest * 2 + 1,
      [&](char* buffer, DWORD* length) {
        return RegEnumKeyExA(AsKey(value_), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
      },
      name);
}

std::int32_t RegistryHandle::EnumValue(std::uint32_t index, std::string& name, std::uint32_t& type,
                                       std::string& data) const {
  DWORD nameMax = 0, dataMax = 0;
  // The name length comes without its null; the data size is in bytes and needs no addition.
  LONG status = RegQueryInfoKeyA(AsKey(value_), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &nameMax, &dataMax, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The reported length counts UTF-16 units; an ANSI name may need twice the bytes.
  return EnumValueGrowing<char>(
      nameMax * 2 + 1, dataMax,
      [&](char* nameBuffer, DWORD* nameLength, DWORD* valueType, BYTE* dataBuffer, DWORD* dataLength) {
        return RegEnumValueA(AsKey(value_), index, nameBuffer, nameLength, nullptr, valueType, dataBuffer,
                             dataLength);
      },
      name, type, data);
}

std::int32_t RegistryHandle::DeleteValue(const std::string& name) const {
  return NoteRegistryResult(RegDeleteValueA(AsKey(value_), name.c_str()));
}

std::int32_t RegistryHandle::DeleteTree(const std::string& subKey) const {
  // SHDeleteKeyA with such a path empties the key itself, a root included.
  if (NamesKeyItself(subKey)) return kErrorInvalidParameter;
  return NoteRegistryResult(static_cast<std::int32_t>(SHDeleteKeyA(AsKey(value_), subKey.c_str())));
}

std::int32_t RegistryHandle::Flush() const {
  // Wine's ntdll names itself; its flush reaches no disk.
  static const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  const LONG flushed = RegFlushKey(AsKey(value_));
  return flushed == ERROR_SUCCESS && wine ? kErrorNotSupported : flushed;
}

std::string RegistryHandle::ExactName(const std::string& name) {
  // "Run" becomes the 6 bytes 52 00 75 00 6E 00.
  const std::wstring wide = AnsiToWide(name);
  return ToExact(wide.data(), wide.size());
}

std::int32_t RegistryHandle::QueryValueExact(const std::string& exactName, std::uint32_t& type,
                                             std::string& data) const {
  const std::wstring name = FromExact(exactName);
  DWORD size = 0, valueType = 0;
  // Asks for the type and size alone; a missing value ends here, as the loop is then not entered.
  LONG status = RegQueryValueExW(AsKey(value_), name.c_str(), nullptr, &valueType, nullptr, &size);
  for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
    std::string buffer(size, '\0');
    DWORD length = size;
    status = RegQueryValueExW(AsKey(value_), name.c_str(), nullptr, &valueType,
                              size ? reinterpret_cast<BYTE*>(&buffer[0]) : nullptr, &length);
    if (status == ERROR_SUCCESS && length <= size) {
      data.assign(buffer.data(), length);
      type = valueType;
      return ERROR_SUCCESS;
    }
    if (status == ERROR_SUCCESS) status = ERROR_MORE_DATA;  // grew since the size was asked
    // After the eighth try the caller gets ERROR_MORE_DATA.
    if (attempt + 1 >= kGrowAttempts) break;
    size = Grown(size ? size : 1, length);
  }
  return status;
}

std::int32_t RegistryHandle::SetValueExact(const std::string& exactName, std::uint32_t type,
                                           const std::string& data) const {
  return NoteRegistryResult(RegSetValueExW(AsKey(value_), FromExact(exactName).c_str(), 0, type,
                                           reinterpret_cast<const BYTE*>(data.data()),
                                           static_cast<DWORD>(data.size())));
}

std::int32_t RegistryHandle::EnumSubKeyExact(std::uint32_t index, std::string& exactName) const {
  DWORD longest = 0;
  LONG status = RegQueryInfoKeyW(AsKey(value_), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::wstring name;
  // Lengths are already in UTF-16 units here, so just the null is added and nothing is doubled.
  status = EnumKeyGrowing<wchar_t>(
      longest + 1,
      [&](wchar_t* buffer, DWORD* length) {
        return RegEnumKeyExW(AsKey(value_), index, buffer, length, nullptr, nullptr, nullptr, nullptr);
      },
      name);
  if (status == ERROR_SUCCESS) exactName = ToExact(name.data(), name.size());
  return status;
}

std::int32_t RegistryHandle::EnumValueExact(std::uint32_t index, std::string& exactName, std::uint32_t& type,
                                            std::string& data) const {
  DWORD nameMax = 0, dataMax = 0;
  LONG status = RegQueryInfoKeyW(AsKey(value_), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &nameMax, &dataMax, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::wstring name;
  // Text data arrives as the UTF-16 bytes stored, where EnumValue gives it converted to the ANSI
  // code page.
  status = EnumValueGrowing<wchar_t>(
      nameMax + 1, dataMax,
      [&](wchar_t* nameBuffer, DWORD* nameLength, DWORD* valueType, BYTE* dataBuffer, DWORD* dataLength) {
        return RegEnumValueW(AsKey(value_), index, nameBuffer, nameLength, nullptr, valueType, dataBuffer,
                             dataLength);
      },
      name, type, data);
  if (status == ERROR_SUCCESS) exactName = ToExact(name.data(), name.size());
  return status;
}

}  // namespace platform
