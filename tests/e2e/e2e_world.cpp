#include "e2e/e2e_world.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "e2e/update_dialog_view.h"
#include "support/process_windows.h"
#include "update/install/install_settings.h"

namespace e2e {
namespace {

const char kInstallKey[] = "Software\\Tarvo\\Install";

std::string ServerDir() { return WinePath(E2E_SERVER_DIR); }

// Runs a shell command line on the Linux side (Wine starts Unix programs too,
// but reports no exit code for them): done once `marker` exists.
bool RunUnix(const std::string& command, const std::string& marker, int seconds) {
  // A marker left by an earlier run would count as success at once, so it goes first.
  std::remove(marker.c_str());
  // The command sits inside double quotes, so it must not contain any itself; callers quote their
  // paths with single ones.
  std::string line = "Z:\\bin\\sh -c \"" + command + "\"";
  // CreateProcessA takes a mutable command line, hence the copy with its own terminator.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Closing the handles does not end the process; the marker is the only thing waited for. A
  // command that fails before creating it therefore shows up as a timeout.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return PollUntil([&] { return tarvo_test::Exists(marker); }, seconds);
}

// Inverse of WinePath: "Z:\tmp\a" becomes "/tmp/a". The path must start with the two characters of
// the drive.
std::string UnixPathOf(const std::string& winePath) {
  std::string path = winePath.substr(2);  // drop "Z:"
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::string WinePath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ServerFile(const std::string& relative) { return ServerDir() + "\\root\\" + relative; }

void PutOnServer(const std::string& relative, const std::string& bytes) {
  tarvo_test::WriteFile(ServerFile(relative), bytes);
}

// Keeps only the log lines that start with "REQUEST " and cuts off those 8 characters, so "REQUEST
// abc" is returned as "abc". A log that can't be read gives an empty list, the same as no
// requests.
std::vector<std::string> ServerRequests() {
  std::vector<std::string> lines;
  auto log = tarvo_test::ReadFile(ServerDir() + "\\requests.log");
  if (!log) return lines;
  std::istringstream in(*log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("REQUEST ", 0) == 0) lines.push_back(line.substr(8));
  }
  return lines;
}

std::string ServerUrl(const std::string& relative) { return std::string("http://") + E2E_SERVER_HOST + "/" + relative; }

// Writes the files into a stage folder of its own, has the Unix zip tool pack them and returns the
// archive's bytes. An empty string means failure.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string stage = ServerDir() + "\\stage\\" + tarvo_test::UniqueName("zip");
  for (const auto& file : files) {
    std::string name = file.first;
    for (char& c : name)
      if (c == '/') c = '\\';
    tarvo_test::WriteFile(stage + "\\files\\" + name, file.second);
  }
  std::string unixStage = UnixPathOf(stage);
  std::string marker = stage + "\\done";
  // The archive is written beside "files", not in it, so zip does not pack its own output. The &&
  // chain creates the marker only after zip has succeeded.
  if (!RunUnix("cd '" + unixStage + "/files' && zip -q -X -r ../archive.zip . && touch ../done", marker, 30))
    return std::string();
  auto bytes = tarvo_test::ReadFile(stage + "\\archive.zip");
  tarvo_test::RemoveTree(stage);
  return bytes ? *bytes : std::string();
}

// Listens on port 80 of the probe address and counts who connects; each connection is closed at
// once without reading or answering. On failure socket_ is INVALID_SOCKET again, so a later Stop
// has nothing to close.
bool ProbeListener::Start() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(80);
  address.sin_addr.s_addr = inet_addr(E2E_PROBE_HOST);
  BOOL reuse = TRUE;
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    return false;
  }
  // The thread works on its own copy because Stop overwrites socket_ while the thread may still be
  // in accept.
  SOCKET listening = socket_;
  thread_ = std::thread([this, listening] {
    for (;;) {
      SOCKET peer = ::accept(listening, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      ++accepted_;
      closesocket(peer);
    }
  });
  return true;
}

