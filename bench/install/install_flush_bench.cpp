// install_flush_bench <folder> <files> <bytes> <runs>: the install of <files>
// unpacked files of <bytes> each into a folder that holds an older copy of
// each, with the transaction (records flushed in groups, the files flushed as
// one group, folders flushed, the settle file) against the same moves made
// without any of it. Each run, alternating, starts with the files just
// written (not flushed) and the disk otherwise quiet (sync). Prints the
// seconds of every run: "durable <s>" and "plain <s>".
#include <unistd.h>

#include <chrono>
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

struct World {
  std::string install, update, backup;
  std::size_t files = 0, bytes = 0;
};

std::string Name(std::size_t n) { return "file" + std::to_string(n) + ".bin"; }

void WriteFile(const std::string& path, const std::string& bytes) {
  platform::File file = platform::File::CreateWrite(path, platform::File::Share::None);
  file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The old install, on the disk, and the new files, in the cache only.
void Prepare(const World& w, unsigned run) {
  DeleteFolderTree(w.install, true);
  DeleteFolderTree(w.update, true);
  DeleteFolderTree(w.backup, true);
  MakeFolderPath(w.install);
  MakeFolderPath(w.update);
  for (std::size_t n = 0; n < w.files; ++n) WriteFile(w.install + "\\" + Name(n), std::string(w.bytes, 'o'));
  sync();
  for (std::size_t n = 0; n < w.files; ++n) {
    WriteFile(w.update + "\\" + Name(n), std::string(w.bytes, static_cast<char>('a' + run % 26)));
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Durable(const World& w) {
  const auto start = std::chrono::steady_clock::now();
  PassFiles brought;
  std::vector<InstallTransaction::FileToInstall> files;
  for (std::size_t n = 0; n < w.files; ++n) {
    const std::string source = w.update + "\\" + Name(n);
    FileIdentity identity;
    ReadFileIdentity(source, identity);
    brought.Add(source, identity);
    files.push_back({source, w.install + "\\" + Name(n), identity});
  }
  std::vector<bool> done;
  InstallTransaction tx(w.backup + "\\", {w.install, w.update, w.backup});
  if (!brought.FlushAdded()) std::exit(2);
  tx.InstallFiles(files, done);
  if (!tx.Commit()) std::exit(2);
  return Seconds(start);
}

// The same files moved in, the old ones aside, with nothing flushed.
double Plain(const World& w) {
  const auto start = std::chrono::steady_clock::now();
  MakeFolderPath(w.backup);
  for (std::size_t n = 0; n < w.files; ++n) {
    const std::string source = w.update + "\\" + Name(n);
    FileIdentity identity;
    ReadFileIdentity(source, identity);
    platform::MovePath(w.install + "\\" + Name(n), w.backup + "\\" + std::to_string(n + 1));
    platform::MovePath(source, w.install + "\\~part.tmp");
    platform::MovePath(w.install + "\\~part.tmp", w.install + "\\" + Name(n));
  }
  DeleteFolderTree(w.backup, true);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: install_flush_bench <folder> <files> <bytes> <runs>\n");
    return 1;
  }
  std::string root = argv[1];
  for (char& c : root) c = c == '/' ? '\\' : c;
  World w{root + "\\install", root + "\\Update", root + "\\UpdateBackup", std::strtoul(argv[2], nullptr, 10),
          std::strtoul(argv[3], nullptr, 10)};
  const unsigned runs = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
  for (unsigned run = 0; run < runs; ++run) {
    Prepare(w, run);
    std::printf("durable %.6f\n", Durable(w));
    Prepare(w, run);
    std::printf("plain %.6f\n", Plain(w));
    std::fflush(stdout);
  }
  return 0;
}
