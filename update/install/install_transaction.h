#pragma once
// An install that is all or nothing, whatever ends it: an error, a kill or a
// power cut. Every change that the install script
// makes to files, folders and the registry goes through one transaction:
// before a step changes anything, a journal record says what it will do and
// what it replaces is kept (a file is moved into the backup folder, a key tree
// or a value is written down), so that the pass can be played back in reverse
// to the state before it:
//   - Commit: the settle file is written (from then on the update counts as
//     installed), the journal and the backup go, the queued registrations run;
//   - Rollback (a failed row, a failed download, Cancel): the journal is
//     played back in reverse, then journal and backup go;
//   - a journal left by a process that was killed is played back by
//     RecoverInterrupted at the next start, before anything else.
// Registration (regsvr32) cannot be undone, so it waits for Commit.
//
// The durable order, against a power cut (what was not flushed may be lost,
// or read as zeros at its new size):
//   - the journal's records reach the disk before the steps they announce,
//     flushed in groups (a group of COPY rows: the records of all, one flush);
//   - the journal's name and its folder are flushed before the first step;
//   - the files an archive brought are flushed as one group before the first
//     of them is renamed into place; a file copied beside its target (another
//     volume) is flushed before its rename; a key tree's save is flushed, and
//     its folder, before the key goes;
//   - a folder is flushed after its entries change, wherever the system needs
//     it (FlushFolder): every folder the pass changed before its end;
//   - the end of a pass (Commit, or a playback) writes the settle file: the
//     registry rows' and the version's end state (registry_settle.h), flushed
//     with its folder. That is the commit point. Only then do the journal and
//     the backup go;
//   - the settle file stays until a start finds the registry matching it and
//     on the disk (RegFlushKey on Windows, the store's own flush natively; under
//     Wine, whose flush does nothing, once it had the time to get there); a
//     row the disk lost is put back first.
//
// A record names only paths inside the folders given (path_confinement.h),
// and backup files by plain names: checked before a record is written and
// again when a journal is read. A journal that is damaged, or names anything
// else, is played back not at all but kept aside (kept_aside.h). Playback
// takes away only what the pass made (playback.h); where the user's things are
// in the way, that step is left undone and reported, the rest is played back,
// and the journal and backup are kept aside too.
//
// Its parts: the records (journal_grammar.h), the paths they may name
// (path_confinement.h), the undo steps (playback.h), the end of a pass and the
// settle file (pass_end.h), and the kept-aside policy (kept_aside.h).
#include <string>
#include <vector>

#include "update/install/file_identity.h"
#include "update/install/folder_names.h"
#include "update/install/install_journal.h"

class InstallTransaction {
 public:
  // The backup and the journal live in folder (a path ending in a backslash),
  // which the transaction makes on its first change. A record may name only
  // paths inside reachable (and inside folder).
  explicit InstallTransaction(std::string folder, std::vector<std::string> reachable = ReachableFolders());
  // A transaction neither committed nor rolled back is rolled back.
  ~InstallTransaction();
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  // The script's operations, with the results of the plain ones
  // (up_operation.cpp), each kept so that it can be played back.
  // A COPY row: puts the file at source, which an archive of the pass brought
  // with that identity, at destination. The row removes its source next, so
  // below the program's folder (the one that holds the backup folder) the file
  // is moved, not copied: on one volume nothing is read or written. Elsewhere
  // (the system's folders) it is copied, so that it takes the permissions of
  // the folder it lands in rather than those of the update folder.
  bool InstallFile(const std::string& source, const std::string& destination, const FileIdentity& identity);
  // Whether a file that InstallFile puts at destination is moved there, so
  // that its source is gone once it is installed.
  bool MovesInto(const std::string& destination) const;
  // Several COPY rows at once: the records of all of them are flushed once,
  // before the first changes anything. done tells each file's result.
  struct FileToInstall {
    std::string source, destination;
    FileIdentity identity;
  };
  void InstallFiles(const std::vector<FileToInstall>& files, std::vector<bool>& done);
  bool DeleteFile(const std::string& path);
  bool MakeFolderPath(const std::string& path);
  // Removes the folder's tree when it holds no file. A missing folder is done;
  // one that holds files (the user's), or a file of its name, stays as it is,
  // done too, and the outcome report names what was kept.
  bool DeleteFolderTree(const std::string& path);
  bool RenamePath(const std::string& from, const std::string& to);
  bool AddKey(const std::string& keyText);
  bool DeleteKey(const std::string& keyText);
  bool AddValue(const std::string& keyText, const std::string& name, const std::string& data);
  bool DeleteValue(const std::string& keyText, const std::string& name);
  // Keeps the value (and its key) as it is now, so that a write that the
  // caller makes after this is played back too.
  bool KeepValue(const std::string& keyText, const std::string& name);
  // The tool is started at Commit, in the order queued.
  void QueueRegistration(bool unregister, const std::string& path);

