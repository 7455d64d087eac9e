#include "update/sign/pack.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text.h"
#include "platform/unsafe_name.h"
#include "update/document/update_info.h"
#include "update/install/split_row.h"
#include "update/sign/commands.h"
#include "update/sign/folder_diff.h"
#include "update/sign/zip_writer.h"
#include "update/zip/zip_names.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEnd[] = "\r\n";
constexpr std::size_t kLongestRow = 259 - 3;

// A value that the parser reads back as written on a key/value line.
bool PlainValue(const std::string& text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ';' || c == '"' || c == 0x7F) return false;
  }
  return true;
}

// The row form of a relative path: '\\' separators, code page 949. False when a
// row cannot carry it (a separator of rows, a placeholder's bracket, a name
// Windows refuses, a character the code page lacks).
bool RowPath(const std::string& utf8Path, std::string& row, std::string& error) {
  std::string segment;
  std::stringstream segments(utf8Path);
  while (std::getline(segments, segment, '/')) {
    // Windows drops a trailing dot or space, and the parser trims the row's end.
    const bool trimmed = !segment.empty() && (segment.back() == ' ' || segment.back() == '.');
    if (segment.find_first_of(",=;\"<>|*?:\\") != std::string::npos || trimmed || platform::IsUnsafeName(segment)) {
      error = utf8Path + ": a row cannot carry this name (, = ; \" < > | * ? : \\, a trailing dot or space, or a "
              "device name)";
      return false;
    }
  }
  row = platform::Utf8ToAnsi(utf8Path);
  if (row.find('?') != std::string::npos) {
    error = utf8Path + ": a name outside code page 949, which the updater cannot write";
    return false;
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(row[i])) && i + 1 < row.size())
      ++i;
    else if (row[i] == '/')
      row[i] = '\\';
  }
  // What no updater could unpack or install, whatever its install folder:
  // "C:\" and the row must stay within the system's 259 characters.
  if (!NamesFit(row) || row.size() > kLongestRow) {
    error = utf8Path + ": too long to install (a name past " + std::to_string(kMaxNameBytes) +
            " bytes, or a path past " + std::to_string(kLongestRow) + " bytes, which with \"C:\\\" passes 259)";
    return false;
  }
  return true;
}

bool ReadRegistryRows(const std::string& path, std::vector<std::string>& rows, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  std::vector<std::string> fields;
  for (int number = 1; std::getline(file, line); ++number) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos || line.compare(begin, 2, "//") == 0) continue;
    line = line.substr(begin);
    SplitRow(line, fields);
    if (fields[0] != "ADDKEY" && fields[0] != "DELKEY" && fields[0] != "ADDVAL" && fields[0] != "DELVAL") {
      error = path + " line " + std::to_string(number) + ": not a registry row (ADDKEY, DELKEY, ADDVAL, DELVAL)";
      return false;
    }
    rows.push_back(line);
  }
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

