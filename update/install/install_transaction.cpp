#include "update/install/install_transaction.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/install/install_runner.h"
#include "update/install/kept_files.h"
#include "update/install/pass_files.h"
#include "update/install/placeholders.h"
#include "update/install/registry_key.h"
#include "update/install/registry_settle.h"
#include "update/install/registry_snapshot.h"

// The journal's records, each written before its step:
//   F n path      the file at path is about to move to backup file n
//   f n           it has moved
//   B path part size crc    a file the pass brought (of that size and CRC-32)
//                 is about to be put at path, where nothing is: moved or
//                 copied to part beside it, then renamed to path
//   N path part size hash   the same for a file of that size and FNV-1a hash,
//                 copied to part, as earlier builds wrote it
//   D path        a folder is about to be made
//   R path ro     an empty folder (read-only when ro is "1") is about to be removed
//   M from to     from is about to be renamed to
//   K root sub    a key is about to be made, the topmost of those missing
//   X root sub name type data   a value is about to change; this was it, exact
//   V root sub name type data   the same in ANSI form, as earlier builds wrote it
//   v root sub name             a value that is not there is about to be written
//   T n root sub  a key tree, saved in backup file n, is about to be deleted
// Playing back walks the records in reverse; each undo can be repeated, so a
// playback that is itself cut off is simply played again at the next start.
// An undo also holds for a step whose record reached the disk but which never
// began (records are flushed in groups ahead of their steps).
//
// The end of a pass, committed or played back, is the settle file beside the
// journal (registry_settle.h): the registry's end state, then C or P and the
// time. Once it is on the disk the journal and the backup go; it stays until a
// start finds the registry matching it and the registry on the disk.

