#include "update/install/registry_key.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kReadBufferSize = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text, as atof reads one: blanks skipped, a
// sign, digits with one point, an exponent that has digits. Hexadecimal,
// "inf" and "nan", which strtod would also take, have no decimal digits here.
std::string DecimalPrefix(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  const std::size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && IsDigit(text[at]); ++at) ++digits;
  }
  if (digits == 0) return std::string();
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && IsDigit(text[exponent])) {
      at = exponent;
      while (at < text.size() && IsDigit(text[at])) ++at;
    }
  }
  return text.substr(start, at - start);
}

// The number of a "NUM" data text, read as atof reads and truncated toward
// zero. Negative numbers keep their 32-bit two's-complement form and numbers
// up to 0xFFFFFFFF their unsigned one; beyond that the nearest end is taken,
// where a bare conversion would be undefined.
std::uint32_t DwordFromText(const std::string& text) {
  const std::string number = DecimalPrefix(text);
  if (number.empty()) return 0;
  double whole = std::trunc(std::strtod(number.c_str(), nullptr));
  if (whole < -2147483648.0) return 0x80000000u;
  if (whole > 4294967295.0) return 0xFFFFFFFFu;
  if (whole < 0) return static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));
  return static_cast<std::uint32_t>(whole);
}

}  // namespace

RegistryKey::RegistryKey(platform::RegistryRoot root) : m_hKey(root) {}

RegistryKey::~RegistryKey() { Close(); }

void RegistryKey::Record(std::int32_t status, std::uint32_t type, std::uint32_t size) {
  m_nStatus = status;
  m_dwType = type;
  m_dwSize = size;
}

bool RegistryKey::KeyExists(platform::RegistryRoot root, const std::string& subKey) {
  platform::RegistryHandle key;
  std::int32_t status = platform::RegistryHandle(root).Open(subKey, key);
  if (status != platform::kErrorSuccess) Record(status, 0, 0);
  return status == platform::kErrorSuccess;
}

bool RegistryKey::CreateKey(platform::RegistryRoot root, const std::string& subKey) {
  platform::RegistryHandle key;
  std::int32_t status = platform::RegistryHandle(root).Create(subKey, key);
  Record(status, 0, 0);
  return status == platform::kErrorSuccess;
}

bool RegistryKey::Open(platform::RegistryRoot root, const std::string& subKey, bool create) {
  m_strKeyPath = subKey;
  Close();
  platform::RegistryHandle rootKey(root);
  std::int32_t status = rootKey.Open(subKey, m_hKey);
  if (status != platform::kErrorSuccess && create) status = rootKey.Create(subKey, m_hKey);
  Record(status, 0, 0);
  return status == platform::kErrorSuccess;
}

void RegistryKey::Close() { m_hKey.Close(); }

bool RegistryKey::ReadString(const std::string& valueName, std::string& text) {
  char buffer[kReadBufferSize];
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  std::int32_t status = m_hKey.QueryValue(valueName, buffer, size, type);
  Record(status, type, size);
  if (status != platform::kErrorSuccess) return false;
  std::size_t length = size < sizeof buffer ? size : sizeof buffer;
  const void* nul = std::memchr(buffer, '\0', length);
  if (nul) length = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer);
  text.assign(buffer, length);
  return true;
}

bool RegistryKey::WriteString(const std::string& valueName, const std::string& text) {
  std::int32_t status = m_hKey.SetString(valueName, text);
  Record(status, platform::kRegTypeString, static_cast<std::uint32_t>(text.size() + 1));
  return status == platform::kErrorSuccess;
}

std::int32_t RegistryKey::WriteDwordRaw(const std::string& valueName, std::uint32_t value) {
  return m_hKey.SetDword(valueName, value);
}

bool RegistryKey::DeleteValue(const std::string& valueName) {
  std::int32_t status = m_hKey.DeleteValue(valueName);
  Record(status, 0, 0);
  return status == platform::kErrorSuccess;
}

bool RegistryKey::DeleteKeyTree(const std::string& subKey) {
  std::int32_t status = m_hKey.DeleteTree(subKey);
  Record(status, 0, 0);
  return status == platform::kErrorSuccess;
}

platform::RegistryRoot RootKeyFromName(const std::string& name) {
  using platform::RegistryRoot;
  static const struct {
    const char* name;
    RegistryRoot root;
  } kNames[] = {
      {"HKCR", RegistryRoot::ClassesRoot},   {"HKCU", RegistryRoot::CurrentUser},
      {"HKLM", RegistryRoot::LocalMachine},  {"HKU", RegistryRoot::Users},
      {"HKCC", RegistryRoot::CurrentConfig}, {"HKPD", RegistryRoot::PerformanceData},
      {"HKDD", RegistryRoot::DynData},
  };
  for (const auto& entry : kNames) {
    if (name == entry.name) return entry.root;
  }
  return RegistryRoot::CurrentUser;
}

// A key text whose sub-key path names the root itself ("HKCU", "HKCU\"):
// adding the key finds the root there (true), the value operations act on the
// root's own values, and deleting is refused (false), so that no script row
// can empty a root key.

// The root name runs to the first backslash, the sub-key path is all after it;
// nothing is trimmed. A text without a backslash is a root name alone.
KeyText SplitKeyText(const std::string& keyText) {
  std::size_t slash = keyText.find('\\');
  if (slash == std::string::npos) return {RootKeyFromName(keyText), std::string()};
  return {RootKeyFromName(keyText.substr(0, slash)), keyText.substr(slash + 1)};
}

bool KeyOpens(platform::RegistryRoot root, const std::string& subKey) {
  platform::RegistryHandle key;
  return platform::RegistryHandle(root).Open(subKey, key) == platform::kErrorSuccess;
}

bool AddRegistryKey(const std::string& keyText) {
  KeyText key = SplitKeyText(keyText);
  RegistryKey registry(key.root);
  if (registry.KeyExists(key.root, key.subKey)) return true;
  return registry.CreateKey(key.root, key.subKey);
}

bool DeleteRegistryKey(const std::string& keyText) {
  KeyText key = SplitKeyText(keyText);
  if (platform::NamesKeyItself(key.subKey)) return false;
  RegistryKey registry(key.root);
  if (!registry.KeyExists(key.root, key.subKey)) return true;
  return registry.DeleteKeyTree(key.subKey);
}

bool AddRegistryValue(const std::string& keyText, const std::string& valueName,
                      const std::string& data) {
  KeyText key = SplitKeyText(keyText);
  RegistryKey registry(key.root);
  if (!registry.KeyExists(key.root, key.subKey)) registry.CreateKey(key.root, key.subKey);
  std::string text = data;
  std::uint32_t number = 0;
  if (text.compare(0, 3, "NUM") == 0) {
    // The fourth character, whatever it is, only separates.
    number = DwordFromText(text.size() > 4 ? text.substr(4) : std::string());
    text.clear();
  }
  registry.Open(key.root, key.subKey, false);
  // An empty data text that is no "NUM" text writes the number 0 as well.
  if (!text.empty()) {
    registry.WriteString(valueName, text);
  } else {
    registry.WriteDwordRaw(valueName, number);
  }
  registry.Close();
  return true;
}

bool DeleteRegistryValue(const std::string& keyText, const std::string& valueName) {
  KeyText key = SplitKeyText(keyText);
  RegistryKey registry(key.root);
  if (registry.KeyExists(key.root, key.subKey)) {
    registry.Open(key.root, key.subKey, false);
    registry.DeleteValue(valueName);
    registry.Close();
  }
  return true;
}
