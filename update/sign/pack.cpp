#include "update/sign/pack.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/text.h"
#include "platform/unsafe_name.h"
#include "update/document/update_info.h"
#include "update/sign/code_page_text.h"
#include "update/sign/commands.h"
#include "update/sign/document_edit.h"
#include "update/sign/durable_file.h"
#include "update/sign/folder_diff.h"
#include "update/sign/registry_rows.h"
#include "update/sign/release_patches.h"
#include "update/sign/release_union.h"
#include "update/sign/zip_writer.h"
#include "update/zip/zip_names.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEnd[] = "\r\n";
constexpr std::size_t kLongestRow = 259 - 3;

// A value that the parser reads back as written on a key/value line.
bool PlainValue(const std::string& text) {
  // A space at either end is refused because it would not survive being read back; spaces inside
  // the text pass.
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (char c : text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // refuse non-ASCII text as control bytes.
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
  std::string problem;
  if (!Utf8ToCodePage(utf8Path, row, problem)) {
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


// The folder as an absolute path without "." and "..", links resolved where it exists.
std::string Resolved(const std::string& folder) {
  std::error_code ignored;
  std::string path = fs::weakly_canonical(fs::absolute(folder, ignored), ignored).lexically_normal().generic_string();
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool SameOrBelow(const std::string& inner, const std::string& outer) {
  const std::string a = Resolved(inner), b = Resolved(outer);
  return a == b || a.compare(0, b.size() + 1, b + "/") == 0;
}

// What is wrong with the covered releases' versions; empty when nothing. Each
// must sort before the new one, as the updater compares them, or no client at
// it would be offered the update.
std::string VersionsProblem(const PackRequest& request) {
  if (request.oldFolders.empty()) return "pack needs --old";
  if (request.oldVersions.empty() && request.oldFolders.size() == 1) return std::string();
  if (request.oldVersions.size() != request.oldFolders.size())
    return "give one --old-version for each --old, in the same order (" + std::to_string(request.oldFolders.size()) +
           " --old, " + std::to_string(request.oldVersions.size()) + " --old-version)";
  for (std::size_t i = 0; i < request.oldVersions.size(); ++i) {
    const std::string& version = request.oldVersions[i];
    if (!PlainValue(version)) return "--old-version " + version + ": a version must be plain text";
    if (!(version < request.version))
      return "--old-version " + version + " does not sort before --version " + request.version +
             " (versions are compared as text); a client at it would not be offered the update";
    for (std::size_t j = 0; j < i; ++j) {
      if (request.oldVersions[j] == version) return "--old-version " + version + " is given twice";
    }
  }
  return std::string();
}

// What is wrong with the request itself, before a folder is read; empty when nothing.
std::string RequestProblem(const PackRequest& request, const std::string& archive, const std::string& url) {
  if (!PlainValue(request.version) || !PlainValue(url) || url.find(' ') != std::string::npos)
    return "the version and the address must be plain text (no ; \" space or control byte)";
  if (request.section.empty() || request.section.find_first_of("[]\r\n;/=") != std::string::npos ||
      request.section == "FOLDER" || request.section == "FILES" || request.section == "REGISTRY" ||
      request.section == "END")
    return "--section takes a name such as Main (the registry value becomes Ver<name>)";
  if (archive.find_first_of("/\\?#;\" ") != std::string::npos || platform::IsUnsafeName(archive))
    return "--archive takes a plain file name";
  if (archive == request.document) return "--archive and --document name the same file";
  const std::string signing = SigningProblem(request.privateKey, request.signedAt, request.now);
  if (!signing.empty()) return signing;
  const std::string versions = VersionsProblem(request);
  if (!versions.empty()) return versions;
  // A release written into a folder it packs would be packed into the next one.
  std::vector<std::string> folders = request.oldFolders;
  folders.push_back(request.newFolder);
  for (const std::string& folder : folders) {
    if (SameOrBelow(request.output, folder))
      return "--out " + request.output + " lies inside " + folder + "; give a folder outside both";
  }
  return std::string();
}

struct Release {
  std::vector<CoveredRelease> covered;
  FolderChanges changes;  // what the covered releases need together
  std::string minVersion;
  std::string document;
  std::vector<ReleasePatches> patches;  // written by WriteRelease
};

// The document with the patch archives' keys after the download key and their
// rows at the end of [FILES].
std::string WithPatches(std::string document, const std::vector<ReleasePatches>& patches) {
  std::string keys, rows;
  for (const ReleasePatches& one : patches) {
    keys += one.keys;
    rows += one.rows;
  }
  document.insert(document.find(std::string("[FOLDER]") + kEnd), keys);
  document.insert(document.find(std::string("[REGISTRY]") + kEnd), rows);
  return document;
}

// Renames every patch archive into place; false at the first that fails.
bool PlacePatches(const std::string& output, const std::vector<ReleasePatches>& patches, std::string& error) {
  for (const ReleasePatches& one : patches) {
    if (!PlaceTemporary(output + "/" + one.archive)) {
      error = "cannot rename " + TemporaryName(output + "/" + one.archive);
      return false;
    }
  }
  return true;
}

bool FolderRows(const FolderChanges& changes, std::string& folderRows, std::string& fileRows, std::string& error) {
  std::string row;
  for (const std::string& folder : changes.createdFolders) {
    if (!RowPath(folder, row, error)) return false;
    folderRows += "CREATE=<TARGETDIR>\\" + row + kEnd;
  }
  for (const std::string& folder : changes.removedFolders) {
    if (!RowPath(folder, row, error)) return false;
    // A DELETE row fails on a folder that is not there.
    for (const std::string& made : changes.madeToRemove) {
      if (made == folder) folderRows += "CREATE=<TARGETDIR>\\" + row + kEnd;
    }
    folderRows += "DELETE=<TARGETDIR>\\" + row + kEnd;
  }
  // Deletions first: a file renamed by case is deleted, then copied in its new spelling.
  for (const std::string& file : changes.removedFiles) {
    if (!RowPath(file, row, error)) return false;
    fileRows += "DELETE=<TARGETDIR>," + row + kEnd;
  }
  for (const std::string& file : changes.copiedFiles) {
    if (!RowPath(file, row, error)) return false;
    fileRows += "COPY=<TARGETDIR>," + row + kEnd;
  }
  return true;
}

// The changes and the unsigned document, from the folders and the rows file; reads, never writes.
bool MakeRelease(const PackRequest& request, const std::string& url, Release& release, std::string& error) {
  std::error_code failure;
  std::vector<std::string> registry;
  if (!request.registryRows.empty() && !ReadRegistryRows(request.registryRows, registry, error)) return false;
  // A live install folder holds the updater's own work; rows over it would fight the pass.
  std::vector<std::string> folders = request.oldFolders;
  folders.push_back(request.newFolder);
  for (const std::string& folder : folders) {
    for (const char* own : {"Update", "UpdateBackup"}) {
      std::error_code ignored;
      if (fs::exists(folder + "/" + own, ignored)) {
        error = folder + " holds " + own + ", the updater's own folder; pack copies of the program's folder without it";
        return false;
      }
    }
  }
  // The patch archives keep their patches there, in the update folder.
  for (const auto& entry : fs::directory_iterator(request.newFolder, failure)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == ".patches") {
      error = request.newFolder + " holds .patches, the name the patch archives use; rename it";
      return false;
    }
  }
  for (std::size_t i = 0; i < request.oldFolders.size(); ++i)
    release.covered.push_back({request.oldFolders[i], i < request.oldVersions.size() ? request.oldVersions[i] : "", {}});
  FolderChanges& changes = release.changes;
  if (!CompareReleases(release.covered, request.newFolder, changes, error)) return false;
  release.minVersion = LowestVersion(release.covered);
  if (changes.copiedFiles.empty() && changes.removedFiles.empty() && changes.createdFolders.empty() &&
      changes.removedFolders.empty() && registry.empty()) {
    error = (request.oldFolders.size() == 1 ? request.oldFolders[0] : "every --old") + " and " + request.newFolder +
            " hold the same files; nothing to ship";
    return false;
  }
  std::string folderRows, fileRows;
  if (!FolderRows(changes, folderRows, fileRows, error)) return false;
  // The maker's own paths stay on the maker's machine.
  std::string& document = release.document;
  document = std::string("// made by update-sign pack") + kEnd + "[" + request.section + "]" + kEnd + "VERSION=" +
             request.version + kEnd + "DOWNLOADURL=" + url + kEnd;
  if (!release.minVersion.empty()) document += "MIN_VERSION=" + release.minVersion + kEnd;
  document += std::string("[FOLDER]") + kEnd + folderRows + "[FILES]" + kEnd + fileRows + "[REGISTRY]" + kEnd;
  for (const std::string& r : registry) document += r + kEnd;
  document += std::string("[END]") + kEnd;
  // What the updater reads must be what was meant.
  UpdateInfo check;
  check.ParseText(document);
  if (check.m_strVersion != request.version || check.m_strDownloadUrl != url || check.m_strSection != request.section ||
      check.m_strMinVersion != release.minVersion || check.m_aRegistry != registry) {
    error = "the document would not be read as meant (check the registry rows)";
    return false;
  }
  return true;
}

// Writes the archive and the signed document under temporary names, flushed,
// and renames them into place, the document last: a server never serves a
// document whose archive is missing or partial.
bool WriteRelease(const PackRequest& request, const std::string& archive, Release& release, std::string& said,
                  std::string& error) {
  std::error_code failure;
  fs::create_directories(request.output, failure);
  const std::string archivePath = request.output + "/" + archive;
  const std::string documentPath = request.output + "/" + request.document;
  const std::string packing = TemporaryName(archivePath);
  ZipWriter zip;
  bool written = zip.Open(packing, request.signedAt, error);
  for (std::size_t i = 0; written && i < release.changes.copiedFiles.size(); ++i) {
    const std::string& file = release.changes.copiedFiles[i];
    written = zip.AddFile(file, fs::path(request.newFolder) / fs::u8path(file), error);
  }
  written = written && zip.Finish(error);
  std::string base = request.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  written = written && WriteReleasePatches(release.covered, request.newFolder, request.output, base, request.version,
                                           request.signedAt, RowPath, release.patches, error);
  auto locate = [&](const std::string& url) { return ArchiveName(url) == archive ? packing : std::string(); };
  std::string signedText;
  written =
      written && SignText(WithPatches(release.document, release.patches), request.privateKey, locate,
                          request.signedAt, signedText, said, error);
  if (written && !WriteTemporary(documentPath, signedText)) {
    error = "cannot write " + TemporaryName(documentPath);
    written = false;
  }
  if (written && !PlaceTemporary(archivePath)) {
    error = "cannot rename " + packing + " to " + archivePath;
    written = false;
  }
  written = written && PlacePatches(request.output, release.patches, error);
  if (!written) {
    for (const ReleasePatches& one : release.patches)
      fs::remove(TemporaryName(request.output + "/" + one.archive), failure);
    fs::remove(packing, failure);
    fs::remove(TemporaryName(documentPath), failure);
    return false;
  }
  if (!PlaceTemporary(documentPath)) {
    error = "cannot rename " + TemporaryName(documentPath) + " to " + documentPath + "; " + archivePath +
            " is in place, the document is not";
    fs::remove(TemporaryName(documentPath), failure);
    return false;
  }
  return true;
}

// Per release covered, what a client at it downloads against the full archive.
void ReportCovered(const Release& release, std::uintmax_t archiveBytes, std::ostream& out) {
  for (const CoveredRelease& covered : release.covered) {
    const ReleasePatches* patches = nullptr;
    for (const ReleasePatches& one : release.patches) {
      if (one.from == covered.version && !covered.version.empty()) patches = &one;
    }
    out << "covers " << (covered.version.empty() ? covered.folder : covered.version) << ": "
        << covered.changes.copiedFiles.size() << " of " << release.changes.copiedFiles.size()
        << " archived file(s) differ from it; a client at it downloads "
        << (patches ? patches->bytes : archiveBytes) << " of the full archive's " << archiveBytes << " bytes";
    if (patches)
      out << " (" << patches->archive << ": " << patches->patched << " patch(es), " << patches->whole
          << " whole file(s))";
    out << "\n";
  }
  if (!release.minVersion.empty())
    out << "MIN_VERSION=" << release.minVersion << ": an installed program that sorts before it is refused, with "
        << "its reason, and nothing is recorded\n";
}

}  // namespace

int PackCommand(const PackRequest& request, std::ostream& out, std::ostream& err) {
  const std::string archive = request.archive.empty() ? "update-" + request.version + ".zip" : request.archive;
  std::string base = request.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/" + archive;
  std::string error = RequestProblem(request, archive, url);
  Release release;
  std::string said;
  if (!error.empty() || !MakeRelease(request, url, release, error) ||
      !WriteRelease(request, archive, release, said, error)) {
    err << "update-sign: " << error << (!error.empty() && error.back() == '\n' ? "" : ". ") << "Nothing written.\n";
    return 1;
  }
  const FolderChanges& changes = release.changes;
  const std::string archivePath = request.output + "/" + archive;
  std::error_code failure;
  out << "packed " << changes.copiedFiles.size() << " changed or added file(s) into " << archivePath << " ("
      << fs::file_size(archivePath, failure) << " bytes); " << changes.sameFiles.size() << " unchanged, "
      << changes.removedFiles.size() << " deleted, " << changes.createdFolders.size() << " folder(s) created, "
      << changes.removedFolders.size() << " removed\n"
      << "signed " << request.output << "/" << request.document << ": " << said << "\n";
  ReportCovered(release, fs::file_size(archivePath, failure), out);
  for (const std::string& folder : changes.emptiedFolders)
    out << "note: " << folder << " is gone from " << request.newFolder
        << ", but held files: its files are deleted and the empty folder stays (folder rows run before file rows)\n";
  for (const std::string& folder : changes.respelledFolders)
    out << "note: the folder " << folder << " differs from the old one only in case; no row renames a folder, so "
        << "clients keep the old spelling (its files are updated all the same)\n";
  out << "serve " << archive << " and " << request.document << " so that DOWNLOADURL=" << url
      << " finds the archive\n"
      << "the updater's address (string 102, TARVO_UPDATE_URL), with the document served beside the archive: " << base
      << "/" << request.document << "\n";
  return 0;
}
