#include "update/install/install_transaction.h"

#include <cstdlib>
#include <set>

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/install/install_runner.h"
#include "update/install/registry_key.h"
#include "update/install/registry_snapshot.h"

// The journal's records, each written before its step:
//   F n path      the file at path is about to move to backup file n
//   f n           it has moved
//   N path        a new file is about to be made at path (nothing was there)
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

namespace {

const char kJournalName[] = "journal";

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

bool UndoFile(const std::string& backup, const std::string& path, bool moved) {
  if (!Exists(backup)) return true;  // never moved, or already put back
  if (moved || !Exists(path)) {
    Clear(path);
    return platform::MovePath(backup, path);
  }
  // Cut off while moving across volumes: the file is still in place.
  return platform::RemoveFile(backup) != platform::RemoveResult::Failed;
}

bool UndoValue(const JournalRecord& r) {
  platform::RegistryHandle key;
  const platform::RegistryHandle root(RootOf(r.fields[0]));
  if (r.kind == 'v') {
    if (root.Open(r.fields[1], key) != platform::kErrorSuccess) return true;
    std::int32_t status = key.DeleteValue(r.fields[2]);
    return status == platform::kErrorSuccess || status == platform::kErrorFileNotFound;
  }
  const std::uint32_t type = static_cast<std::uint32_t>(std::strtoul(r.fields[3].c_str(), nullptr, 10));
  return root.Create(r.fields[1], key) == platform::kErrorSuccess &&
         key.SetValue(r.fields[2], type, r.fields[4]) == platform::kErrorSuccess;
}

bool UndoOne(const JournalRecord& r, const std::string& folder, const std::set<std::string>& moved) {
  const auto& f = r.fields;
  switch (r.kind) {
    case 'F':
      return f.size() == 2 ? UndoFile(folder + f[0], f[1], moved.count(f[0]) != 0) : false;
    case 'N':
      if (f.size() != 1) return false;
      Clear(f[0]);
      return !Exists(f[0]);
    case 'D':
      if (f.size() != 1) return false;
      if (Exists(f[0])) platform::RemoveEmptyFolder(f[0]);
      return !Exists(f[0]);
    case 'R':
      if (f.size() != 2) return false;
      if (!Exists(f[0]) && !platform::MakeFolder(f[0])) return false;
      if (f[1] == "1") platform::SetReadOnly(f[0], true);
      return true;
    case 'M':
      if (f.size() != 2) return false;
      if (Exists(f[1]) && !Exists(f[0])) return platform::MovePath(f[1], f[0]);
      return true;
    case 'K': {
      if (f.size() != 2) return false;
      if (!KeyOpens(RootOf(f[0]), f[1])) return true;
      return platform::RegistryHandle(RootOf(f[0])).DeleteTree(f[1]) == platform::kErrorSuccess;
    }
    case 'V':
      return f.size() == 5 && UndoValue(r);
    case 'v':
      return f.size() == 3 && UndoValue(r);
    case 'X': {
      if (f.size() != 5) return false;
      ValueState state;
      state.exists = true;
      state.type = static_cast<std::uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
      state.data = f[4];
      return RestoreValueState(RootOf(f[0]), f[1], f[2], state);
    }
    case 'T':
      if (f.size() != 3) return false;
      // Not yet deleted when the save is missing: the key was never touched.
      if (!Exists(folder + f[0])) return true;
      return RestoreKeyTree(RootOf(f[1]), f[2], folder + f[0]);
    default:
      return true;  // 'f' marks, and anything unknown, undo nothing
  }
}

// True when every step was undone.
bool PlayBack(const std::vector<JournalRecord>& records, const std::string& folder) {
  std::set<std::string> moved;
  for (const JournalRecord& r : records) {
    if (r.kind == 'f' && r.fields.size() == 1) moved.insert(r.fields[0]);
  }
  bool undone = true;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (!UndoOne(*it, folder, moved)) {
      Trace("Install playback: step %c could not be undone\n", it->kind);
      undone = false;
    }
  }
  return undone;
}

// The backup files lie directly in the folder: all of them go, then the folder.
void RemoveBackup(const std::string& folder) {
  ::DeleteFolderTree(folder, true);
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

}  // namespace

std::string InstallBackupFolder() {
  const std::string program = ProgramFolder();
  return program.empty() ? std::string() : program + "\\UpdateBackup\\";
}

InstallTransaction::InstallTransaction(std::string folder) : m_strFolder(std::move(folder)) {}

InstallTransaction::~InstallTransaction() {
  if (!m_bEnded) Rollback();
}

bool InstallTransaction::Begin() {
  if (m_bBegun) return true;
  if (m_bHalted || m_bEnded || m_strFolder.empty()) return false;
  // A journal that could not be played back keeps its backup until it is.
  if (Exists(m_strFolder + kJournalName)) return false;
  // What a finished pass left of its backup is of no use now.
  RemoveBackup(m_strFolder);
  ::MakeFolderPath(m_strFolder);
  if (!m_journal.Create(m_strFolder + kJournalName)) {
    Halt();
    return false;
  }
  m_bBegun = true;
  return true;
}