int PackCommand(const PackRequest& request, std::ostream& out, std::ostream& err) {
  const std::string archive = request.archive.empty() ? "update-" + request.version + ".zip" : request.archive;
  std::string base = request.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/" + archive;
  std::string error;
  if (!PlainValue(request.version) || !PlainValue(url) || url.find(' ') != std::string::npos) {
    err << "update-sign: the version and the address must be plain text (no ; \" space or control byte)\n";
    return 1;
  }
  if (request.section.empty() || request.section.find_first_of("[]\r\n;/=") != std::string::npos ||
      request.section == "FOLDER" || request.section == "FILES" || request.section == "REGISTRY" ||
      request.section == "END") {
    err << "update-sign: --section takes a name such as Main (the registry value becomes Ver<name>)\n";
    return 1;
  }
  if (archive.find_first_of("/\\?#;\" ") != std::string::npos || platform::IsUnsafeName(archive)) {
    err << "update-sign: --archive takes a plain file name\n";
    return 1;
  }
  std::vector<std::string> registry;
  if (!request.registryRows.empty() && !ReadRegistryRows(request.registryRows, registry, error)) {
    err << "update-sign: " << error << ". Nothing written.\n";
    return 1;
  }
  // A live install folder holds the updater's own work; rows over it would fight the pass.
  for (const std::string& folder : {request.oldFolder, request.newFolder}) {
    for (const char* own : {"Update", "UpdateBackup"}) {
      std::error_code ignored;
      if (fs::exists(folder + "/" + own, ignored)) {
        err << "update-sign: " << folder << " holds " << own
            << ", the updater's own folder; pack copies of the program's folder without it. Nothing written.\n";
        return 1;
      }
    }
  }
  FolderChanges changes;
  if (!CompareFolders(request.oldFolder, request.newFolder, changes, error)) {
    err << "update-sign: " << error << ". Nothing written.\n";
    return 1;
  }
  if (changes.copiedFiles.empty() && changes.removedFiles.empty() && changes.createdFolders.empty() &&
      changes.removedFolders.empty() && registry.empty()) {
    err << "update-sign: " << request.oldFolder << " and " << request.newFolder
        << " hold the same files; nothing to ship. Nothing written.\n";
    return 1;
  }

  std::string folderRows, fileRows, row;
  for (const std::string& folder : changes.createdFolders) {
    if (!RowPath(folder, row, error)) break;
    folderRows += "CREATE=<TARGETDIR>\\" + row + kEnd;
  }
  for (const std::string& folder : changes.removedFolders) {
    if (!error.empty() || !RowPath(folder, row, error)) break;
    folderRows += "DELETE=<TARGETDIR>\\" + row + kEnd;
  }
  // Deletions first: a file renamed by case is deleted, then copied in its new spelling.
  for (const std::string& file : changes.removedFiles) {
    if (!error.empty() || !RowPath(file, row, error)) break;
    fileRows += "DELETE=<TARGETDIR>," + row + kEnd;
  }
  for (const std::string& file : changes.copiedFiles) {
    if (!error.empty() || !RowPath(file, row, error)) break;
    fileRows += "COPY=<TARGETDIR>," + row + kEnd;
  }
  if (!error.empty()) {
    err << "update-sign: " << error << ". Nothing written.\n";
    return 1;
  }
  // The maker's own paths stay on the maker's machine.
  std::string document = std::string("// made by update-sign pack") + kEnd + "[" + request.section + "]" + kEnd + "VERSION=" + request.version + kEnd +
                         "DOWNLOADURL=" + url + kEnd;
  document += std::string("[FOLDER]") + kEnd + folderRows + "[FILES]" + kEnd + fileRows + "[REGISTRY]" + kEnd;
  for (const std::string& r : registry) document += r + kEnd;
  document += std::string("[END]") + kEnd;
  // What the updater reads must be what was meant.
  UpdateInfo check;
  check.ParseText(document);
  if (check.m_strVersion != request.version || check.m_strDownloadUrl != url || check.m_strSection != request.section ||
      check.m_aRegistry.size() != registry.size()) {
    err << "update-sign: the document would not be read as meant (check the registry rows). Nothing written.\n";
    return 1;
  }

  std::error_code failure;
  fs::create_directories(request.output, failure);
  const std::string archivePath = request.output + "/" + archive;
  const std::string documentPath = request.output + "/" + request.document;
  ZipWriter zip;
  bool written = zip.Open(archivePath, error);
  for (std::size_t i = 0; written && i < changes.copiedFiles.size(); ++i)
    written = zip.AddFile(changes.copiedFiles[i], request.newFolder + "/" + changes.copiedFiles[i], error);
  written = written && zip.Finish(error);
  if (!written || !WriteText(documentPath, document)) {
    err << "update-sign: " << (written ? "cannot write " + documentPath : error) << ". Nothing written.\n";
    fs::remove(archivePath, failure);
    fs::remove(documentPath, failure);
    return 1;
  }
  SignRequest sign{documentPath, request.privateKey, request.output, true, request.signedAt, request.now};
  std::ostringstream said;
  if (SignCommand(sign, said, err) != 0) {
    fs::remove(archivePath, failure);
    fs::remove(documentPath, failure);
    return 1;
  }
  out << "packed " << changes.copiedFiles.size() << " changed or added file(s) into " << archivePath << " ("
      << fs::file_size(archivePath, failure) << " bytes); " << changes.sameFiles.size() << " unchanged, "
      << changes.removedFiles.size() << " deleted, " << changes.createdFolders.size() << " folder(s) created, "
      << changes.removedFolders.size() << " removed\n"
      << said.str();
  for (const std::string& folder : changes.emptiedFolders)
    out << "note: " << folder << " is gone from " << request.newFolder
        << ", but held files: its files are deleted and the empty folder stays (folder rows run before file rows)\n";
  out << "serve " << archive << " and " << request.document << " so that DOWNLOADURL=" << url << " finds the archive\n";
  return 0;
}
