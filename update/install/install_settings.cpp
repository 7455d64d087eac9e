/*
 * Keeps small facts about the installation in the registry and reads two more from the system and
 * the client's data file. The version and SignedAt functions pass a value name to ReadInstalled or
 * WriteInstalled, which open and close the same per-user key on each call, so nothing is cached
 * between calls. InstallKeyText and the value-name functions give that same place to callers that
 * must journal a value before it is overwritten.
 */
#include "update/install/install_settings.h"

#include "platform/fs.h"
#include "update/common/program_folders.h"
#include "update/install/registry_key.h"

// The key that scrambles the client's data file is shared with the client and
// set by the build (TARVO_DATAFILE_KEY), never written here.
#ifndef TARVO_DATAFILE_KEY
#error "TARVO_DATAFILE_KEY must be defined by the build"
#endif

namespace {

constexpr std::uint32_t kDataFileKey = TARVO_DATAFILE_KEY;
constexpr const char* kDataFileTail = "\\config\\tarvo.dat";
constexpr std::uint32_t kDataFileHeadSize = 5;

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
  // If the key could not be created, this open fails too and the version is silently not recorded.
  if (registry.Open(RegistryRoot::CurrentUser, kInstallKey, false)) {
    registry.WriteString(valueName, version);
  }
  registry.Close();
}

}  // namespace

std::string InstallKeyText() { return std::string("HKCU\\") + kInstallKey; }
// The prefixes let both versions of a section share one key: section "7" gives "Ver7" here and
// "OptVer7" below.
std::string ProgramVersionValue(const std::string& section) { return "Ver" + section; }
std::string OptionVersionValue(const std::string& section) { return "OptVer" + section; }

std::string ReadProgramVersion(const std::string& section) { return ReadInstalled(ProgramVersionValue(section)); }

std::string ReadOptionVersion(const std::string& section) {
  return ReadInstalled(OptionVersionValue(section));
}

void WriteProgramVersion(const std::string& section, const std::string& version) {
  WriteInstalled(ProgramVersionValue(section), version);
}

void WriteOptionVersion(const std::string& section, const std::string& version) {
  WriteInstalled(OptionVersionValue(section), version);
}

std::string ReadNewestSignedAt() { return ReadInstalled("SignedAt"); }

void WriteNewestSignedAt(const std::string& seconds) { WriteInstalled("SignedAt", seconds); }

// A file shorter than its five bytes, or one that cannot be read, carries no
// version: it reads as "0", as a missing file does, so that it is replaced.
std::string ReadDataFileVersion() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return "0";
  std::string path = folder + kDataFileTail;
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return "0";
  // The extra byte holds the terminator that the conversion to text needs.
  unsigned char head[kDataFileHeadSize + 1] = {};
  std::uint32_t have = 0;
  while (have < kDataFileHeadSize) {
    // A read may return fewer bytes than asked: after 2 of 5, the next one asks for 3 at head + 2.
    // Zero or a negative count ends the loop.
    std::int64_t count = file.Read(head + have, kDataFileHeadSize - have);
    if (count <= 0) break;
    have += static_cast<std::uint32_t>(count);
  }
  file.Close();
  if (have < kDataFileHeadSize) return "0";
  // Unscrambling has to start at the file's first byte, because the key byte depends on the
  // position; the fifth byte uses the lowest key byte again.
  XorWithKey(head, kDataFileHeadSize, kDataFileKey);
  head[kDataFileHeadSize] = 0;
  // The first byte is not part of the version. The text is the four bytes after it, or fewer if
  // one of them is zero.
  return std::string(reinterpret_cast<const char*>(head + 1));
}

std::string ProgramFilesFolder() {
  std::string result = kProgramFilesFallback;
  RegistryKey registry(RegistryRoot::LocalMachine);
  if (!registry.KeyExists(RegistryRoot::LocalMachine, kCurrentVersionKey)) return result;
  registry.Open(RegistryRoot::LocalMachine, kCurrentVersionKey, false);
  registry.ReadString("ProgramFilesDir", result);
  registry.Close();
  // The read can leave the text empty, and callers should still get a usable folder.
  if (result.empty()) return kProgramFilesFallback;
  return result;
}

void XorWithKey(unsigned char* buffer, std::int32_t length, std::uint32_t key) {
  if (!buffer || length <= 0) return;
  for (std::int32_t i = 0; i < length; ++i) {
    // With key 0x11223344, byte 0 is combined with 0x44 and byte 5 with 0x33, since 5 % 4 is 1 and
    // the shift is 8; the cast drops the higher key bits.
    buffer[i] = static_cast<unsigned char>(buffer[i] ^ (key >> (8 * (i % 4))));
  }
}