namespace {

const char kJournalName[] = "journal";
const char kSettleName[] = "settle";
// Longer than the systems keep a registry change from the disk: Wine's server
// writes its files every 30 s without a flush, and dirty pages may wait 10 min.
constexpr std::time_t kSettleSeconds = 15 * 60;
const char kReasonName[] = "reason.txt";
const char kAttemptsName[] = "attempts";
constexpr unsigned kMaxAttempts = 10;
constexpr std::size_t kMaxPath = 260;

// How one step, or a whole playback, went back.
enum class Undo {
  Done,      // as before the step
  Conflict,  // left as it is: the user's things are in the way; trying again changes nothing
  Retry,     // failed now (a held file, a full disk): the next start tries again
};

Undo Worse(Undo a, Undo b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }
Undo Tried(bool done) { return done ? Undo::Done : Undo::Retry; }

std::string RootText(platform::RegistryRoot root) { return std::to_string(static_cast<std::uint32_t>(root)); }

platform::RegistryRoot RootOf(const std::string& text) {
  return static_cast<platform::RegistryRoot>(std::strtoul(text.c_str(), nullptr, 10));
}

bool Exists(const std::string& path) { return platform::QueryPath(path).exists; }

bool KeyOpens(platform::RegistryRoot root, const std::string& subKey) {
  platform::RegistryHandle key;
  return platform::RegistryHandle(root).Open(subKey, key) == platform::kErrorSuccess;
}

// Removes what is at path now, so that the kept file can take its place.
void Clear(const std::string& path) {
  if (!Exists(path)) return;
  platform::SetAttribute(path, platform::FileAttribute::Normal);
  platform::RemoveFile(path);
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = platform::FindLastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Puts what is at from back at to, making the folders above to again where
// the user removed them since.
bool PutBack(const std::string& from, const std::string& to) {
  const std::string parent = ParentOf(to);
  if (!parent.empty() && !Exists(parent)) ::MakeFolderPath(parent);
  return platform::MovePath(from, to);
}

std::string Hex(std::uint64_t value, std::size_t digits) {
  std::string text;
  AppendHex(text, value, digits);
  return text;
}

// The size and hash of a file, as the N record keeps them.
bool Identity(const std::string& path, std::string& size, std::string& hash) {
  std::uint64_t total = 0, sum = Fnv64(nullptr, 0);
  const bool whole = ReadFilePieces(path, [&](const char* data, std::size_t n) {
    sum = Fnv64(data, n, sum);
    total += n;
  });
  if (!whole) return false;
  size = std::to_string(total);
  hash = Hex(sum, 16);
  return true;
}

// Whether the file at path is the one a record of that kind describes; false
// with unknown set when it cannot be read now.
bool IsMadeFile(const std::vector<std::string>& f, char kind, const std::string& path, bool& unknown) {
  std::string size, hash;
  if (kind == 'N') {
    unknown = !Identity(path, size, hash);
  } else {
    FileIdentity identity;
    unknown = !ReadFileIdentity(path, identity);
    size = std::to_string(identity.size);
    hash = Hex(identity.crc, 8);
  }
  return !unknown && size == f[2] && hash == f[3];
}

bool IsDigits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex(const std::string& text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A backup file's name: the number the transaction gave it, nothing that
// could lead out of the backup.
bool IsBackupName(const std::string& name) { return IsDigits(name, 9) && name[0] != '0'; }

// One name of a path below a root: no way up or aside ("..", a drive, a
// stream, a device), nothing the system would read as another name.
bool IsPlainComponent(const std::string& name) {
  if (name.empty() || name.find_first_not_of(". ") == std::string::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c < 0x20 || std::string(":/*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return false;
  }
  return true;
}

bool IsBelow(const std::string& path, std::string root) {
  while (!root.empty() && root.back() == '\\') root.pop_back();
  if (root.empty() || path.size() <= root.size() + 1 || path[root.size()] != '\\') return false;
  // The root must end at a character of its own in path, not inside one.
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i]))) ++i;
    if (i >= root.size()) return false;
  }
  if (FoldedPath(path.substr(0, root.size())) != FoldedPath(root)) return false;
  std::size_t start = root.size() + 1;
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && platform::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (i == path.size() || path[i] == '\\') {
      if (!IsPlainComponent(path.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

// An installed path stays within what the ANSI calls take; a pass's own part
// file beside it may be longer (its name is longer than a short file's).
bool IsReachable(const std::string& path, const std::vector<std::string>& roots, std::size_t limit = kMaxPath) {
  if (path.size() >= limit || path.find('\0') != std::string::npos) return false;
  for (const std::string& root : roots) {
    if (IsBelow(path, root)) return true;
  }
  return false;
}

bool IsRegistryRoot(const std::string& text) {
  if (!IsDigits(text, 10)) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  return value >= static_cast<std::uint32_t>(platform::RegistryRoot::ClassesRoot) &&
         value <= static_cast<std::uint32_t>(platform::RegistryRoot::DynData);
}

bool IsSubKey(const std::string& text) {
  return !platform::NamesKeyItself(text) && text.find('\0') == std::string::npos;
}

// Whether a record is one this program writes, naming only what it may.
bool IsSound(const JournalRecord& r, const std::vector<std::string>& roots) {
  const auto& f = r.fields;
  auto reach = [&roots](const std::string& path) { return IsReachable(path, roots); };
  switch (r.kind) {
    case 'F':
      return f.size() == 2 && IsBackupName(f[0]) && reach(f[1]);
    case 'f':
      return f.size() == 1 && IsBackupName(f[0]);
    case 'B':
    case 'N':
      return f.size() == 4 && reach(f[0]) && IsReachable(f[1], roots, platform::kLongestPath) &&
             IsDigits(f[2], 20) &&
             IsHex(f[3], r.kind == 'N' ? 16 : 8);
    case 'D':
      return f.size() == 1 && reach(f[0]);
    case 'R':
      return f.size() == 2 && reach(f[0]) && (f[1] == "0" || f[1] == "1");
    case 'M':
      return f.size() == 2 && reach(f[0]) && reach(f[1]);
    case 'K':
      return f.size() == 2 && IsRegistryRoot(f[0]) && IsSubKey(f[1]);
    case 'X':
      return f.size() == 5 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsDigits(f[3], 10);
    case 'v':
      return f.size() == 3 && IsRegistryRoot(f[0]) && IsSubKey(f[1]);
    case 'T':
      return f.size() == 3 && IsBackupName(f[0]) && IsRegistryRoot(f[1]) && IsSubKey(f[2]);
    default:
      return false;
  }
}

bool IsFlag(const std::string& text) { return text == "0" || text == "1"; }

// Whether a record of a settle file is one this program writes.
bool IsSoundEnd(const JournalRecord& r) {
  const auto& f = r.fields;
  switch (r.kind) {
    case 'W':
      return f.size() == 9 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsFlag(f[3]) && IsDigits(f[4], 10) &&
             IsFlag(f[6]) && IsDigits(f[7], 10);
    case 'Y':
      return f.size() == 3 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsFlag(f[2]);
    case 'C':
    case 'P':
      return f.size() == 1 && IsDigits(f[0], 20);
    default:
      return false;
  }
}

Undo UndoFile(const std::string& backup, const std::string& path, bool moved) {
  if (!Exists(backup)) return Undo::Done;  // never moved, or already put back
  if (!Exists(path)) return Tried(PutBack(backup, path));
  // What the pass made there has gone already: this is the user's file, or
  // the original when a move across volumes was cut off (the backup is then
  // a partial copy). Neither is thrown away.
  Trace("Install playback: \"%s\" holds a file%s; the kept one stays in the backup\n", path.c_str(),
        moved ? " the pass did not make" : " and its move to the backup did not end");
  return Undo::Conflict;
}

// backup: the backup file of the file that was at the path before, if any.
Undo UndoNewFile(const std::vector<std::string>& f, char kind, const std::string& backup) {
  Clear(f[1]);  // the pass's own part file: nothing was there before it
  if (Exists(f[1])) return Undo::Retry;
  if (!Exists(f[0])) return Undo::Done;
  // The file before never left for the backup (or is back): it is the one there.
  if (!backup.empty() && !Exists(backup)) return Undo::Done;
  bool unknown = false;
  const bool made = IsMadeFile(f, kind, f[0], unknown);
  if (unknown) return Undo::Retry;
  if (!made) {
    Trace("Install playback: \"%s\" is not the file the pass made; it stays\n", f[0].c_str());
    return Undo::Done;
  }
  Clear(f[0]);
  return Tried(!Exists(f[0]));
}

Undo UndoFolder(const std::string& folder) {
  if (!Exists(folder) || platform::RemoveEmptyFolder(folder)) return Undo::Done;
  std::vector<platform::FolderEntry> entries;
  if (platform::ListFolder(folder, entries) && !entries.empty()) {
    Trace("Install playback: the folder \"%s\" holds what the pass did not make; it stays\n", folder.c_str());
    return Undo::Done;
  }
  return Undo::Retry;
}

Undo UndoRename(const std::string& from, const std::string& to) {
  const bool hasFrom = Exists(from), hasTo = Exists(to);
  if (hasTo && !hasFrom) return Tried(PutBack(to, from));
  if (hasFrom && !hasTo) return Undo::Done;  // never renamed, or already back
  Trace("Install playback: the rename of \"%s\" to \"%s\" cannot be undone: %s\n", from.c_str(), to.c_str(),
        hasFrom ? "both names exist" : "neither name exists");
  return Undo::Conflict;
}

// One sound record's undo (IsSound has checked its fields).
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
      if (!Exists(f[0]) && !::MakeFolderPath(f[0])) return Undo::Retry;
      if (f[1] == "1") platform::SetReadOnly(f[0], true);
      return Undo::Done;
    case 'M':
      return UndoRename(f[0], f[1]);
    case 'K':
      if (!KeyOpens(RootOf(f[0]), f[1])) return Undo::Done;
      return Tried(platform::RegistryHandle(RootOf(f[0])).DeleteTree(f[1]) == platform::kErrorSuccess);
    case 'v':
      return Tried(RestoreValueState(RootOf(f[0]), f[1], f[2], ValueState()));
    case 'X': {
      ValueState state;
      state.exists = true;
      state.type = static_cast<std::uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
      state.data = f[4];
      return Tried(RestoreValueState(RootOf(f[0]), f[1], f[2], state));
    }
    case 'T': {
      // Not yet deleted when the save is missing: the key was never touched.
      if (!Exists(folder + f[0])) return Undo::Done;
      // A save that does not read whole never will.
      SavedKeyTree tree;
      if (!ReadKeyTree(folder + f[0], tree)) {
        Trace("Install playback: the saved key tree %s is damaged; the key stays as it is\n", f[0].c_str());
        return Undo::Conflict;
      }
      return Tried(RestoreKeyTree(RootOf(f[1]), f[2], tree));
    }
    default:
      return Undo::Done;  // 'f' marks undo nothing
  }
}

// How the whole playback went: every step is tried, whatever an earlier one gave.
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
    const auto it = records.begin() + static_cast<std::ptrdiff_t>(i);
    const Undo undo = UndoOne(*it, folder, moved, backups[i]);
    if (undo == Undo::Retry) Trace("Install playback: step %c could not be undone now\n", it->kind);
    result = Worse(result, undo);
  }
  return result;
}

