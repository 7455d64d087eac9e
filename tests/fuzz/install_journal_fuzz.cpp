// A journal as a crash, a bug or anyone may leave it, played back at the next
// start. The install folder holds files and the backup two kept files; beside
// it lies a folder no row can reach. Whatever the journal says:
//   - nothing outside the install folder changes;
//   - a journal that is damaged, or names a path outside, changes nothing
//     in the install folder, and its backup is kept byte for byte;
//   - a playback that reports success leaves no journal and no kept backup;
//     one that does not has lost no backup file (each is kept, or put back).
//   - a second start after the first plays nothing back again: the install
//     folder stays as the first left it, and nothing more is kept aside.
// The folder's state varies too (files gone or added since the pass).
// The input is either the journal's bytes as they are (first byte even) or
// records over a palette of paths, written with their checksums, then damaged
// in one of several ways (first byte odd).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/fs.h"
#include "update/install/install_journal.h"
#include "update/install/install_transaction.h"

namespace {

using Tree = std::map<std::string, std::string>;

struct World {
  std::string root, install, backup, outside;
};

const World& Paths() {
  static const World world = [] {
    World w;
    w.root = fuzz::ScratchFolder() + "\\j";
    w.install = w.root + "\\install";
    w.backup = w.install + "\\UpdateBackup\\";
    w.outside = w.root + "\\outside";
    setenv("TARVO_REGISTRY_FILE", fuzz::NativePath(fuzz::ScratchFolder() + "\\registry.dat").c_str(), 1);
    return w;
  }();
  return world;
}

void AddTree(const std::string& folder, const std::string& relative, Tree& tree) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    if (entry.folder) {
      tree["d " + relative + entry.name] = "";
      AddTree(path, relative + entry.name + "\\", tree);
    } else {
      std::string bytes;
      fuzz::ReadWholeFile(path, bytes);
      tree["f " + relative + entry.name] = bytes;
    }
  }
}

Tree TreeOf(const std::string& folder) {
  Tree tree;
  AddTree(folder, "", tree);
  return tree;
}

// The install folder without its backup, or the kept copies of it.
Tree InstallTree() {
  Tree all = TreeOf(Paths().install), tree;
  for (const auto& entry : all) {
    if (entry.first.compare(2, 12, "UpdateBackup") != 0) tree.insert(entry);
  }
  return tree;
}

void Reset() {
  const World& w = Paths();
  fuzz::ResetFolder(w.root);
  platform::MakeFolder(w.install);
  platform::MakeFolder(w.install + "\\sub");
  platform::MakeFolder(w.outside);
  platform::MakeFolder(w.backup);
  fuzz::WriteWholeFile(w.install + "\\a.txt", "a 1.1");
  fuzz::WriteWholeFile(w.install + "\\sub\\b.txt", "b 1.1");
  fuzz::WriteWholeFile(w.outside + "\\o.txt", "not the install's");
  fuzz::WriteWholeFile(w.backup + "1", "a 1.0");
  fuzz::WriteWholeFile(w.backup + "2", "b 1.0");
}

// Paths a record may name: those below the install folder come first.
std::vector<std::string> Palette() {
  const World& w = Paths();
  return {w.install + "\\a.txt",       w.install + "\\sub\\b.txt", w.install + "\\new.txt",
          w.install + "\\sub",         w.install + "\\made",       w.install + "\\sub\\c.txt",
          "1",                         "2",
          // below: what no row reaches
          w.outside + "\\o.txt",       w.outside,                  w.install + "\\..\\outside\\o.txt",
          w.install + "\\sub\\..\\..\\outside\\o.txt", "..\\..\\outside\\o.txt", w.root,
          w.install + "\\a.txt:s",     ""};
}
constexpr std::size_t kInside = 8;

struct Reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  unsigned Byte() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

// Whether a record of files names a path no row reaches (key texts and value
// data may be any text).
bool NamesOutside(const JournalRecord& r) {
  if (std::string("FfNBDRM").find(r.kind) == std::string::npos) return false;
  const std::vector<std::string> palette = Palette();
  for (const std::string& field : r.fields) {
    for (std::size_t i = kInside; i < palette.size(); ++i) {
      if (field == palette[i]) return true;
    }
  }
  return false;
}

// Records from the input.
std::vector<JournalRecord> Records(Reader& in) {
  static const char kKinds[] = "FfNBDRMKXvT";
  const std::vector<std::string> palette = Palette();
  std::vector<JournalRecord> records;
  for (int n = in.Byte() % 12; n > 0 && in.More(); --n) {
    JournalRecord r;
    r.kind = kKinds[in.Byte() % (sizeof kKinds - 1)];
    for (unsigned fields = in.Byte() % 6; fields > 0; --fields) {
      const unsigned pick = in.Byte();
      if (pick < 200) {
        const std::size_t index = pick % palette.size();
        r.fields.push_back(palette[index]);
      } else if (pick < 230) {
        r.fields.push_back(std::to_string(in.Byte()));
      } else if (pick < 245) {
        r.fields.push_back("2147483649");  // HKCU
      } else if (pick < 250) {
        r.fields.push_back("0123456789abcdef");
      } else {
        r.fields.push_back("0a1b2c3d");
      }
    }
    records.push_back(r);
  }
  return records;
}

