#include "update/install/install_settings.h"

#include "update/install/registry_key.h"

namespace {

using platform::RegistryRoot;

constexpr const char* kInstallKey = "Software\\Tarvo\\Install";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kProgramFilesFallback = "C:\\Program Files\\";

std::string ReadInstalled(const std::string& valueName) {
  std::string result;
  RegistryKey registry(RegistryRoot::CurrentUser);
  if (!registry.KeyExists(RegistryRoot::CurrentUser, kInstallKey)) return result;
  registry.Open(RegistryRoot::CurrentUser, kInstallKey, false);
  registry.ReadString(valueName, result);
  registry.Close();
  return result;
}

void WriteInstalled(const std::string& valueName, const std::string& version) {
  RegistryKey registry(RegistryRoot::CurrentUser);
  if (!registry.KeyExists(RegistryRoot::CurrentUser, kInstallKey)) {
    registry.CreateKey(RegistryRoot::CurrentUser, kInstallKey);
  }
  if (registry.Open(RegistryRoot::CurrentUser, kInstallKey, false)) {
    registry.WriteString(valueName, version);
  }
  registry.Close();
}

}  // namespace

std::string ReadProgramVersion(const std::string& section) { return ReadInstalled("Ver" + section); }

std::string ReadOptionVersion(const std::string& section) {
  return ReadInstalled("OptVer" + section);
}

void WriteProgramVersion(const std::string& section, const std::string& version) {
  WriteInstalled("Ver" + section, version);
}

void WriteOptionVersion(const std::string& section, const std::string& version) {
  WriteInstalled("OptVer" + section, version);
}

std::string ProgramFilesFolder() {
  std::string result = kProgramFilesFallback;
  RegistryKey registry(RegistryRoot::LocalMachine);
  if (!registry.KeyExists(RegistryRoot::LocalMachine, kCurrentVersionKey)) return result;
  registry.Open(RegistryRoot::LocalMachine, kCurrentVersionKey, false);
  registry.ReadString("ProgramFilesDir", result);
  registry.Close();
  if (result.empty()) return kProgramFilesFallback;
  return result;
}

void XorWithKey(unsigned char* buffer, std::int32_t length, std::uint32_t key) {
  if (!buffer || length <= 0) return;
  for (std::int32_t i = 0; i < length; ++i) {
    buffer[i] = static_cast<unsigned char>(buffer[i] ^ (key >> (8 * (i % 4))));
  }
}
