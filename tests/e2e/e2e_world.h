#pragma once
// The world of the updater's end-to-end tests under Wine: a real Update.exe in
// an install folder of its own, the Tarvo stand-in beside it, the update
// server on loopback (tests/tools/http_server.py, started by the CTest
// fixture), a listener for the connectivity probe, the real registry, and a
// driver that finds the program's windows and presses their buttons.
#include "win32/windows_support.h"

#include "support/process_windows.h"
// After windows.h (lean), which leaves the socket declarations out.
#include <winsock2.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

namespace e2e {

// A Linux path as a program under Wine sees it (drive Z:).
std::string WinePath(const std::string& unixPath);

// The folder the update server serves, and its request log.
std::string ServerFile(const std::string& relative);
void PutOnServer(const std::string& relative, const std::string& bytes);
// The request lines ("GET /x HTTP/1.1") the server has logged so far.
std::vector<std::string> ServerRequests();
// "http://<server>/<relative>".
std::string ServerUrl(const std::string& relative);

// A ZIP archive made by Info-ZIP zip from the files (name, bytes), names with '/'.
// Bytes that do not compress (xorshift from seed), so that unpacking them takes a moment.
std::string Noise(std::size_t size, std::uint32_t seed);

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& files);

// The TCP listener on port 80 of the probe host: accepts and closes, counting.
class ProbeListener {
 public:
  ProbeListener() = default;
  ~ProbeListener() { Stop(); }
  bool Start();
  void Stop();
  int Accepted() const { return accepted_.load(); }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::thread thread_;
  std::atomic<int> accepted_{0};
};

// An install folder: Update.exe (a copy of the given build), Tarvo.exe, the
// client's data file, and the install key of the registry set afresh.
class InstallFolder {
 public:
  explicit InstallFolder(const std::string& updateExe);
  const std::string& Path() const { return scratch_.Path(); }
  std::string Join(const std::string& relative) const { return scratch_.Join(relative); }
  std::string UpdateExe() const { return Join("Update.exe"); }
  // config\tarvo.dat with the four-character version in bytes 1 to 4, scrambled.
  void WriteDataFile(const std::string& version);
  // What the stand-in wrote, one line per start ("started tarvo").
  std::vector<std::string> ClientStarts() const;
  // Waits (bounded) until the client has been started at least once.
  bool WaitForClient(int seconds) const;

 private:
  tarvo_test::ScratchFolder scratch_;
};

// The client's data file: the four-character version in bytes 1 to 4,
// scrambled, then the rest.
std::string DataFile(const std::string& version, const std::string& rest);

// A state of the machine to compare: "dir x", "file x" (size and digest),
// "key x", "value x:name" (type and data).
using State = std::map<std::string, std::string>;
// A file as its size and a 64-bit FNV-1a digest.
std::string Digest(const std::string& path);
// Every folder and file below folder, leaving out at its top the programs
// themselves, the client's record of its starts and the update folder.
void AddFiles(const std::string& folder, const std::string& relative, State& state);
// The key below HKCU-like root with every key and value below it.
void AddValues(HKEY root, const std::string& path, State& state);
// A text value under HKCU, making the key.
void SetValue(const std::string& path, const std::string& name, const std::string& text);

class InstallFolder;
// Every file of the install folder (as AddFiles) and every key and value of
// the install key and of the script's key, the install folder's own path in
// values written as <install>, so that two install folders compare.
State InstallState(const InstallFolder& install, const std::string& scriptKey);
// Whether the install folder's UpdateBackup holds what a pass left to play
// back or to remove (a journal, backups); a finished pass's settle file, which
// stays for a while under Wine, is not that.
bool PassLeftOver(const std::string& installFolder);
bool PassLeftOver(const InstallFolder& install);
// Lines in the install folder's journal; 0 while there is none.
std::size_t JournalLines(const InstallFolder& install);

// HKCU\Software\Tarvo\Install.
void ClearInstallKey();
void SetInstalled(const std::string& valueName, const std::string& text);
// The text value, or "<missing>".
std::string Installed(const std::string& valueName);

// A started program; killed when the object goes and it still runs.
class Process : public tarvo_test::ChildProcess {
 public:
  using ChildProcess::ChildProcess;
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit(int seconds);
};

bool PollUntil(const std::function<bool()>& condition, int seconds);

// Whether a window is the update dialog (it has the update button).
bool IsUpdateDialog(HWND window);

// A visible dialog-class window (a dialog or a message box) of the process
// that accept takes, waited for; null after the limit, or once the process
// has ended without one.
HWND WaitForDialogOf(const Process& process, const std::function<bool(HWND)>& accept, int seconds);
// The text of a control, or of the window itself for id 0.
std::string TextOf(HWND window, int id = 0);
// Every static text of a window, one after the other.
std::string StaticTexts(HWND window);
// Clicks the button as a user would (BM_CLICK).
bool ClickButton(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
// The bar's position (PBM_GETPOS).
int ProgressPos(HWND dialog, int id);

// The whole screen as a PNG under the artefact folder (ImageMagick's import).
bool Screenshot(const std::string& name);

// Every text that the dialog's message control is given, in order: a hook
// on the dialog's thread, whose library (text_recorder.cpp) runs inside the
// updater and writes each text to a file that the updater finds in its
// environment (E2E_TEXT_LOG, set here for the programs this test starts).
class TextRecorder {
 public:
  // What the user does while the dialog is given a text, the thread that gave
  // it waiting: nothing, press Cancel, or hold the dialog and the job there
  // until the process ends (Held tells when).
  enum class AtText { Nothing, Cancel, Hold };
  // at: the text's number, counted from 1 after Attach.
  explicit TextRecorder(AtText action = AtText::Nothing, int at = 0);
  ~TextRecorder();
  // Hooks the thread of the dialog window.
  bool Attach(HWND dialog);
  std::vector<std::string> Texts() const;
  // Before the updater starts: holds the thread that first moves (MoveFileA,
  // MoveFileExA) or creates (CreateFileA) a file whose path holds text, before
  // that call, until the process ends.
  enum class FileStep { Move, Create };
  void HoldAt(FileStep step, const std::string& text);
  // With AtText::Hold or HoldAt: true once the updater is held there.
  bool Held() const;

 private:
  HHOOK Hook(int kind, const char* name, const char* decorated, HWND dialog);

  std::string log_;
  AtText action_;
  HMODULE library_ = nullptr;
  HHOOK hook_ = nullptr;
  HHOOK actionHook_ = nullptr;
};

// Holds every thread of the process but the one given (0: all of them) until
// the object goes, so that a state stays on the screen for a picture.
class Freeze {
 public:
  Freeze(DWORD processId, DWORD exceptThread);
  ~Freeze();

 private:
  std::vector<HANDLE> threads_;
};

// Waits for the update dialog of the process, hooks the recorder (when given)
// to it and presses the update button; the dialog, or null when any of it failed.
HWND StartUpdate(Process& update, TextRecorder* recorder = nullptr);

}  // namespace e2e