// The backup files lie directly in the folder: all of them go, then the folder.
void RemoveBackup(const std::string& folder) {
  ::DeleteFolderTree(folder, true);
}

// What a pass left in its folder, all but its settle file.
void ClearPass(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.name == kSettleName) continue;
    if (entry.folder) {
      ::DeleteFolderTree(folder + entry.name, true);
    } else {
      Clear(folder + entry.name);
    }
  }
}

// The folders whose entries the records' steps change, the pass's own among them.
std::set<std::string> FoldersOf(const std::vector<JournalRecord>& records, const std::string& folder) {
  std::set<std::string> folders{folder};
  auto add = [&folders](const std::string& path) {
    const std::string parent = ParentOf(path);
    if (!parent.empty()) folders.insert(parent);
  };
  for (const JournalRecord& r : records) {
    const auto& f = r.fields;
    if (r.kind == 'F') add(f[1]);
    if (r.kind == 'B' || r.kind == 'N' || r.kind == 'D' || r.kind == 'R' || r.kind == 'M') add(f[0]);
    if (r.kind == 'M') add(f[1]);
  }
  return folders;
}

bool FlushFolders(const std::set<std::string>& folders) {
  bool flushed = true;
  for (const std::string& folder : folders) {
    if (Exists(folder) && !platform::FlushFolder(folder)) flushed = false;
  }
  return flushed;
}

