#include "update/install/pass_end.h"

#include <cstdlib>
#include <ctime>
#include <set>

#include "platform/fs.h"
#include "update/common/trace.h"
#include "update/install/install_paths.h"
#include "update/install/journal_grammar.h"
#include "update/install/kept_aside.h"
#include "update/install/pass_folder.h"
#include "update/install/playback.h"
#include "update/install/registry_settle.h"

namespace {

// Longer than the systems keep a registry change from the disk: Wine's server
// writes its files every 30 s without a flush, and dirty pages may wait 10 min.
constexpr std::time_t kSettleSeconds = 15 * 60;

std::time_t Now() { return std::time(nullptr); }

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
    if (PathExists(folder) && !platform::FlushFolder(folder)) flushed = false;
  }
  return flushed;
}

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

bool IsEndMark(char kind) { return kind == kCommittedMark || kind == kPlayedBackMark; }

}  // namespace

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

bool PlayBackAndEnd(const std::vector<JournalRecord>& records, const std::string& folder) {
  const std::vector<JournalRecord> before = RegistryEndRecords(records);
  switch (PlayBack(records, folder)) {
    case Undo::Retry:
      CountFailedPlayback(folder);
      return false;
    case Undo::Conflict:
      MoveAside(folder, "some steps of a pass could not be played back (see the trace)");
      return false;
    case Undo::Done:
      break;
  }
  std::vector<JournalRecord> end = RegistryEndRecords(records);
  TakeLostFrom(end, before);
  return EndPass(folder, records, end, kPlayedBackMark);
}

SettleFound SettleLeft(const std::string& folder) {
  const std::string path = folder + kSettleName;
  std::vector<JournalRecord> records;
  switch (InstallJournal::Read(path, records)) {
    case JournalState::Missing:
      return SettleFound::None;
    case JournalState::Damaged:
      return SettleFound::Damaged;
    case JournalState::Whole:
      break;
  }
  if (records.empty() || !IsEndMark(records.back().kind)) {
    platform::RemoveFile(path);  // cut off before its mark: the pass did not end
    return SettleFound::None;
  }
  for (const JournalRecord& r : records) {
    if (!IsSoundEndRecord(r)) return SettleFound::Damaged;
  }
  const Settle settle = SettleRegistry(records);
  if (settle == Settle::Put) Trace("Install: registry rows the disk lost are put back\n");
  const bool durable = FlushRegistry(records);
  const std::time_t age = Now() - static_cast<std::time_t>(std::strtoll(records.back().fields[0].c_str(), nullptr, 10));
  if (settle == Settle::Failed || settle == Settle::Put || (!durable && age < kSettleSeconds && age >= 0)) {
    return SettleFound::Kept;
  }
  platform::RemoveFile(path);
  return SettleFound::Gone;
}