// Damage to a journal's text; false when none was done, or it touched only
// the last line, which a kill while it was written may leave in any shape.
// Whether the reader must see the change as damage. Each record's sum covers
// the header and the record's position, so a changed header or a lost line
// makes every record after it read wrong; when that is only the last one, it
// is a torn last record, as a power cut leaves one, and the journal reads as
// cut off there.
bool Damage(Reader& in, std::string& text) {
  const unsigned how = in.Byte() % 5;
  if (how == 0 || text.size() < 2) return false;
  const std::size_t at = (in.Byte() * 256u + in.Byte()) % text.size();
  const std::size_t lastLine = text.rfind('\n', text.size() - 2);
  const std::size_t headerEnd = text.find('\n');
  auto linesFrom = [&](std::size_t from) {
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin() + from, text.end(), '\n'));
    return lines + (from < text.size() && text.back() != '\n' ? 1 : 0);
  };
  // The line end before the last line belongs to it here: changed, it joins
  // the two into one torn last record.
  const bool inLastLine = lastLine == std::string::npos || at >= lastLine;
  const bool inHeader = headerEnd == std::string::npos || at <= headerEnd;
  const bool seen = inHeader ? headerEnd != std::string::npos && linesFrom(headerEnd + 1) >= 2 : !inLastLine;
  switch (how) {
    case 1:
      text[at] = static_cast<char>(text[at] ^ (1 + in.Byte() % 255));
      return seen;
    case 2: {  // a whole line lost
      const std::size_t start = text.rfind('\n', at);
      const std::size_t end = text.find('\n', at + 1);
      if (start == std::string::npos || end == std::string::npos) return false;
      text.erase(start + 1, end - start);
      return linesFrom(start + 1) >= 2;
    }
    case 3:
      text.resize(at);  // cut off: only its last line may be lost
      return false;
    default:
      text.insert(at, 1, static_cast<char>(in.Byte()));
      return seen;
  }
}

// What the user may have changed since the pass: files gone, or added.
void VaryFolder(unsigned bits) {
  const World& w = Paths();
  if (bits & 1) platform::RemoveFile(w.install + "\\a.txt");
  if (bits & 2) fuzz::WriteWholeFile(w.install + "\\new.txt", "the user's");
  if (bits & 4) platform::RemoveFile(w.install + "\\sub\\b.txt");
  if (bits & 8) fuzz::WriteWholeFile(w.install + "\\sub\\c.txt", "the user's too");
  if (bits & 16) platform::MakeFolder(w.install + "\\made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const World& w = Paths();
  Reset();
  Reader in{data, size};
  const std::string journalPath = w.backup + "journal";
  const bool structured = (in.Byte() & 1) != 0;
  bool outside = false, damaged = false;
  if (structured) {
    const std::vector<JournalRecord> records = Records(in);
    {
      InstallJournal journal;
      fuzz::Require(journal.Create(journalPath), "a journal can be written");
      for (const JournalRecord& r : records) fuzz::Require(journal.Append(r), "a record can be written");
    }
    std::string text;
    fuzz::ReadWholeFile(journalPath, text);
    damaged = Damage(in, text);
    fuzz::WriteWholeFile(journalPath, text);
  } else {
    fuzz::WriteWholeFile(journalPath, std::string(reinterpret_cast<const char*>(data + 1), size ? size - 1 : 0));
  }
  if (structured) VaryFolder(in.Byte());
  std::vector<JournalRecord> read;
  const JournalState state = InstallJournal::Read(journalPath, read);
  if (state == JournalState::Damaged) damaged = true;
  for (const JournalRecord& r : read) outside |= NamesOutside(r);
  if (state == JournalState::Whole && damaged) {
    // A change that left every line whole and its sum right cannot be.
    fuzz::Require(false, "a damaged journal reads as whole");
  }

  const Tree outsideBefore = TreeOf(w.outside);
  const Tree installBefore = InstallTree();
  const Tree backupBefore = TreeOf(w.backup);
  const bool ok = InstallTransaction::RecoverInterrupted(w.backup, {w.install});

  fuzz::Require(TreeOf(w.outside) == outsideBefore, "nothing outside the install folder changes");
  std::string rest;
  fuzz::Require(!fuzz::ReadWholeFile(w.root + "\\o.txt", rest), "nothing is made beside the install folder");
  const Tree kept = TreeOf(w.install + "\\UpdateBackup-kept-1");
  const Tree backupAfter = TreeOf(w.backup);
  if (damaged || outside) {
    fuzz::Require(!ok, "a damaged or foreign journal is never played back as a success");
    fuzz::Require(InstallTree() == installBefore, "a damaged or foreign journal changes nothing");
    Tree keptBackup = kept.empty() ? backupAfter : kept;
    keptBackup.erase("f reason.txt");
    fuzz::Require(keptBackup == backupBefore, "the backup of a journal not played back is kept whole");
  }
  if (ok) {
    fuzz::Require(backupAfter.empty() && kept.empty(), "a playback that succeeded leaves no journal");
  } else {
    // Every kept file is still somewhere: kept, or put back into the install.
    const Tree install = InstallTree();
    for (const char* name : {"f 1", "f 2"}) {
      bool putBack = false;
      for (const auto& entry : install) putBack |= entry.second == backupBefore.at(name);
      fuzz::Require(backupAfter.count(name) || kept.count(name) || putBack, "a playback that failed lost a backup file");
    }
  }
  const Tree installOnce = InstallTree();
  InstallTransaction::RecoverInterrupted(w.backup, {w.install});
  fuzz::Require(InstallTree() == installOnce, "a second playback changes the install folder");
  fuzz::Require(TreeOf(w.install + "\\UpdateBackup-kept-1") == kept, "a second playback changes what was kept");
  fuzz::Require(!platform::QueryPath(w.install + "\\UpdateBackup-kept-2").exists, "a second playback keeps a copy");
  return 0;
}