std::time_t Now() { return std::time(nullptr); }

// The settle file with the end records and the mark, on the disk.
bool WriteSettle(const std::string& folder, const std::vector<JournalRecord>& end, char mark) {
  InstallJournal settle;
  if (!settle.Create(folder + kSettleName)) return false;
  for (const JournalRecord& r : end) {
    if (!settle.Append(r)) return false;
  }
  return settle.Append({mark, {std::to_string(static_cast<long long>(Now()))}}) && settle.Flush() &&
         platform::FlushFolder(folder);
}

// Ends a pass on the disk: what its steps changed, then its end in the settle
// file (the point from which it counts as ended), then the journal and the
// backup go, and the settle file too where the registry is on the disk now.
// False, with the journal in place, when the end cannot be made durable.
bool EndPass(const std::string& folder, const std::vector<JournalRecord>& records,
             const std::vector<JournalRecord>& end, char mark) {
  if (!FlushFolders(FoldersOf(records, folder)) || !WriteSettle(folder, end, mark)) {
    Trace("Install: the end of the pass cannot be put on the disk\n");
    return false;
  }
  ClearPass(folder);
  if (FlushRegistry(end)) RemoveBackup(folder);
  return true;
}

enum class Left { None, Kept, Gone, Damaged };

// Acts on a settle file a pass left in folder: the registry's lost end states
// are put back. It goes once the registry matched it and is on the disk (or
// had the time to get there).
Left SettleLeft(const std::string& folder) {
  const std::string path = folder + kSettleName;
  std::vector<JournalRecord> records;
  switch (InstallJournal::Read(path, records)) {
    case JournalState::Missing:
      return Left::None;
    case JournalState::Damaged:
      return Left::Damaged;
    case JournalState::Whole:
      break;
  }
  if (records.empty() || (records.back().kind != 'C' && records.back().kind != 'P')) {
    platform::RemoveFile(path);  // cut off before its mark: the pass did not end
    return Left::None;
  }
  for (const JournalRecord& r : records) {
    if (!IsSoundEnd(r)) return Left::Damaged;
  }
  const Settle settle = SettleRegistry(records);
  if (settle == Settle::Put) Trace("Install: registry rows the disk lost are put back\n");
  const bool durable = FlushRegistry(records);
  const std::time_t age = Now() - static_cast<std::time_t>(std::strtoll(records.back().fields[0].c_str(), nullptr, 10));
  if (settle == Settle::Failed || settle == Settle::Put || (!durable && age < kSettleSeconds && age >= 0)) {
    return Left::Kept;
  }
  platform::RemoveFile(path);
  return Left::Gone;
}

// Moves the journal and the backup aside whole, with the reason beside them,
// so that nothing of them is lost and a new pass can begin. False (and all
// left in place for the next start) when the folder cannot move.
bool MoveAside(const std::string& folder, const std::string& reason) {
  std::string base = folder;
  while (!base.empty() && base.back() == '\\') base.pop_back();
  const std::string text = reason + "\r\n";
  for (int n = 1; n < 1000; ++n) {
    const std::string kept = base + "-kept-" + std::to_string(n);
    if (Exists(kept)) continue;
    const std::string last = base + "-kept-" + std::to_string(n - 1);
    if (n > 1 && SmallFileText(last + "\\" + kReasonName) == text &&
        SameFiles(base, last, {kJournalName, kReasonName, kAttemptsName})) {
      // Failed as the last pass did, with the same files: they are kept there
      // already, and a second copy would only fill the disk.
      RemoveBackup(base);
      if (!Exists(base)) {
        NoteOutcome("kept aside", last + ": " + reason + "; this pass failed the same way, with the same files");
        return true;
      }
    }
    if (!platform::MovePath(base, kept)) break;
    platform::File note = platform::File::CreateWrite(kept + "\\" + kReasonName, platform::File::Share::None);
    if (note.IsOpen()) note.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    Trace("Install: %s; the journal and the backup are kept in \"%s\"\n", reason.c_str(), kept.c_str());
    NoteOutcome("kept aside", kept + ": " + reason);
    return true;
  }
  Trace("Install: %s; the journal and the backup stay for the next start\n", reason.c_str());
  return false;
}