// The socket must be closed before the join: that makes accept fail, which is the thread's only
// way out. A second call does nothing, as the socket is then invalid and the thread no longer
// joinable.
void ProbeListener::Stop() {
  if (socket_ != INVALID_SOCKET) {
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  if (thread_.joinable()) thread_.join();
}

// Puts the given updater and the test client under their fixed names, overwriting any that are
// there. The registry key is shared by all installs of this user, so it is emptied to keep an
// earlier test's values out.
InstallFolder::InstallFolder(const std::string& updateExe) {
  CopyFileA(WinePath(updateExe).c_str(), UpdateExe().c_str(), FALSE);
  CopyFileA(WinePath(E2E_CLIENT_EXE).c_str(), Join("Tarvo.exe").c_str(), FALSE);
  ClearInstallKey();
}

void InstallFolder::WriteDataFile(const std::string& version) {
  tarvo_test::WriteFile(Join("config\\tarvo.dat"), DataFile(version, "rest of the data"));
}

std::vector<std::string> InstallFolder::ClientStarts() const {
  std::vector<std::string> lines;
  auto text = tarvo_test::ReadFile(Join("Tarvo.started"));
  if (!text) return lines;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool InstallFolder::WaitForClient(int seconds) const {
  return PollUntil([&] { return !ClientStarts().empty(); }, seconds);
}

// Deletes the values of the install key but leaves the key itself and its subkeys. A missing key
// needs no work.
void ClearInstallKey() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char name[256];
  for (;;) {
    DWORD length = sizeof name;
    // Index 0 every time: each deletion moves the remaining values down, so a rising index would
    // skip some.
    if (RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Without this exit, a value that can't be deleted would be found at index 0 forever.
    if (RegDeleteValueA(key, name) != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
}

void SetInstalled(const std::string& valueName, const std::string& text) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size of a REG_SZ value includes its terminating null, hence the + 1.
  RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// Returns "<missing>" when the key or value is absent or the value is not REG_SZ, so an empty
// string means a value that exists and is empty.
std::string Installed(const std::string& valueName) {
  char data[256] = {};
  // One byte is held back so that data stays terminated even if the stored text has no null of its
  // own.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
  LONG status = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
  return data;
}

// The update dialog of the process showing its failure, which stays until
// the user closes it; null when there is none.
HWND ShownFailure(DWORD processId) {
  return tarvo_test::FindProcessDialog(processId, [](HWND window) {
    return IsUpdateDialog(window) && dialog::IsNotFinished(TextOf(window, dialog::kMessage)) &&
           TextOf(window, IDCANCEL) == dialog::kClose;
  });
}

DWORD Process::WaitForExit(int seconds) {
  if (!Started()) return STILL_ACTIVE;
  // A failure the dialog shows is read and closed, as its user would.
  PollUntil(
      [&] {
        if (HWND failure = ShownFailure(Id())) ClickButton(failure, IDCANCEL);
        return WaitForSingleObject(Handle(), 0) == WAIT_OBJECT_0;
      },
      seconds);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(Handle(), &code);
  return code;
}

// The condition is tested before the clock, so it is checked at least once even with 0 seconds,
// and a last check follows the final sleep.
bool PollUntil(const std::function<bool()>& condition, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    // Sleeps up to 20 ms but wakes early for new input, so messages to this thread are not held up
    // by the polling.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Child processes copy the environment when they are created, so these settings reach only
// processes started after this constructor. A recorder that only records passes null for both
// action variables, which removes any left from before.
TextRecorder::TextRecorder(AtText action, int at) : action_(action) {
  log_ = WinePath(E2E_SERVER_DIR) + "\\" + tarvo_test::UniqueName("texts") + ".log";
  std::remove(log_.c_str());
  std::remove((log_ + ".held").c_str());
  SetEnvironmentVariableA("E2E_TEXT_LOG", log_.c_str());
  const char* what = action == AtText::Cancel ? "cancel" : action == AtText::Hold ? "hold" : nullptr;
  SetEnvironmentVariableA("E2E_AT_TEXT_DO", what);
  SetEnvironmentVariableA("E2E_AT_TEXT", what ? std::to_string(at).c_str() : nullptr);
  library_ = LoadLibraryA(WinePath(E2E_TEXT_RECORDER).c_str());
}

// The hooks go before the library, since their procedures live in it. The variables are cleared so
// that processes started later don't inherit this recorder's settings, including those from
// HoldAt.
TextRecorder::~TextRecorder() {
  if (actionHook_) UnhookWindowsHookEx(actionHook_);
  if (hook_) UnhookWindowsHookEx(hook_);
  if (library_) FreeLibrary(library_);
  for (const char* name : {"E2E_TEXT_LOG", "E2E_AT_TEXT", "E2E_AT_TEXT_DO", "E2E_HOLD_AT_MOVE", "E2E_HOLD_AT_CREATE"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
  std::remove(log_.c_str());
  std::remove((log_ + ".held").c_str());
}

// Installs an exported procedure of the recorder library on the thread that owns the dialog, not
// on the whole desktop. Null means the library, the export or the hook could not be had.
HHOOK TextRecorder::Hook(int kind, const char* name, const char* decorated, HWND dialog) {
  if (!library_) return nullptr;
  // 32-bit stdcall exports may carry the argument size in their name: three 4-byte arguments give
  // "@12". The plain name is tried second.
  FARPROC found = GetProcAddress(library_, decorated);
  if (!found) found = GetProcAddress(library_, name);
  if (!found) return nullptr;
  HOOKPROC procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(found));
  return SetWindowsHookExA(kind, procedure, library_, GetWindowThreadProcessId(dialog, nullptr));
}

// Recording hooks in after the window procedure has handled a message, the action before it. The
// second hook is installed only if there is an action, and then both must succeed. A hook that did
// succeed is still removed by the destructor.
bool TextRecorder::Attach(HWND dialog) {
  hook_ = Hook(WH_CALLWNDPROCRET, "RecordText", "RecordText@12", dialog);
  if (action_ != AtText::Nothing) actionHook_ = Hook(WH_CALLWNDPROC, "ActAtText", "ActAtText@12", dialog);
  return hook_ != nullptr && (action_ == AtText::Nothing || actionHook_ != nullptr);
}

// Works through the environment like the constructor, so it too must be called before the process
// is started.
void TextRecorder::HoldAt(FileStep step, const std::string& text) {
  SetEnvironmentVariableA(step == FileStep::Move ? "E2E_HOLD_AT_MOVE" : "E2E_HOLD_AT_CREATE", text.c_str());
}

bool TextRecorder::Held() const { return tarvo_test::Exists(log_ + ".held"); }

// Splits the log at its null bytes. Text after the last null is left out, as it may still be in
// the middle of being written: "a\0b\0c" gives "a" and "b".
std::vector<std::string> TextRecorder::Texts() const {
  std::vector<std::string> texts;
  auto bytes = tarvo_test::ReadFile(log_);
  if (!bytes) return texts;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1)
    texts.push_back(bytes->substr(start, end - start));
  return texts;
}

// Suspends the threads of one process except exceptThread, which keeps running, until this object
// is destroyed.
Freeze::Freeze(DWORD processId, DWORD exceptThread) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry = {};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // A thread snapshot covers the whole system, so the owner has to be checked here.
    if (entry.th32OwnerProcessID != processId || entry.th32ThreadID == exceptThread) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
      CloseHandle(thread);
      continue;
    }
    // Only threads that were really suspended are kept, so the destructor resumes each exactly
    // once and leaves other suspend counts alone.
    threads_.push_back(thread);
  }
  CloseHandle(snapshot);
}

Freeze::~Freeze() {
  for (HANDLE thread : threads_) {
    ResumeThread(thread);
    CloseHandle(thread);
  }
}

namespace {
BOOL CALLBACK CollectStatic(HWND window, LPARAM context) {
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (!_stricmp(cls, "Static")) {
    std::string* texts = reinterpret_cast<std::string*>(context);
    *texts += TextOf(window);
  }
  // TRUE keeps the enumeration going to the next child window.
  return TRUE;
}
}  // namespace

HWND WaitForDialogOf(const Process& process, const std::function<bool(HWND)>& accept, int seconds) {
  HWND found = nullptr;
  // A process that has ended shows nothing more: waiting on would only spend the limit.
  PollUntil(
      [&] {
        found = tarvo_test::FindProcessDialog(process.Id(), accept);
        return found != nullptr || !process.Running();
      },
      seconds);
  return found;
}

// With id 0 the window's own text is read, otherwise that of its child control. A missing control
// gives an empty string, and text is cut at 1023 characters.
std::string TextOf(HWND window, int id) {
  HWND control = id ? GetDlgItem(window, id) : window;
  if (!control) return std::string();
  char text[1024] = {};
  GetWindowTextA(control, text, sizeof text);
  return text;
}

std::string StaticTexts(HWND window) {
  std::string texts;
  EnumChildWindows(window, CollectStatic, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Posts the click instead of sending it, so a handler that opens a modal box can't block the test.
// True says that the button exists, not that the click has been handled.
bool ClickButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return false;
  PostMessageA(button, BM_CLICK, 0, 0);
  return true;
}

bool IsEnabled(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && IsWindowEnabled(control);
}

// -1 marks a missing bar, which keeps it apart from a bar standing at 0.
int ProgressPos(HWND dialog, int id) {
  HWND bar = GetDlgItem(dialog, id);
  return bar ? static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)) : -1;
}

bool Screenshot(const std::string& name) {
  std::string folder = WinePath(E2E_ARTIFACTS);
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string png = folder + "\\" + name + ".png";
  std::string marker = png + ".done";
  std::string unixPng = UnixPathOf(png);
  // The picture is written under a ".part" name and renamed when complete, so a .png is never half
  // written. That name hides the format, hence the "png:" prefix.
  bool done = RunUnix("import -window root 'png:" + unixPng + ".part' && mv '" + unixPng + ".part' '" + unixPng +
                          "' && touch '" + unixPng + ".done'",
                      marker, 30);
  std::remove(marker.c_str());
  return done;
}

// Repeatable pseudo-random bytes from a 32-bit xorshift: the same size and seed give the same
// content.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  // An xorshift state of zero would stay zero, so the lowest bit is forced on. Seeds 2 and 3
  // therefore give the same bytes.
  std::uint32_t x = seed | 1;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Builds a 5-byte head of 'T' and the first four characters of version, passes it through
// XorWithKey and appends rest unchanged. "1.2" fills the head as T, 1, ., 2 and a zero byte;
// "1.2.3" is cut to "1.2.".
std::string DataFile(const std::string& version, const std::string& rest) {
  unsigned char head[5] = {'T', 0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < version.size(); ++i) head[i + 1] = static_cast<unsigned char>(version[i]);
  XorWithKey(head, 5, static_cast<std::uint32_t>(TARVO_DATAFILE_KEY));
  return std::string(reinterpret_cast<char*>(head), 5) + rest;
}


// The whole install of many megabytes need not be held in memory twice.
std::string Digest(const std::string& path) {
  auto bytes = tarvo_test::ReadFile(path);
  if (!bytes) return "(unreadable)";
  std::uint64_t hash = 14695981039346656037ull;
  // 64-bit FNV-1a, enough to notice a changed file; the size is reported beside it.
  for (unsigned char c : *bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[48];
  std::snprintf(text, sizeof text, "%zu bytes, %016llx", bytes->size(), static_cast<unsigned long long>(hash));
  return text;
}

bool PassLeftOver(const std::string& installFolder) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((installFolder + "\\UpdateBackup\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool left = false;
  do {
    const std::string name = data.cFileName;
    left = left || (name != "." && name != ".." && name != "settle");
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return left;
}

bool PassLeftOver(const InstallFolder& install) { return PassLeftOver(install.Path()); }

void AddFiles(const std::string& folder, const std::string& relative, State& state) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    // The programs themselves, the client's record of its starts, the
    // updater's download folder, its kept partial downloads, its outcome
    // report and its lock (there while it runs) are no part of the update.
    if (name == "." || name == ".." ||
        (relative.empty() && (name == "Update.exe" || name == "Tarvo.exe" || name == "Tarvo.started" ||
                              name == "Update" || name == "Update.partial" || name == "UpdateOutcome.txt" ||
                              name == "Update.lock"))) {
      continue;
    }
    // A finished pass's settle file (under Wine it stays for a while) is no
    // part of the install either.
    if (relative == "UpdateBackup\\" && name == "settle") continue;
    if (relative.empty() && name == "UpdateBackup" && !PassLeftOver(folder)) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      state["dir " + relative + name] = "";
      AddFiles(folder + "\\" + name, relative + name + "\\", state);
    } else {
      state["file " + relative + name] = Digest(folder + "\\" + name);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// Records a key, its values and its subkeys. The key has its own entry, so an empty key differs
// from a missing one. Values carry their type in front: a REG_SZ, type 1, starts with "1=".
void AddValues(HKEY root, const std::string& path, State& state) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  state["key " + path] = "";
  char name[256];
  BYTE data[1024];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name, size = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    state["value " + path + ":" + name] = std::to_string(type) + "=" + std::string(reinterpret_cast<char*>(data), size);
  }
  // The names are gathered first so that the key can be closed before descending.
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(key);
  for (const std::string& child : children) AddValues(root, path + "\\" + child, state);
}

void SetValue(const std::string& path, const std::string& name, const std::string& text) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// Registry values go through a map of their own so that the install path in them can be replaced.
// With the install at Z:\t\a, "Z:\t\a\x.exe" becomes "<install>\x.exe", and installs in different
// folders compare equal.
State InstallState(const InstallFolder& install, const std::string& scriptKey) {
  State state, registry;
  AddFiles(install.Path(), "", state);
  AddValues(HKEY_CURRENT_USER, "Software\\Tarvo\\Install", registry);
  AddValues(HKEY_CURRENT_USER, scriptKey, registry);
  for (auto& entry : registry) {
    for (std::size_t at; (at = entry.second.find(install.Path())) != std::string::npos;) {
      entry.second.replace(at, install.Path().size(), "<install>");
    }
    state.insert(entry);
  }
  return state;
}

// Counts line ends, so a last line not yet finished is left out. No journal gives 0.
std::size_t JournalLines(const InstallFolder& install) {
  auto text = tarvo_test::ReadFile(install.Join("UpdateBackup\\journal"));
  std::size_t lines = 0;
  if (text) {
    for (char c : *text) lines += c == '\n';
  }
  return lines;
}

// The update button tells this dialog from others the same process may show.
bool IsUpdateDialog(HWND window) { return GetDlgItem(window, dialog::kUpdateButton) != nullptr; }

// The recorder is attached before the click, so that the texts the click brings about are caught.
// Null means that the window did not appear, the recorder could not attach or the button was
// missing.
HWND StartUpdate(Process& update, TextRecorder* recorder) {
  HWND window = WaitForDialogOf(update, IsUpdateDialog, dialog::kQuick);
  if (!window || (recorder && !recorder->Attach(window)) || !ClickButton(window, dialog::kUpdateButton)) {
    return nullptr;
  }
  return window;
}

}  // namespace e2e
