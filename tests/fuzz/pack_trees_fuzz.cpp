// update-sign pack on random old and new trees (names with spaces and dots,
// names that differ from the old ones only in case, deep paths, empty folders,
// read-only files), then the updater's own unpacker and install runner play
// the packed update on a copy of the old tree:
//   - pack refuses only what its rows cannot carry (two names one to Windows,
//     a file that becomes a folder, a name no row can hold, a path too long,
//     or no change at all), and a refusal writes nothing;
//   - every row succeeds and the pass is installed, and the install becomes
//     the new tree, file for file, byte for byte, read-only marks included
//     (an unchanged file keeps its own mark); the one difference pack notes is
//     that a removed folder that held files stays, emptied;
//   - nothing is kept aside, and the journal is gone.
// The runner installs into the running program's folder (<TARGETDIR>, with
// Update\ and UpdateBackup\ beside it), so this program first starts a copy
// of itself in a scratch folder of its own and runs there: nothing is ever
// written beside the program in the build tree.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/common/update_modes.h"
#include "update/document/update_info.h"
#include "update/install/file_identity.h"
#include "update/install/install_runner.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"
#include "update/sign/key_pair.h"
#include "update/sign/pack.h"
#include "update/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;

const char kHomeVariable[] = "TARVO_PACK_FUZZ_HOME";

std::string Home() { return std::getenv(kHomeVariable); }