  // True when the pass now counts as installed. False when the transaction
  // is halted or its journal cannot be removed; it is then rolled back.
  bool Commit();
  void Rollback();

  // A journal step did not reach the disk: as for a process that died there,
  // nothing more is done, and only RecoverInterrupted plays the journal back.
  bool Halted() const { return m_bHalted; }

  // Plays back a journal left in folder by a pass that did not end, and
  // removes the backup, or settles the end a pass left. True when nothing is
  // left to play back (a settle file may stay); false when
  // a step must be tried again (the journal stays for the next start) or the
  // journal or a step could not be played back (both are moved aside).
  static bool RecoverInterrupted(const std::string& folder,
                                 const std::vector<std::string>& reachable = ReachableFolders());

  // The folders a record may name by default: the running program's and those
  // of the placeholders.
  static std::vector<std::string> ReachableFolders();

 private:
  struct Registration {
    bool unregister;
    std::string path;
  };

  // Makes the folder and the journal on the first change.
  bool Begin();
  // Writes the record ahead of its step, not yet flushed; false (and halted)
  // when it cannot.
  bool Log(char kind, std::vector<std::string> fields);
  // Puts the records written so far on the disk: every step waits for this.
  bool Durable();
  void Halt();
  // A file moved into the backup; false, with the file in place, when it cannot be.
  bool BackUpFile(const std::string& path);
  bool MoveToBackup(const std::string& path, const std::string& name);
  std::string NextBackupName();
  // One file of InstallFiles: what is at destination goes to backup file
  // backup (none when nothing is there), then source is put there through part.
  struct PlannedFile {
    std::string source, destination, part, backup;
  };
  // Logs the file's steps (not flushed); false when it cannot be installed.
  bool AnnounceFile(const std::string& source, const std::string& destination, const FileIdentity& identity,
                    PlannedFile& plan);
  // Carries the steps out once their records are on the disk; false, with
  // nothing at destination, when it cannot.
  bool CarryFile(const PlannedFile& plan);
  // The folders above and at folder that are missing, the topmost first, after
  // those already in missing.
  void MissingFolders(std::string folder, std::vector<std::string>& missing) const;
  bool LogMissingKeyParents(const std::string& keyText);
  bool LogValueState(const std::string& keyText, const std::string& name);

  const std::string m_strFolder;
  const std::vector<std::string> m_reachable;  // the folders records may name, this one's among them
  InstallJournal m_journal;
  FolderNames m_names;  // the targets' folders, each read once (see folder_names.h)
  std::vector<JournalRecord> m_records;
  std::vector<Registration> m_registrations;
  unsigned m_nBackups = 0;
  bool m_bBegun = false;
  bool m_bHalted = false;
  bool m_bEnded = false;
};

// "<program folder>\UpdateBackup\": beside the update folder; empty when the
// program's own path cannot be had.
std::string InstallBackupFolder();