// Ends a playback as it went: the journal and backup go when every step was
// undone, move aside when some could not be. A playback that fails now is
// tried again at the next start, but not for ever: a step that failed at
// kMaxAttempts starts in a row will not come right by itself, and the
// journal then moves aside too. True when nothing is left.
bool EndPlayBack(Undo undo, const std::string& folder, const std::vector<JournalRecord>& records,
                 const std::vector<JournalRecord>& before) {
  if (undo == Undo::Retry) {
    const std::string counter = folder + kAttemptsName;
    std::string text;
    {
      platform::File file = platform::File::OpenRead(counter, platform::File::Share::All);
      char buffer[32];
      const std::int64_t n = file.IsOpen() ? file.Read(buffer, sizeof buffer) : 0;
      if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    }
    const unsigned attempts = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)) + 1;
    if (attempts >= kMaxAttempts) {
      MoveAside(folder, "a pass could not be played back in " + std::to_string(attempts) + " starts (see the trace)");
      return false;
    }
    platform::File file = platform::File::CreateWrite(counter, platform::File::Share::None);
    text = std::to_string(attempts);
    if (file.IsOpen()) file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    return false;
  }
  if (undo == Undo::Conflict) {
    MoveAside(folder, "some steps of a pass could not be played back (see the trace)");
    return false;
  }
  std::vector<JournalRecord> end = RegistryEndRecords(records);
  TakeLostFrom(end, before);
  // A settle file may stay (see SettleLeft); nothing is left to play back.
  return EndPass(folder, records, end, 'P');
}

// Plays the records back and ends the playback as it went.
bool PlayBackAndEnd(const std::vector<JournalRecord>& records, const std::string& folder) {
  const std::vector<JournalRecord> before = RegistryEndRecords(records);
  return EndPlayBack(PlayBack(records, folder), folder, records, before);
}

bool HasFiles(const std::string& folder, std::vector<std::pair<std::string, bool>>& postOrder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return true;  // unknown: keep it
  for (const platform::FolderEntry& entry : entries) {
    if (!entry.folder) return true;
    if (HasFiles(folder + "\\" + entry.name, postOrder)) return true;
  }
  postOrder.emplace_back(folder, platform::QueryPath(folder).readOnly);
  return false;
}

// The roots plus one folder.
std::vector<std::string> Including(std::vector<std::string> roots, const std::string& folder) {
  roots.push_back(folder);
  return roots;
}

}  // namespace

std::string InstallBackupFolder() {
  const std::string program = ProgramFolder();
  return program.empty() ? std::string() : program + "\\UpdateBackup\\";
}

std::vector<std::string> InstallTransaction::ReachableFolders() {
  std::vector<std::string> folders;
  for (const char* name : {"<TARGETDIR>", "<WINDIR>", "<WINSYSDIR>", "<PROGRAMFILES>"}) {
    const std::string folder = ExpandPlaceholders(name, std::string());
    if (!folder.empty() && folder != name) folders.push_back(folder);
  }
  return folders;
}

InstallTransaction::InstallTransaction(std::string folder, std::vector<std::string> reachable)
    : m_strFolder(std::move(folder)), m_reachable(Including(std::move(reachable), m_strFolder)) {}

InstallTransaction::~InstallTransaction() {
  if (!m_bEnded) Rollback();
}

bool InstallTransaction::Begin() {
  if (m_bBegun) return true;
  if (m_bHalted || m_bEnded || m_strFolder.empty()) return false;
  // A journal that could not be played back keeps its backup until it is.
  if (Exists(m_strFolder + kJournalName)) return false;
  // What a finished pass left of its backup is of no use now; its settle file
  // was acted on by this process's start (RecoverInterrupted), and the
  // registry as this pass finds it is what it keeps from here on.
  RemoveBackup(m_strFolder);
  ::MakeFolderPath(m_strFolder);
  // The journal's name is on the disk before any step it announces.
  std::string folder = m_strFolder;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (!m_journal.Create(m_strFolder + kJournalName) || !platform::FlushFolder(m_strFolder) ||
      (!ParentOf(folder).empty() && !platform::FlushFolder(ParentOf(folder)))) {
    Halt();
    return false;
  }
  m_bBegun = true;
  return true;
}

