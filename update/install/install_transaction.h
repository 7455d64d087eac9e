#pragma once
// An install that is all or nothing. Every change that the install script
// makes to files, folders and the registry goes through one transaction:
// before a step changes anything, a journal record says what it will do and
// what it replaces is kept (a file is moved into the backup folder, a key tree
// or a value is written down), so that the pass can be played back in reverse
// to the state before it:
//   - Commit: the journal goes (from then on the update counts as installed),
//     the queued registrations run, the backup goes;
//   - Rollback (a failed row, a failed download, Cancel): the journal is
//     played back in reverse, then journal and backup go;
//   - a journal left by a process that was killed is played back by
//     RecoverInterrupted at the next start, before anything else.
// Registration (regsvr32) cannot be undone, so it waits for Commit.
#include <string>
#include <vector>

#include "update/install/install_journal.h"

class InstallTransaction {
 public:
  // The backup and the journal live in folder (a path ending in a backslash),
  // which the transaction makes on its first change.
  explicit InstallTransaction(std::string folder);
  // A transaction neither committed nor rolled back is rolled back.
  ~InstallTransaction();
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  // The script's operations, with the results of the plain ones
  // (up_operation.cpp), each kept so that it can be played back.
  bool CopyFile(const std::string& source, const std::string& destination);
  bool DeleteFile(const std::string& path);
  bool MakeFolderPath(const std::string& path);
  // Removes the folder's tree when it holds no file; else false, nothing removed.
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
  // removes the backup. True when nothing is left over afterwards.
  static bool RecoverInterrupted(const std::string& folder);

 private:
  struct Registration {
    bool unregister;
    std::string path;
  };

  // Makes the folder and the journal on the first change.
  bool Begin();
  // Writes the record ahead of its step; false (and halted) when it cannot.
  bool Log(char kind, std::vector<std::string> fields);
  void Halt();
  // A file moved into the backup; false, with the file in place, when it cannot be.
  bool BackUpFile(const std::string& path);
  std::string NextBackupName();
  bool LogMissingKeyParents(const std::string& keyText);
  bool LogValueState(const std::string& keyText, const std::string& name);

  const std::string m_strFolder;
  InstallJournal m_journal;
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
