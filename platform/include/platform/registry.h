#pragma once
// The system registry: keys below the predefined roots, with typed values.
//
// On Win32 this is the real registry. Elsewhere it is a store with the same
// behaviour, kept in one file ($TARVO_REGISTRY_FILE, by default below the
// user's data folder) and safe to share between processes. Every call gives a
// Win32 error code (0 is success). Key and value names are ANSI byte strings,
// compared without regard to ASCII case; a sub-key path is a chain of names
// separated by '\\'.
#include <cstdint>
#include <string>

namespace platform {

// The predefined root keys, with their Win32 handle values.
enum class RegistryRoot : std::uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
  PerformanceData = 0x80000004u,
  CurrentConfig = 0x80000005u,
  DynData = 0x80000006u,
};

// Win32 error codes that registry calls give.
constexpr std::int32_t kErrorSuccess = 0;
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::int32_t kErrorBadPathname = 161;
constexpr std::int32_t kErrorMoreData = 234;
constexpr std::int32_t kErrorNoMoreItems = 259;
constexpr std::int32_t kErrorRegistryCorrupt = 1015;
constexpr std::int32_t kErrorRegistryIoFailed = 1016;
constexpr std::int32_t kErrorKeyDeleted = 1018;
constexpr std::int32_t kErrorNotSupported = 50;

// Value types.
constexpr std::uint32_t kRegTypeString = 1;  // REG_SZ
constexpr std::uint32_t kRegTypeDword = 4;   // REG_DWORD, little-endian

// True when a sub-key path names the key it is relative to rather than a key
// below it: empty, or nothing but backslashes.
bool NamesKeyItself(const std::string& subKey);

// One open registry key; closes itself. A predefined root is never closed.
class RegistryHandle {
 public:
  RegistryHandle() = default;  // no key
  explicit RegistryHandle(RegistryRoot root);
  ~RegistryHandle();
  RegistryHandle(RegistryHandle&& other) noexcept;
  RegistryHandle& operator=(RegistryHandle&& other) noexcept;
  RegistryHandle(const RegistryHandle&) = delete;
  RegistryHandle& operator=(const RegistryHandle&) = delete;

  bool IsOpen() const { return value_ != 0; }
  void Close();

  // Opens this\subKey with full access into key, which lets go of what it held
  // (key may be this handle itself).
  std::int32_t Open(const std::string& subKey, RegistryHandle& key) const;
  // As Open, creating the key and any missing parents first (non-volatile, no
  // class, default security).
  std::int32_t Create(const std::string& subKey, RegistryHandle& key) const;

  // Reads a value into a buffer of size bytes. On success size is the value's
  // byte count; when the buffer is too small the result is kErrorMoreData, size
  // the count needed, and the buffer untouched. type gets the value's type.
  std::int32_t QueryValue(const std::string& name, void* buffer, std::uint32_t& size,
                          std::uint32_t& type) const;
  // REG_SZ with its terminating NUL.
  std::int32_t SetString(const std::string& name, const std::string& text) const;
  std::int32_t SetDword(const std::string& name, std::uint32_t value) const;
  // A value of any type, given as its bytes.
  std::int32_t SetValue(const std::string& name, std::uint32_t type, const std::string& data) const;
  std::int32_t DeleteValue(const std::string& name) const;
  // The index-th sub-key's name, or the index-th value with its type and
  // bytes, in the registry's order; kErrorNoMoreItems past the last.
  std::int32_t EnumSubKey(std::uint32_t index, std::string& name) const;
  std::int32_t EnumValue(std::uint32_t index, std::string& name, std::uint32_t& type, std::string& data) const;
  // The exact forms, for a copy that must come back byte for byte whatever the
  // code page: names and sub-key paths as the system keeps them (Win32: the
  // UTF-16LE bytes of the W calls; natively the stored bytes themselves), and
  // data as the W calls give it (Win32: text types in UTF-16). Buffers grow to
  // what the system reports, so an enumeration ends only with
  // kErrorNoMoreItems or a real failure.
  static std::string ExactName(const std::string& name);             // from an ANSI name
  static std::string JoinExact(const std::string& path, const std::string& name);  // path '\' name
  std::int32_t OpenExact(const std::string& exactSubKey, RegistryHandle& key) const;
  std::int32_t CreateExact(const std::string& exactSubKey, RegistryHandle& key) const;
  // kErrorFileNotFound when the value is not there.
  std::int32_t QueryValueExact(const std::string& exactName, std::uint32_t& type, std::string& data) const;
  std::int32_t SetValueExact(const std::string& exactName, std::uint32_t type, const std::string& data) const;
  std::int32_t EnumSubKeyExact(std::uint32_t index, std::string& exactName) const;
  std::int32_t EnumValueExact(std::uint32_t index, std::string& exactName, std::uint32_t& type,
                              std::string& data) const;

  // Deletes this\subKey with every key and value below it. A path that names
  // this key itself is refused (kErrorInvalidParameter): a key is never emptied
  // in place.
  std::int32_t DeleteTree(const std::string& subKey) const;

  // Puts the key's changes on the disk (RegFlushKey). kErrorNotSupported where
  // the system cannot: Wine's RegFlushKey does nothing, and its server writes
  // the registry files later, without a flush. The POSIX store is on the disk
  // after every change.
  std::int32_t Flush() const;

 private:
  std::int32_t OpenInto(const std::string& subKey, bool create, bool exact, RegistryHandle& key) const;

  std::uintptr_t value_ = 0;
  bool owned_ = false;
};

}  // namespace platform