bool InstallTransaction::Log(char kind, std::vector<std::string> fields) {
  JournalRecord record{kind, std::move(fields)};
  // What playback would refuse to act on is never done either.
  if (!IsSound(record, m_reachable)) {
    Trace("Install journal: a %c step names a path outside the folders an install may change\n", kind);
    return false;
  }
  if (!Begin()) return false;
  if (!m_journal.Append(record)) {
    Halt();
    return false;
  }
  m_records.push_back(std::move(record));
  return true;
}

bool InstallTransaction::Durable() {
  if (m_journal.Flush()) return true;
  Halt();
  return false;
}

void InstallTransaction::Halt() {
  Trace("Install journal: a step did not reach the disk; halted\n");
  m_bHalted = true;
  m_journal.Close();
}

std::string InstallTransaction::NextBackupName() { return std::to_string(++m_nBackups); }

bool InstallTransaction::BackUpFile(const std::string& path) {
  const std::string name = NextBackupName();
  return Log('F', {name, path}) && Durable() && MoveToBackup(path, name);
}

bool InstallTransaction::MoveToBackup(const std::string& path, const std::string& name) {
  if (!platform::MovePath(path, m_strFolder + name)) return false;
  m_names.Removed(path);
  // The mark needs no flush of its own: it only tells the trace why a backup stays.
  return Log('f', {name});
}

bool InstallTransaction::MovesInto(const std::string& destination) const {
  std::string backup = m_strFolder;
  while (!backup.empty() && backup.back() == '\\') backup.pop_back();
  const std::string program = ParentOf(backup);
  return !program.empty() && IsBelow(destination, program);
}

bool InstallTransaction::AnnounceFile(const std::string& source, const std::string& destination,
                                      const FileIdentity& identity, PlannedFile& plan) {
  const std::string folder = ParentOf(destination);
  const platform::PathInfo target = m_names.Query(destination);
  const platform::PathInfo from = platform::QueryPath(source);
  if (folder.empty() || target.folder || !from.exists || from.folder) return false;
  // A name of its own: one that a pass not played back left there stays. A
  // move never replaces, so for one the folder's listing tells (under Wine a
  // missing name costs a folder scan); a copy replaces, so it asks the system.
  const bool move = MovesInto(destination);
  bool free = false;
  for (int tries = 0; tries < 100 && !free; ++tries) {
    plan.part = folder + "\\~tarvo" + NextBackupName() + ".tmp";
    free = !(move ? m_names.Query(plan.part) : platform::QueryPath(plan.part)).exists;
  }
  if (!free) return false;
  plan.source = source;
  plan.destination = destination;
  plan.backup = target.exists ? NextBackupName() : std::string();
  if (!plan.backup.empty() && !Log('F', {plan.backup, destination})) return false;
  return Log('B', {destination, plan.part, std::to_string(identity.size), Hex(identity.crc, 8)});
}

bool InstallTransaction::CarryFile(const PlannedFile& plan) {
  if (!plan.backup.empty() && !MoveToBackup(plan.destination, plan.backup)) return false;
  // Beside the target first (a move to another volume is a copy, flushed here),
  // so that the target holds the whole file or none. A move that fails leaves
  // nothing of its own there (what is there came after the listing, and is not ours).
  const bool move = MovesInto(plan.destination);
  if (!(move ? platform::MovePath(plan.source, plan.part)
             : platform::CopyFileOver(plan.source, plan.part) && platform::FlushFiles({plan.part}))) {
    if (!move) Clear(plan.part);
    return false;
  }
  if (!platform::MovePath(plan.part, plan.destination)) {
    if (!move || !platform::MovePath(plan.part, plan.source)) Clear(plan.part);
    return false;
  }
  m_names.Made(plan.destination, false);
  return true;
}

bool InstallTransaction::InstallFile(const std::string& source, const std::string& destination,
                                     const FileIdentity& identity) {
  std::vector<bool> done;
  InstallFiles({{source, destination, identity}}, done);
  return done[0];
}

