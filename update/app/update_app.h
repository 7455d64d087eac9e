#pragma once
// The updater's application object: one pass from start to exit, run from
// InitInstance; the program's entry constructs it once and ends with the code
// of ExitInstance.
#include <functional>
#include <string>

#include "platform/folder_lock.h"
#include "platform/named_mutex.h"

class UpdateDialog;
class UpdateInfo;

class UpdateApp {
 public:
  UpdateApp() = default;
  UpdateApp(const UpdateApp&) = delete;
  UpdateApp& operator=(const UpdateApp&) = delete;

  // The whole pass: guard, probe, request, decision, dialog, restart of the
  // client. Always false: the program runs no message loop of its own. An
  // early end goes through EndProcess instead of returning normally.
  int InitInstance();
  // Gives a background instance's count back; the program's exit code.
  int ExitInstance();

  // Tries the probe's target (probe_target.h) until it answers: without limit in the
  // background, 4 times in the foreground, then tells the user and ends the
  // process. True when connected.
  bool ProbeConnection();
  // Fetches the document into m_strInfoText (its transfer waits with a
  // time-out); nonzero when text came.
  int FetchUpdateInfo();
  // Starts the client through the shell; whether it started is not looked at.
  void RelaunchClient(const std::string& path, const std::string& parameters);

  std::string m_strCmdLine;   // the command line after the program's name
  bool m_bBackground = false;  // "/background" is on the command line
  std::string m_strInfoText;  // the update information document as received

  // The pass's waits between retries and its early end. Left empty, the
  // program sleeps and ends the process for real; tests set both, so that a
  // pass with eleven 7-second retries runs in no time and an early end
  // returns to the test.
  std::function<void(unsigned)> m_fnWait;
  std::function<void(int)> m_fnEndProcess;

 private:
  platform::NamedMutex m_updaterLock;
  platform::FolderLock m_folderLock;

  // Both locks: the named one of the program's path, which earlier builds
  // take too, and the install folder's own, which every path to the folder
  // meets. Empty when both are held; else what to tell the user: another
  // updater holds one, or something not a lock file stands at the folder
  // lock's name (noted in the outcome report, and left as it is).
  std::string TakeUpdaterLocks();
  // Both locks, the report, the recovery of a killed pass and the background
  // count; false when the process was ended instead.
  bool BeginPass();
  // The document, with the background's retries; false when the process was
  // ended instead.
  bool FetchWithRetries();
  // The decision and, for an update, the dialog; false as RunDialog.
  bool OfferUpdate(UpdateInfo& info, UpdateDialog& dialog, bool& cancelled, std::string& result);
  // The offer and the steps it starts; false when the process was ended
  // under a job that could not stop (the pass is then over).
  bool RunDialog(UpdateDialog& dialog, bool& cancelled, std::string& result);
  void ReleaseUpdaterLocks();

  // The outcome report (update/common/pass_outcome.h), when string 107 names its file.
  std::string m_strOutcomePath;
  void StartOutcomeReport();
  void WriteOutcome(const std::string& result);

  void Wait(unsigned milliseconds);
  void EndProcess(int exitCode);
  // The same end without its outcome line.
  void EndNow(int exitCode);
  // A message box with an OK button and the program's title.
  void TellUser(const std::string& text);
};

// String resources of the updater.
constexpr unsigned kClientPathString = 103;  // "<TARGETDIR>\Tarvo.exe"
constexpr unsigned kProbeHostString = 105;

// Waits and counts of the start-up retries.
constexpr unsigned kBackgroundRetryMs = 7000;
constexpr unsigned kForegroundProbeRetryMs = 1000;
constexpr int kForegroundProbeAttempts = 4;
constexpr int kBackgroundFetchCalls = 11;
// The install folder's lock file (see platform/folder_lock.h); there only while
// an updater runs.
constexpr char kFolderLockName[] = "Update.lock";