bool InstallTransaction::Log(char kind, std::vector<std::string> fields) {
  if (!Begin()) return false;
  JournalRecord record{kind, std::move(fields)};
  if (!m_journal.Append(record)) {
    Halt();
    return false;
  }
  m_records.push_back(std::move(record));
  return true;
}

void InstallTransaction::Halt() {
  Trace("Install journal: a step did not reach the disk; halted\n");
  m_bHalted = true;
  m_journal.Close();
}

std::string InstallTransaction::NextBackupName() { return std::to_string(++m_nBackups); }

bool InstallTransaction::BackUpFile(const std::string& path) {
  const std::string name = NextBackupName();
  if (!Log('F', {name, path})) return false;
  if (!platform::MovePath(path, m_strFolder + name)) return false;
  return Log('f', {name});
}

bool InstallTransaction::CopyFile(const std::string& source, const std::string& destination) {
  if (m_bHalted) return false;
  const std::size_t slash = platform::FindLastBackslash(destination);
  MakeFolderPath(slash == std::string::npos ? std::string() : destination.substr(0, slash));
  const platform::PathInfo target = platform::QueryPath(destination);
  if (target.folder || !Exists(source)) return false;
  if (target.exists ? !BackUpFile(destination) : !Log('N', {destination})) return false;
  return platform::CopyFileOver(source, destination);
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
  if (Exists(folder)) return true;
  const std::size_t slash = platform::FindLastBackslash(folder);
  if (slash != std::string::npos) MakeFolderPath(folder.substr(0, slash));
  return Log('D', {folder}) && platform::MakeFolder(folder);
}

bool InstallTransaction::DeleteFolderTree(const std::string& path) {
  if (m_bHalted) return false;
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  std::vector<std::pair<std::string, bool>> postOrder;
  if (!platform::QueryPath(folder).folder || HasFiles(folder, postOrder)) return false;
  for (const auto& entry : postOrder) {
    if (!Log('R', {entry.first, entry.second ? "1" : "0"})) return false;
    if (entry.second) platform::SetReadOnly(entry.first, false);
    if (!platform::RemoveEmptyFolder(entry.first)) return false;
  }
  return true;
}

bool InstallTransaction::RenamePath(const std::string& from, const std::string& to) {
  if (m_bHalted) return false;
  // An undo moves "to" back, so it must not name something that was there.
  if (!Exists(from) || Exists(to)) return false;
  return Log('M', {from, to}) && ::RenamePath(from, to);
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
  return !m_bHalted && LogMissingKeyParents(keyText) && LogValueState(keyText, name);
}

bool InstallTransaction::AddKey(const std::string& keyText) {
  return !m_bHalted && LogMissingKeyParents(keyText) && AddRegistryKey(keyText);
}

bool InstallTransaction::DeleteKey(const std::string& keyText) {
  if (m_bHalted) return false;
  const KeyText key = SplitKeyText(keyText);
  if (platform::NamesKeyItself(key.subKey) || !KeyOpens(key.root, key.subKey)) return DeleteRegistryKey(keyText);
  if (!Begin()) return false;
  const std::string name = NextBackupName();
  if (!SaveKeyTree(key.root, key.subKey, m_strFolder + name)) {
    Halt();
    return false;
  }
  return Log('T', {name, RootText(key.root), key.subKey}) && DeleteRegistryKey(keyText);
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
    m_journal.Close();
    // The commit point: without its journal the pass counts as installed.
    if (platform::RemoveFile(m_strFolder + kJournalName) == platform::RemoveResult::Failed) {
      Trace("Install: the journal cannot be removed; the pass is played back\n");
      Rollback();
      return false;
    }
  }
  m_bEnded = true;
  for (const Registration& r : m_registrations) StartRegistration(r.unregister, r.path);
  if (m_bBegun) RemoveBackup(m_strFolder);
  return true;
}

void InstallTransaction::Rollback() {
  if (m_bEnded) return;
  m_bEnded = true;
  if (m_bHalted || !m_bBegun) return;  // a halted journal is left to RecoverInterrupted
  m_journal.Close();
  // A step that could not be undone keeps the journal for the next start.
  if (!PlayBack(m_records, m_strFolder)) return;
  if (platform::RemoveFile(m_strFolder + kJournalName) != platform::RemoveResult::Failed) RemoveBackup(m_strFolder);
}

bool InstallTransaction::RecoverInterrupted(const std::string& folder) {
  if (folder.empty() || !platform::QueryPath(folder).exists) return true;
  std::vector<JournalRecord> records;
  if (InstallJournal::Read(folder + kJournalName, records)) {
    Trace("Install: playing back %d steps of a pass that did not end\n", static_cast<int>(records.size()));
    if (!PlayBack(records, folder)) return false;
    if (platform::RemoveFile(folder + kJournalName) == platform::RemoveResult::Failed) return false;
  }
  RemoveBackup(folder);
  return !platform::QueryPath(folder).exists;
}
