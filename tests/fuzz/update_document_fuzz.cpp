// The update information document as a server may send it: parsed, then every
// install-script row through the row splitter and the placeholder expansion,
// its registry rows written to and read back from the registry store, and the
// offered versions through the update decision, and each archive address to
// its download destination.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/registry.h"
#include "update/app/update_mode.h"
#include "update/document/update_info.h"
#include "update/install/placeholders.h"
#include "update/install/registry_key.h"
#include "update/install/split_row.h"
#include "update/retrieval/download_target.h"

namespace {

// Parses one input as an update document and follows the result outward. Script rows pass through
// SplitRow to CheckFields, and ADDVAL rows of the registry section go on to CheckAddValue; the
// versions feed CheckDecision and the addresses CheckDestination. The checks demand relations that
// hold for any text, so a document that ParseText answers with 0 goes through them as well. The
// registry store file is the state that rows of one input share, and it is removed at the start of
// each input.
const int kScriptSections[] = {UpdateInfo::kSectionFolder, UpdateInfo::kSectionFiles, UpdateInfo::kSectionRegistry};

void CheckFields(const std::vector<std::string>& fields) {
  // The caller reads fields[0] and CheckAddValue reads up to f[3] with no size test of their own,
  // so this has to hold before either does.
  fuzz::Require(fields.size() >= 5, "a row splits into at least five fields");
  for (const std::string& field : fields) {
    fuzz::Require(field.find_first_of("=,") == std::string::npos, "'=' and ',' always end a field");
    const std::string expanded = ExpandPlaceholders(field, std::string());
    if (field.find('<') == std::string::npos) fuzz::Require(expanded == field, "a text without '<' expands to itself");
    fuzz::Require(ExpandPlaceholders(field, "leaf.dll") == expanded + "\\leaf.dll",
                  "the leaf name follows the expanded text after one backslash");
  }
}

// An ADDVAL row as the install runner performs it; afterwards the value is in
// the store with the type its data text asks for, unless the key could not be
// made (a path the registry refuses).
void CheckAddValue(const std::vector<std::string>& f) {
  const std::string& keyText = f[1];
  const std::string& name = f[2];
  const std::string& data = f[3];
  // Success is demanded even when the registry refuses the key, so the answer alone proves nothing
  // about the store; the lines below read it back.
  fuzz::Require(AddRegistryValue(keyText, name, data), "adding a value reports success");
  // The first backslash ends the root's name: ROOT\A\B gives ROOT and A\B. Without one, substr(0,
  // npos) takes the whole text as the root and the subkey is empty.
  const std::size_t slash = keyText.find('\\');
  const platform::RegistryRoot root = RootKeyFromName(keyText.substr(0, slash));
  const std::string subKey = slash == std::string::npos ? std::string() : keyText.substr(slash + 1);
  platform::RegistryHandle key;
  if (platform::RegistryHandle(root).Open(subKey, key) != platform::kErrorSuccess) return;
  std::vector<char> buffer(data.size() + 16);
  std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t type = 0;
  if (key.QueryValue(name, buffer.data(), size, type) != platform::kErrorSuccess) return;  // a refused name
  // compare looks at no more than three bytes of the data: NUM12 counts as a number, NU does not.
  const bool number = data.compare(0, 3, "NUM") == 0 || data.empty();
  if (number) {
    fuzz::Require(type == platform::kRegTypeDword && size == 4, "NUM data and empty data make a DWORD");
  } else {
    fuzz::Require(type == platform::kRegTypeString, "other data makes a string");
    const std::string stored(buffer.data(), std::strlen(buffer.data()));
    // A C string ends at its first zero byte, so data made of ab, a zero byte and cd is expected
    // back as ab.
    fuzz::Require(stored == data.substr(0, data.find('\0')), "the string is stored as given");
  }
  fuzz::Require(DeleteRegistryValue(keyText, name), "deleting a value reports success");
  fuzz::Require(key.QueryValue(name, buffer.data(), size, type) == platform::kErrorFileNotFound,
                "a deleted value is gone");
}

void CheckDecision(const UpdateInfo& info) {
  const VersionSet offered{info.GetProgramVersion(), info.GetOptVersion(), info.GetDatVersion()};
  const VersionSet installedSets[] = {{"", "", ""}, {"1.0", "1.0", "1.0"}, {"\xff", "\xff", "\xff"}};
  for (const VersionSet& installed : installedSets) {
    const UpdateDecision d = DecideUpdate(installed, offered);
    const bool option = IsOutOfDate(installed.option, offered.option);
    const bool dataFile = IsOutOfDate(installed.dataFile, offered.dataFile);
    UpdateMode expected = option && dataFile ? UpdateMode::kOptionAndDataFile
                          : option           ? UpdateMode::kOption
                          : dataFile         ? UpdateMode::kDataFile
                                             : UpdateMode::kNothing;
    // Overrides whatever was worked out above: with all three parts out of date the answer is
    // kProgram, not kOptionAndDataFile.
    if (IsOutOfDate(installed.program, offered.program)) expected = UpdateMode::kProgram;
    fuzz::Require(d.mode == expected, "a program update comes alone; option and data file add up");
    fuzz::Require(d.mode == UpdateMode::kNothing || !d.message.empty(), "every update has its message");
    fuzz::Require(!IsOutOfDate(offered.program, offered.program), "a version is never older than itself");
  }
}

// A destination is a file directly inside the download folder, or refused.
void CheckDestination(const std::string& url) {
  static const std::string kFolder = "C:\\Tarvo\\Update\\";
  const DownloadTarget target = DownloadTargetFor(kFolder, url);
  if (!target.safe) return;
  fuzz::Require(target.path.compare(0, kFolder.size(), kFolder) == 0, "the destination starts with the folder");
  const std::string name = target.path.substr(kFolder.size());
  fuzz::Require(name.find_first_of("\\/:") == std::string::npos, "the name holds no separator or colon");
  // Taken as unsigned char, since with a signed char the bytes from 0x80 up would be negative and
  // fail the first test.
  for (unsigned char c : name) fuzz::Require(c >= 0x20 && c != 0x7F, "the name holds no control byte");
  // Windows drops dots and spaces at the end of a name, so a name such as .. would have nothing
  // left.
  std::string trimmed = name;
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
  fuzz::Require(name.empty() || !trimmed.empty(), "the name is not the folder or its parent to Windows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    setenv("TARVO_REGISTRY_FILE", fuzz::NativePath(fuzz::ScratchFolder() + "\\registry.dat").c_str(), 1);
    return true;
  }();
  (void)ready;
  // Values left by an earlier input would make a failure depend on the order of inputs. The result
  // is ignored because there may be no file yet.
  std::remove(fuzz::NativePath(fuzz::ScratchFolder() + "\\registry.dat").c_str());

  UpdateInfo info;
  const int valid = info.ParseText(std::string(reinterpret_cast<const char*>(data), size));
  fuzz::Require(valid == 0 || valid == 1, "the document is valid or not");
  for (int section : kScriptSections) {
    const std::size_t rows = info.RowCount(section);
    for (std::size_t i = 0; i < rows; ++i) {
      const std::string row = info.GetRow(section, i);
      if (row.empty()) continue;
      std::vector<std::string> fields;
      SplitRow(row, fields);
      CheckFields(fields);
      if (section == UpdateInfo::kSectionRegistry && fields[0] == "ADDVAL") CheckAddValue(fields);
      info.MarkRowDone(section, i);
      fuzz::Require(info.GetRow(section, i).empty(), "a done row is no longer given");
      // The loop's bound was read before any row was marked, so marking must not shift the rows
      // behind it.
      fuzz::Require(info.RowCount(section) == rows, "marking a row done keeps the count");
    }
  }
  CheckDecision(info);
  for (const std::string& url : {info.GetDownloadUrl(), info.GetDownOptUrl(), info.GetDownDatUrl()}) CheckDestination(url);
  // The raw input is also tried as an address, so the fuzzer reaches odd addresses without first
  // building a document around them.
  CheckDestination(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
