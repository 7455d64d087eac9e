#include "update/install/install_transaction.h"

#include <algorithm>
#include <set>

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/install/install_paths.h"
#include "update/install/journal_grammar.h"
#include "update/install/kept_aside.h"
#include "update/install/kept_files.h"
#include "update/install/pass_end.h"
#include "update/install/pass_files.h"
#include "update/install/pass_folder.h"
#include "update/install/path_confinement.h"
#include "update/install/placeholders.h"
#include "update/install/registration.h"
#include "update/install/registry_key.h"
#include "update/install/registry_settle.h"
#include "update/install/registry_snapshot.h"

namespace {

// Whether folder holds a file anywhere below it; when not, its folders in
// post order (each with whether it is read-only) after those in postOrder.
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
  if (PathExists(m_strFolder + kJournalName)) return false;
  // What a finished pass left of its backup is of no use now; its settle file
  // was acted on by this process's start (RecoverInterrupted), and the
  // registry as this pass finds it is what it keeps from here on.
  RemoveBackup(m_strFolder);
  ::MakeFolderPath(m_strFolder);
  // The journal's name is on the disk before any step it announces.
  const std::string folder = WithoutTrailingBackslashes(m_strFolder);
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
  if (!IsSoundRecord(record, m_reachable)) {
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
  const std::string program = ParentOf(WithoutTrailingBackslashes(m_strFolder));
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
  return Log('B', {destination, plan.part, std::to_string(identity.size), HexText(identity.crc, 8)});
}

bool InstallTransaction::CarryFile(const PlannedFile& plan) {
  if (!plan.backup.empty() && !MoveToBackup(plan.destination, plan.backup)) return false;
  // Within one volume a rename puts the whole file in at once. Otherwise
  // beside the target first (a move to another volume is a copy, flushed here),
  // so that the target holds the whole file or none. A move that fails leaves
  // nothing of its own there (what is there came after the listing, and is not ours).
  const bool move = MovesInto(plan.destination);
  if (move && platform::RenameWithinVolume(plan.source, plan.destination)) {
    m_names.Made(plan.destination, false);
    return true;
  }
  if (!(move ? platform::MovePath(plan.source, plan.part)
             : platform::CopyFileOver(plan.source, plan.part) && platform::FlushFiles({plan.part}))) {
    if (!move) ClearPath(plan.part);
    return false;
  }
  if (!platform::MovePath(plan.part, plan.destination)) {
    if (!move || !platform::MovePath(plan.part, plan.source)) ClearPath(plan.part);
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
    if (!PathExists(folder)) platform::MakeFolder(folder);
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
  folder = WithoutTrailingBackslashes(std::move(folder));
  if (folder.empty() || PathExists(folder) || std::find(missing.begin(), missing.end(), folder) != missing.end()) return;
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
  // A chain of empty folders deeper than a record may name (the user's, since
  // no release installs there) is left too: removing it could not be undone.
  for (const auto& entry : postOrder) {
    if (IsReachable(entry.first, m_reachable)) continue;
    NoteOutcome("folder kept", folder + " holds folders deeper than an install may record; left as it is");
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
  if (!PathExists(from) || PathExists(to)) return false;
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
    if (!flushed || !EndPass(m_strFolder, m_records, RegistryEndRecords(m_records), kCommittedMark)) {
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
    case SettleFound::Damaged:
      MoveAside(folder, "the end record of a pass is damaged; nothing of it was acted on");
      return false;
    case SettleFound::Kept:
      ClearPass(folder);
      return true;
    case SettleFound::Gone:
      RemoveBackup(folder);
      return !platform::QueryPath(folder).exists;
    case SettleFound::None:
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
    if (!IsSoundRecord(r, roots)) {
      MoveAside(folder, "the journal of a pass that did not end names what no install may change; nothing of it "
                        "was played back");
      return false;
    }
  }
  Trace("Install: playing back %d steps of a pass that did not end\n", static_cast<int>(records.size()));
  return PlayBackAndEnd(records, folder);
}