// Runs this program again as a copy in a new scratch folder and ends with its
// end, removing the folder; returns at once in that copy.
bool RunAsScratchCopy() {
  if (std::getenv(kHomeVariable)) return true;
  std::string home = (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) +
                     "/tarvo-pack-fuzz-XXXXXX";
  if (!::mkdtemp(&home[0])) std::abort();
  const std::string copy = home + "/prog/fuzz_pack_trees";
  fs::create_directories(home + "/prog");
  fs::copy_file("/proc/self/exe", copy);
  fs::permissions(copy, fs::perms::owner_all);
  std::ifstream line("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; std::getline(line, word, '\0');) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  ::setenv(kHomeVariable, home.c_str(), 1);
  ::setenv("TARVO_REGISTRY_FILE", (home + "/registry.dat").c_str(), 1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(copy.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0) {
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

const bool g_inScratch = RunAsScratchCopy();

struct Item {
  bool folder = false;
  std::string bytes;
  bool readOnly = false;
  bool operator==(const Item& o) const { return folder == o.folder && bytes == o.bytes && readOnly == o.readOnly; }
};
using Tree = std::map<std::string, Item>;  // relative paths with '/'

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  unsigned Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

const char* const kFolders[] = {"lib", "data", "Program Files", "a.b", "deep", "x", "plugins", "empty",
                                "a folder name long enough to make a deep path reach past what a row holds"};
const char* const kFiles[] = {"Tarvo.exe", "readme.txt", "README.txt", "notes v2.txt", "a.b.c.d", ".hidden",
                              "data", "servers.lst", "x", "two  spaces.dll", "name.", "con.txt", "lib"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string Content(unsigned pick, const std::string& path) {
  switch (pick % 5) {
    case 0:
      return std::string();
    case 1:
      return "1";
    case 2: {
      std::string noise(70000, '\0');
      std::uint32_t x = 2463534242u + pick;
      for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
      }
      return noise;
    }
    default:
      return "bytes " + std::to_string(pick) + " of " + path;
  }
}

// The longest relative path the install folder here takes: an install's
// paths stay below the 260 characters of the ANSI file calls, so a deeper
// tree is none a client could hold.
std::size_t Room() {
  static const std::size_t room = 259 - (Home() + "/prog/install/").size();
  return room;
}

// Adds the item with its parent folders; false (nothing added) when a parent
// is a file, the path is taken or longer than an install holds.
bool Add(Tree& tree, const std::string& path, const Item& item) {
  if (path.size() > Room()) return false;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    auto parent = tree.find(path.substr(0, slash));
    if (parent != tree.end() && !parent->second.folder) return false;
  }
  if (tree.count(path)) return false;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    tree[path.substr(0, slash)].folder = true;
  tree[path] = item;
  return true;
}

std::string MakePath(Input& in, bool file) {
  unsigned depth = 1 + in.Next() % 4;
  if (depth == 4 && in.Next() % 2) depth += 2 + in.Next() % 4;  // deep
  std::string path;
  for (unsigned i = 1; i < depth; ++i) path += std::string(kFolders[in.Next() % std::size(kFolders)]) + "/";
  return path + (file ? kFiles[in.Next() % std::size(kFiles)] : kFolders[in.Next() % std::size(kFolders)]);
}

// The new name: the file's own name with the case of its letters changed by the mask.
std::string Respelled(const std::string& path, unsigned mask) {
  std::string name = path;
  for (std::size_t i = path.rfind('/') + 1, bit = 0; i < name.size(); ++i, ++bit) {
    char& c = name[i];
    if (!(mask >> (bit % 8) & 1)) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

void MakeTrees(Input& in, Tree& before, Tree& after) {
  for (int op = 0; op < 40 && in.More(); ++op) {
    const unsigned kind = in.Next() % 8, flags = in.Next();
    const bool file = kind < 4 || kind == 7;
    const std::string path = MakePath(in, file);
    Item one{!file, file ? Content(in.Next(), path) : "", file && (flags & 1)};
    Item two{!file, file ? Content(kind == 3 || kind == 7 ? in.Next() : flags >> 4, path) : "",
             file && (flags & 2)};
    if (kind == 0 || kind == 6) two.bytes = one.bytes;
    if (kind == 0 || kind == 3 || kind == 6) {
      if (Add(before, path, one) && !Add(after, path, two)) before.erase(path);
    } else if (kind == 7) {
      if (Add(before, path, one) && !Add(after, Respelled(path, flags >> 2), two)) before.erase(path);
    } else {
      Add(kind == 1 || kind == 4 ? before : after, path, kind == 1 || kind == 4 ? one : two);
    }
  }
}

// What pack may rightly refuse: two names of one tree that are one to
// Windows, a file that becomes a folder, a name no row can carry (a trailing
// dot, a device), or a path longer than a row holds.
bool Refusable(const Tree& before, const Tree& after) {
  std::map<std::string, const Item*> seen;
  for (const Tree* tree : {&before, &after}) {
    std::map<std::string, std::string> spelled;
    for (const auto& [path, item] : *tree) {
      const std::string key = Lower(path);
      if (spelled.count(key) && spelled[key] != path) return true;
      spelled[key] = path;
      if (path.size() > 256 || path.find("name.") != std::string::npos || path.find("con.txt") != std::string::npos)
        return true;
      if (tree == &after && seen.count(key) && seen[key]->folder != item.folder) return true;
      if (tree == &before) seen[key] = &item;
    }
  }
  return false;
}

bool SameFiles(const Tree& before, const Tree& after) {
  if (before.size() != after.size()) return false;
  for (const auto& [path, item] : after) {
    auto old = before.find(path);
    if (old == before.end() || old->second.folder != item.folder || old->second.bytes != item.bytes) return false;
  }
  return true;
}

// The new tree as the install must become: read-only marks of unchanged files
// kept, and removed folders that held files kept, emptied.
Tree Expected(const Tree& before, const Tree& after) {
  Tree expected = after;
  for (auto& [path, item] : expected) {
    auto old = before.find(path);
    if (!item.folder && old != before.end() && !old->second.folder && old->second.bytes == item.bytes)
      item.readOnly = old->second.readOnly;
  }
  auto gone = [&](const std::string& path) { return !after.count(path); };
  for (const auto& [path, item] : before) {
    if (!item.folder || !gone(path)) continue;
    std::string top = path;
    for (std::size_t slash; (slash = top.rfind('/')) != std::string::npos && gone(top.substr(0, slash));)
      top = top.substr(0, slash);
    bool heldFiles = false;
    for (const auto& [inside, content] : before)
      heldFiles = heldFiles || (!content.folder && inside.compare(0, top.size() + 1, top + "/") == 0);
    if (heldFiles) expected[path].folder = true;
  }
  return expected;
}

void Write(const std::string& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [path, item] : tree) {
    const fs::path at = fs::path(root) / path;
    if (item.folder) {
      fs::create_directories(at);
      continue;
    }
    std::ofstream(at, std::ios::binary) << item.bytes;
    if (item.readOnly) ::chmod(at.c_str(), 0444);
  }
}

Tree Read(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    Item& item = tree[fs::relative(entry.path(), root).string()];
    item.folder = entry.is_directory();
    if (item.folder) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    item.bytes = bytes.str();
    item.readOnly = (entry.status().permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                                     fs::perms::others_write)) == fs::perms::none;
  }
  return tree;
}

std::string Program(const std::string& native) {
  std::string path = native;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

const std::string& Key() {
  static const std::string key = [] {
    const std::string path = Home() + "/key.pem";
    std::string error;
    fuzz::Require(WriteKeyPair(path, Home() + "/key.pub", error), "a key pair is made");
    return path;
  }();
  return key;
}

int Pack(const std::string& home) {
  PackRequest request;
  request.oldFolders = {home + "/old"};
  request.newFolder = home + "/new";
  request.version = "2.0";
  request.baseUrl = "http://h/";
  request.output = home + "/out";
  request.privateKey = Key();
  request.signedAt = request.now = 1700000000;
  std::ostringstream out, err;
  return PackCommand(request, out, err);
}

// Unpacks the archive into the update folder and counts its files as brought.
bool Unpack(const std::string& archivePath, PassFiles& brought) {
  ZipArchive archive;
  fuzz::Require(archive.Open(Program(archivePath)), "the packed archive opens");
  const std::string update = UpdateFolderPath();
  for (int i = 0; i < archive.GetCount(); ++i) {
    if (archive.ExtractEntry(i, update) != ZipExtractResult::Extracted) return false;
  }
  for (const auto& entry : fs::recursive_directory_iterator(fuzz::NativePath(update))) {
    if (!entry.is_regular_file()) continue;
    const std::string path = Program(entry.path().string());
    FileIdentity identity;
    ReadFileIdentity(path, identity);
    brought.Add(path, identity);
  }
  return true;
}

// The pass's trace, shown with a broken property.
std::string g_trace;
void KeepTrace(const std::string& text) { g_trace += text; }

void Require(bool holds, const char* property) {
  if (!holds) std::fprintf(stderr, "the pass's trace:\n%s", g_trace.c_str());
  fuzz::Require(holds, property);
}

std::size_t LongestPath(const Tree& tree) {
  std::size_t longest = 0;
  for (const auto& entry : tree) longest = std::max(longest, entry.first.size());
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Require(g_inScratch, "the program runs as its copy in a scratch folder");
  const std::string home = Home(), program = fuzz::NativePath(ProgramFolder());
  fuzz::Require(program == home + "/prog", "the install runs in the scratch folder");
  for (const char* folder : {"/old", "/new", "/out", "/prog/install", "/prog/Update", "/prog/UpdateBackup"})
    fs::remove_all(home + folder);
  Input in(data, size);
  Tree before, after;
  MakeTrees(in, before, after);
  Write(home + "/old", before);
  Write(home + "/new", after);
  const bool refusable = Refusable(before, after), same = SameFiles(before, after);
  if (Pack(home) != 0) {
    fuzz::Require(refusable || same, "pack refuses only what its rows cannot carry");
    fuzz::Require(!fs::exists(home + "/out") || fs::is_empty(home + "/out"), "a refused pack writes nothing");
    return 0;
  }
  fuzz::Require(!same, "pack of two equal trees is refused");
  Write(home + "/prog/install", before);
  fs::create_directories(home + "/prog/Update");
  PassFiles brought;
  if (!Unpack(home + "/out/update-2.0.zip", brought)) {
    // pack keeps a row within what fits below C:\; this update folder lies deeper.
    fuzz::Require(LongestPath(after) + UpdateFolderPath().size() > ZipArchive::kMaxTargetPath,
                  "the archive unpacks wherever its paths fit");
    return 0;
  }
  std::ifstream documentFile(home + "/out/UpdateInfo_279.php", std::ios::binary);
  std::ostringstream document;
  document << documentFile.rdbuf();
  UpdateInfo info;
  info.ParseText(ReplaceAll(document.str(), "<TARGETDIR>", "<TARGETDIR>\\install"));
  {
    g_trace.clear();
    SetTraceSink(KeepTrace);
    InstallTransaction transaction(InstallBackupFolder());
    const bool complete = OnUpgradeNow(&info, transaction, brought);
    Require(complete, "every row of a packed update succeeds on the old tree");
    Require(FinishUpgrade(&info, UpdateMode::kProgram, transaction, complete, brought), "the packed update installs");
  }
  Require(Read(home + "/prog/install") == Expected(before, after), "the old tree becomes the new one");
  for (const auto& entry : fs::directory_iterator(home + "/prog")) {
    const std::string name = entry.path().filename().string();
    fuzz::Require(name.rfind("UpdateBackup-kept", 0) != 0, "nothing is kept aside");
  }
  fuzz::Require(!fs::exists(home + "/prog/UpdateBackup/journal"), "the journal is gone");
  return 0;
}