void InstallTransaction::InstallFiles(const std::vector<FileToInstall>& files, std::vector<bool>& done) {
  done.assign(files.size(), false);
  if (m_bHalted) return;
  // The folders, the backups and the new files of the whole group are
  // announced first and flushed once; only then does any of them change.
  std::vector<std::string> folders;
  for (const FileToInstall& file : files) MissingFolders(ParentOf(file.destination), folders);
  for (const std::string& folder : folders) {
    if (!Log('D', {folder})) return;
    // Made before any file of the group goes in, and empty then: its names
    // need no reading.
    m_names.Made(folder, true);
  }
  std::vector<PlannedFile> plans(files.size());
  std::vector<bool> announced(files.size(), false);
  std::set<std::string> targets;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A second file for the same path waits for the first: it replaces it.
    if (!targets.insert(FoldedPath(files[i].destination)).second) break;
    announced[i] = AnnounceFile(files[i].source, files[i].destination, files[i].identity, plans[i]);
    if (m_bHalted) return;
  }
  if (!Durable()) return;
  for (const std::string& folder : folders) {
    if (!Exists(folder)) platform::MakeFolder(folder);
  }
  const std::size_t next = targets.size();
  for (std::size_t i = 0; i < next; ++i) done[i] = announced[i] && CarryFile(plans[i]);
  if (next == files.size()) return;
  std::vector<bool> rest;
  InstallFiles(std::vector<FileToInstall>(files.begin() + static_cast<std::ptrdiff_t>(next), files.end()), rest);
  std::copy(rest.begin(), rest.end(), done.begin() + static_cast<std::ptrdiff_t>(next));
}

bool InstallTransaction::DeleteFile(const std::string& path) {
  if (m_bHalted) return false;
  const platform::PathInfo info = platform::QueryPath(path);
  if (!info.exists) return platform::RemoveFile(path) == platform::RemoveResult::NotFound;
  if (info.folder) return false;
  return BackUpFile(path);
}

bool InstallTransaction::MakeFolderPath(const std::string& path) {
  if (m_bHalted || path.empty()) return false;
  std::string folder = path;
  if (folder.back() == '\\') folder.pop_back();
  if (folder.empty()) return false;
  std::vector<std::string> missing;
  MissingFolders(folder, missing);
  for (const std::string& made : missing) {
    if (!Log('D', {made})) return false;
  }
  if (!Durable()) return false;
  for (const std::string& made : missing) {
    if (!platform::MakeFolder(made)) return false;
    m_names.Made(made, true);
  }
  return true;
}

void InstallTransaction::MissingFolders(std::string folder, std::vector<std::string>& missing) const {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.empty() || Exists(folder) || std::find(missing.begin(), missing.end(), folder) != missing.end()) return;
  const std::size_t slash = platform::FindLastBackslash(folder);
  if (slash != std::string::npos) MissingFolders(folder.substr(0, slash), missing);
  missing.push_back(folder);
}

bool InstallTransaction::DeleteFolderTree(const std::string& path) {
  if (m_bHalted) return false;
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.empty()) return false;
  const platform::PathInfo info = platform::QueryPath(folder);
  // Gone already is what the release asks for.
  if (!info.exists) return true;
  std::vector<std::pair<std::string, bool>> postOrder;
  m_names.Forget();
  if (!info.folder || HasFiles(folder, postOrder)) {
    // What the user keeps there is not the release's to remove: it stays, the
    // row counts as done, and the outcome says what was kept.
    NoteOutcome("folder kept", folder + (info.folder ? " holds files the update does not know: " + KeptFiles(folder)
                                                     : " is a file, not a folder") + "; left as it is");
    return true;
  }
  for (const auto& entry : postOrder) {
    if (!Log('R', {entry.first, entry.second ? "1" : "0"})) return false;
  }
  if (!Durable()) return false;
  for (const auto& entry : postOrder) {
    if (entry.second) platform::SetReadOnly(entry.first, false);
    if (!platform::RemoveEmptyFolder(entry.first)) return false;
  }
  return true;
}

bool InstallTransaction::RenamePath(const std::string& from, const std::string& to) {
  if (m_bHalted) return false;
  // An undo moves "to" back, so it must not name something that was there.
  if (!Exists(from) || Exists(to)) return false;
  m_names.Forget();
  return Log('M', {from, to}) && Durable() && ::RenamePath(from, to);
}

bool InstallTransaction::LogMissingKeyParents(const std::string& keyText) {
  const KeyText key = SplitKeyText(keyText);
  if (platform::NamesKeyItself(key.subKey)) return true;
  for (std::size_t at = 0;; ++at) {
    at = key.subKey.find('\\', at);
    const std::string prefix = key.subKey.substr(0, at);
    if (!platform::NamesKeyItself(prefix) && !KeyOpens(key.root, prefix)) {
      return Log('K', {RootText(key.root), prefix});
    }
    if (at == std::string::npos) return true;
  }
}

