#pragma once
// The updater's way into the registry: a small object holding one open key and
// the outcome of its last call, and the four key-text operations of the
// install script's REGISTRY rows. A key text is a root name, a backslash and
// the sub-key path ("HKLM\Software\Example").
#include <cstdint>
#include <string>

#include "platform/registry.h"

class RegistryKey {
 public:
  // The current key starts as the root; nothing is opened.
  explicit RegistryKey(platform::RegistryRoot root);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // True if root\subKey opens with full access; records only a failure.
  bool KeyExists(platform::RegistryRoot root, const std::string& subKey);
  // Creates root\subKey and any missing parents; true if made or already there.
  bool CreateKey(platform::RegistryRoot root, const std::string& subKey);
  // Makes root\subKey the current key, creating it when asked and it will not open.
  bool Open(platform::RegistryRoot root, const std::string& subKey, bool create);
  void Close();

  // Reads a value through a 200-byte buffer into text (up to its first NUL);
  // on failure, a value too long included, text is left as it was.
  bool ReadString(const std::string& valueName, std::string& text);
  bool WriteString(const std::string& valueName, const std::string& text);
  // The registry's own return code; records nothing.
  std::int32_t WriteDwordRaw(const std::string& valueName, std::uint32_t value);
  bool DeleteValue(const std::string& valueName);
  // Deletes subKey of the current key with everything below it.
  bool DeleteKeyTree(const std::string& subKey);

  // The outcome of the last recording call: Win32 error code, type, byte count.
  std::int32_t m_nStatus = 0;
  std::uint32_t m_dwType = 0;
  std::uint32_t m_dwSize = 0;
  platform::RegistryHandle m_hKey;
  std::string m_strKeyPath;  // the sub-key path of the last Open

 private:
  void Record(std::int32_t status, std::uint32_t type, std::uint32_t size);
};

// "HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKPD", "HKDD" (exactly, case counts);
// any other text gives HKEY_CURRENT_USER.
platform::RegistryRoot RootKeyFromName(const std::string& name);

struct KeyText {
  platform::RegistryRoot root;
  std::string subKey;
};
// The root (RootKeyFromName of the text before the first backslash) and the
// sub-key path after it; a text without a backslash names a root alone.
KeyText SplitKeyText(const std::string& keyText);

// Whether the key is there (and opens).
bool KeyOpens(platform::RegistryRoot root, const std::string& subKey);

// True if the key exists afterwards.
bool AddRegistryKey(const std::string& keyText);
// True if the key is gone afterwards or was never there. A key text that names
// a root itself is refused: a root key is never emptied.
bool DeleteRegistryKey(const std::string& keyText);
// Writes REG_SZ data, or with data "NUM?<number>" a REG_DWORD, creating the key
// when needed. Always true.
bool AddRegistryValue(const std::string& keyText, const std::string& valueName,
                      const std::string& data);
// Always true.
bool DeleteRegistryValue(const std::string& keyText, const std::string& valueName);
