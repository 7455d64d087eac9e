#include "update/install/playback.h"

#include <cstdlib>
#include <map>
#include <set>

#include "platform/fs.h"
#include "platform/registry.h"
#include "update/common/file_helpers.h"
#include "update/common/trace.h"
#include "update/install/file_identity.h"
#include "update/install/install_paths.h"
#include "update/install/journal_grammar.h"
#include "update/install/registry_key.h"
#include "update/install/registry_snapshot.h"

namespace {

Undo Worse(Undo a, Undo b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }
Undo Tried(bool done) { return done ? Undo::Done : Undo::Retry; }

// Puts what is at from back at to, making the folders above to again where
// the user removed them since.
bool PutBack(const std::string& from, const std::string& to) {
  const std::string parent = ParentOf(to);
  if (!parent.empty() && !PathExists(parent)) ::MakeFolderPath(parent);
  return platform::MovePath(from, to);
}

// The size and hash of a file, as the N record keeps them.
bool Fnv64Identity(const std::string& path, std::string& size, std::string& hash) {
  std::uint64_t total = 0, sum = Fnv64(nullptr, 0);
  const bool whole = ReadFilePieces(path, [&](const char* data, std::size_t n) {
    sum = Fnv64(data, n, sum);
    total += n;
  });
  if (!whole) return false;
  size = std::to_string(total);
  hash = HexText(sum, 16);
  return true;
}

// Whether the file at path is the one a record of that kind describes; false
// with unknown set when it cannot be read now.
bool IsMadeFile(const std::vector<std::string>& f, char kind, const std::string& path, bool& unknown) {
  std::string size, hash;
  if (kind == 'N') {
    unknown = !Fnv64Identity(path, size, hash);
  } else {
    FileIdentity identity;
    unknown = !ReadFileIdentity(path, identity);
    size = std::to_string(identity.size);
    hash = HexText(identity.crc, 8);
  }
  return !unknown && size == f[2] && hash == f[3];
}

Undo UndoFile(const std::string& backup, const std::string& path, bool moved) {
  if (!PathExists(backup)) return Undo::Done;  // never moved, or already put back
  if (!PathExists(path)) return Tried(PutBack(backup, path));
  // What the pass made there has gone already: this is the user's file, or
  // the original when a move across volumes was cut off (the backup is then
  // a partial copy). Neither is thrown away.
  Trace("Install playback: \"%s\" holds a file%s; the kept one stays in the backup\n", path.c_str(),
        moved ? " the pass did not make" : " and its move to the backup did not end");
  return Undo::Conflict;
}

// backup: the backup file of the file that was at the path before, if any.
Undo UndoNewFile(const std::vector<std::string>& f, char kind, const std::string& backup) {
  ClearPath(f[1]);  // the pass's own part file: nothing was there before it
  if (PathExists(f[1])) return Undo::Retry;
  if (!PathExists(f[0])) return Undo::Done;
  // The file before never left for the backup (or is back): it is the one there.
  if (!backup.empty() && !PathExists(backup)) return Undo::Done;
  bool unknown = false;
  const bool made = IsMadeFile(f, kind, f[0], unknown);
  if (unknown) return Undo::Retry;
  if (!made) {
    Trace("Install playback: \"%s\" is not the file the pass made; it stays\n", f[0].c_str());
    return Undo::Done;
  }
  ClearPath(f[0]);
  return Tried(!PathExists(f[0]));
}

Undo UndoFolder(const std::string& folder) {
  if (!PathExists(folder) || platform::RemoveEmptyFolder(folder)) return Undo::Done;
  std::vector<platform::FolderEntry> entries;
  if (platform::ListFolder(folder, entries) && !entries.empty()) {
    Trace("Install playback: the folder \"%s\" holds what the pass did not make; it stays\n", folder.c_str());
    return Undo::Done;
  }
  return Undo::Retry;
}

Undo UndoFolderRemoval(const std::string& folder, bool readOnly) {
  if (!PathExists(folder) && !::MakeFolderPath(folder)) return Undo::Retry;
  if (readOnly) platform::SetReadOnly(folder, true);
  return Undo::Done;
}

Undo UndoRename(const std::string& from, const std::string& to) {
  const bool hasFrom = PathExists(from), hasTo = PathExists(to);
  if (hasTo && !hasFrom) return Tried(PutBack(to, from));
  if (hasFrom && !hasTo) return Undo::Done;  // never renamed, or already back
  Trace("Install playback: the rename of \"%s\" to \"%s\" cannot be undone: %s\n", from.c_str(), to.c_str(),
        hasFrom ? "both names exist" : "neither name exists");
  return Undo::Conflict;
}

Undo UndoKeyMade(platform::RegistryRoot root, const std::string& subKey) {
  if (!KeyOpens(root, subKey)) return Undo::Done;
  return Tried(platform::RegistryHandle(root).DeleteTree(subKey) == platform::kErrorSuccess);
}

Undo UndoValueChange(const std::vector<std::string>& f) {
  ValueState state;
  state.exists = true;
  state.type = static_cast<std::uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
  state.data = f[4];
  return Tried(RestoreValueState(RootOf(f[0]), f[1], f[2], state));
}

// name: the save's backup file in folder.
Undo UndoKeyTreeDeleted(const std::string& folder, const std::string& name, platform::RegistryRoot root,
                        const std::string& subKey) {
  // Not yet deleted when the save is missing: the key was never touched.
  if (!PathExists(folder + name)) return Undo::Done;
  // A save that does not read whole never will.
  SavedKeyTree tree;
  if (!ReadKeyTree(folder + name, tree)) {
    Trace("Install playback: the saved key tree %s is damaged; the key stays as it is\n", name.c_str());
    return Undo::Conflict;
  }
  return Tried(RestoreKeyTree(root, subKey, tree));
}

// One sound record's undo (IsSoundRecord has checked its fields).
Undo UndoOne(const JournalRecord& r, const std::string& folder, const std::set<std::string>& moved,
             const std::string& backup) {
  const auto& f = r.fields;
  switch (r.kind) {
    case 'F':
      return UndoFile(folder + f[0], f[1], moved.count(f[0]) != 0);
    case 'B':
    case 'N':
      return UndoNewFile(f, r.kind, backup.empty() ? backup : folder + backup);
    case 'D':
      return UndoFolder(f[0]);
    case 'R':
      return UndoFolderRemoval(f[0], f[1] == "1");
    case 'M':
      return UndoRename(f[0], f[1]);
    case 'K':
      return UndoKeyMade(RootOf(f[0]), f[1]);
    case 'v':
      return Tried(RestoreValueState(RootOf(f[0]), f[1], f[2], ValueState()));
    case 'X':
      return UndoValueChange(f);
    case 'T':
      return UndoKeyTreeDeleted(folder, f[0], RootOf(f[1]), f[2]);
    default:
      return Undo::Done;  // 'f' marks undo nothing
  }
}

}  // namespace

Undo PlayBack(const std::vector<JournalRecord>& records, const std::string& folder) {
  std::set<std::string> moved;
  // A new file's record after the one that moved the file at its path away.
  std::map<std::string, std::string> awayTo;
  std::vector<std::string> backups(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const JournalRecord& r = records[i];
    if (r.kind == 'f') moved.insert(r.fields[0]);
    if (r.kind == 'F') awayTo[r.fields[1]] = r.fields[0];
    if (r.kind == 'B' || r.kind == 'N') {
      const auto found = awayTo.find(r.fields[0]);
      if (found != awayTo.end()) backups[i] = found->second;
      awayTo.erase(r.fields[0]);
    }
  }
  Undo result = Undo::Done;
  for (std::size_t i = records.size(); i-- > 0;) {
    const Undo undo = UndoOne(records[i], folder, moved, backups[i]);
    if (undo == Undo::Retry) Trace("Install playback: step %c could not be undone now\n", records[i].kind);
    result = Worse(result, undo);
  }
  return result;
}