bool InstallTransaction::LogValueState(const std::string& keyText, const std::string& name) {
  const KeyText key = SplitKeyText(keyText);
  ValueState state;
  if (!ReadValueState(key.root, key.subKey, name, state)) return false;
  if (!state.exists) return Log('v', {RootText(key.root), key.subKey, name});
  return Log('X', {RootText(key.root), key.subKey, name, std::to_string(state.type), state.data});
}

bool InstallTransaction::KeepValue(const std::string& keyText, const std::string& name) {
  return !m_bHalted && LogMissingKeyParents(keyText) && LogValueState(keyText, name) && Durable();
}

bool InstallTransaction::AddKey(const std::string& keyText) {
  return !m_bHalted && LogMissingKeyParents(keyText) && Durable() && AddRegistryKey(keyText);
}

bool InstallTransaction::DeleteKey(const std::string& keyText) {
  if (m_bHalted) return false;
  const KeyText key = SplitKeyText(keyText);
  if (platform::NamesKeyItself(key.subKey) || !KeyOpens(key.root, key.subKey)) return DeleteRegistryKey(keyText);
  if (!Begin()) return false;
  const std::string name = NextBackupName();
  // The save and its name are on the disk before the key goes.
  if (!SaveKeyTree(key.root, key.subKey, m_strFolder + name) || !platform::FlushFolder(m_strFolder)) {
    Halt();
    return false;
  }
  return Log('T', {name, RootText(key.root), key.subKey}) && Durable() && DeleteRegistryKey(keyText);
}

bool InstallTransaction::AddValue(const std::string& keyText, const std::string& name, const std::string& data) {
  return KeepValue(keyText, name) && AddRegistryValue(keyText, name, data);
}

bool InstallTransaction::DeleteValue(const std::string& keyText, const std::string& name) {
  return KeepValue(keyText, name) && DeleteRegistryValue(keyText, name);
}

void InstallTransaction::QueueRegistration(bool unregister, const std::string& path) {
  m_registrations.push_back({unregister, path});
}

bool InstallTransaction::Commit() {
  if (m_bEnded) return false;
  if (m_bHalted) {
    m_bEnded = true;
    return false;
  }
  if (m_bBegun) {
    // The commit point: the settle file on the disk, after all the pass did.
    const bool flushed = m_journal.Flush();
    m_journal.Close();
    if (!flushed || !EndPass(m_strFolder, m_records, RegistryEndRecords(m_records), 'C')) {
      Trace("Install: the pass cannot be put on the disk; it is played back\n");
      m_bEnded = true;
      PlayBackAndEnd(m_records, m_strFolder);
      return false;
    }
  }
  m_bEnded = true;
  for (const Registration& r : m_registrations) StartRegistration(r.unregister, r.path);
  return true;
}

void InstallTransaction::Rollback() {
  if (m_bEnded) return;
  m_bEnded = true;
  if (m_bHalted || !m_bBegun) return;  // a halted journal is left to RecoverInterrupted
  m_journal.Close();
  // A step that failed now keeps the journal for the next start.
  PlayBackAndEnd(m_records, m_strFolder);
}

bool InstallTransaction::RecoverInterrupted(const std::string& folder, const std::vector<std::string>& reachable) {
  if (folder.empty() || !platform::QueryPath(folder).exists) return true;
  switch (SettleLeft(folder)) {
    case Left::Damaged:
      MoveAside(folder, "the end record of a pass is damaged; nothing of it was acted on");
      return false;
    case Left::Kept:
      ClearPass(folder);
      return true;
    case Left::Gone:
      RemoveBackup(folder);
      return !platform::QueryPath(folder).exists;
    case Left::None:
      break;
  }
  std::vector<JournalRecord> records;
  switch (InstallJournal::Read(folder + kJournalName, records)) {
    case JournalState::Missing:
      RemoveBackup(folder);
      return !platform::QueryPath(folder).exists;
    case JournalState::Damaged:
      MoveAside(folder, "the journal of a pass that did not end is damaged; nothing of it was played back");
      return false;
    case JournalState::Whole:
      break;
  }
  std::vector<std::string> roots = reachable;
  roots.push_back(folder);
  for (const JournalRecord& r : records) {
    if (!IsSound(r, roots)) {
      MoveAside(folder, "the journal of a pass that did not end names what no install may change; nothing of it "
                        "was played back");
      return false;
    }
  }
  Trace("Install: playing back %d steps of a pass that did not end\n", static_cast<int>(records.size()));
  return PlayBackAndEnd(records, folder);
}
