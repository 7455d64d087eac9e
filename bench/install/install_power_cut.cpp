// install_power_cut prepare|pass|check <folder> <files>: the three moments of
// a real power cut (tools/power-cut.sh). prepare: an install of <files> old
// files, on the disk. pass: the files of a new version unpacked (not
// flushed) and installed by one transaction. check: the next start's
// playback, then every file must be old or every file new; prints which.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "update/common/file_helpers.h"
#include "update/install/file_identity.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"

namespace {

std::string Bytes(const char* version, std::size_t n) {
  return std::string(version) + " of file " + std::to_string(n) + std::string(4096 + n % 7 * 1000, version[0]);
}

void Write(const std::string& path, const std::string& bytes) {
  platform::File file = platform::File::CreateWrite(path, platform::File::Share::None);
  file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::string Read(const std::string& path) {
  std::string text;
  ReadFilePieces(path, [&](const char* data, std::size_t n) { text.append(data, n); });
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  const std::string mode = argv[1];
  std::string root = argv[2];
  for (char& c : root) c = c == '/' ? '\\' : c;
  const std::size_t files = std::strtoul(argv[3], nullptr, 10);
  const std::string install = root + "\\install", update = root + "\\Update", backup = root + "\\UpdateBackup\\";
  auto name = [&](const std::string& folder, std::size_t n) { return folder + "\\file" + std::to_string(n) + ".dat"; };
  if (mode == "prepare") {
    MakeFolderPath(install);
    for (std::size_t n = 0; n < files; ++n) Write(name(install, n), Bytes("old", n));
    sync();
    return 0;
  }
  if (mode == "pass") {
    MakeFolderPath(update);
    PassFiles brought;
    std::vector<InstallTransaction::FileToInstall> list;
    for (std::size_t n = 0; n < files; ++n) {
      Write(name(update, n), Bytes("new", n));
      FileIdentity identity;
      ReadFileIdentity(name(update, n), identity);
      brought.Add(name(update, n), identity);
      list.push_back({name(update, n), name(install, n), identity});
    }
    InstallTransaction tx(backup, {root});
    std::vector<bool> done;
    if (!brought.FlushAdded()) return 2;
    tx.InstallFiles(list, done);
    const bool committed = tx.Commit();
    std::printf("%s\n", committed ? "committed" : "played back");
    return committed ? 0 : 2;
  }
  if (mode != "check") return 1;
  InstallTransaction::RecoverInterrupted(backup, {root});
  std::size_t old = 0, fresh = 0;
  for (std::size_t n = 0; n < files; ++n) {
    const std::string text = Read(name(install, n));
    old += text == Bytes("old", n);
    fresh += text == Bytes("new", n);
  }
  const char* verdict = old == files ? "all old" : fresh == files ? "all new" : "MIXED";
  std::printf("%s (%zu old, %zu new of %zu)\n", verdict, old, fresh, files);
  return old == files || fresh == files ? 0 : 3;
}
