// Times one Update.exe pass as a user meets it, from outside the program:
//   update_pass.exe pass <Update.exe> <the client's Tarvo.started>
//   update_pass.exe trivial <trivial_window.exe>
// Starts the program and prints a timeline, one "<ms> <event>" line per event,
// in milliseconds since just before CreateProcess: the window visible, the
// click on the update button (pressed at once), each step the dialog shows,
// the dialog gone, the process ended, the client restarted. Looks every
// millisecond (a benchmark's probe; the program itself waits on nothing of it).
#include "win32/windows_support.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kTitle[] = "타르보 업데이트";
const int kUpdateButton = 1011;
const int kMessage = 1007;

LARGE_INTEGER g_start, g_frequency;

double Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart - g_start.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

void Event(const std::string& what) { std::printf("%.1f %s\n", Now(), what.c_str()); }

bool Start(const std::string& program, PROCESS_INFORMATION& info) {
  std::string line = "\"" + program + "\"";
  std::string folder = program.substr(0, program.find_last_of('\\'));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  QueryPerformanceFrequency(&g_frequency);
  QueryPerformanceCounter(&g_start);
  return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info) != 0;
}

// The failed end's first line; its reason follows.
const char kNotFinished[] = "업데이트를 마치지 못했습니다.";

bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The step a text of the dialog tells; empty for a text read while it changed.
const char* StepOf(const std::string& text) {
  if (text == "업데이트 파일을 다운로드 합니다.") return "downloading";
  if (text == "업데이트 파일의 압축을 해제합니다.") return "unpacking";
  if (text == "파일을 해당 폴더에 설치합니다.") return "installing";
  if (text == "업데이트가 완료되었습니다.") return "finished";
  if (text.compare(0, std::strlen(kNotFinished), kNotFinished) == 0) return "not finished";
  return "";
}

std::string Text(HWND dialog) {
  char text[512] = {};
  GetWindowTextA(GetDlgItem(dialog, kMessage), text, sizeof text);
  return text;
}

// A visible top-level window of the class and title, within the time.
HWND WaitForWindow(const char* type, const char* title, HANDLE process, double limitMs) {
  while (Now() < limitMs && !Ended(process)) {
    HWND window = FindWindowA(type, title);
    if (window && IsWindowVisible(window)) return window;
    Sleep(1);
  }
  return nullptr;
}

// What the process shows instead, for the report of a failed pass.
BOOL CALLBACK ReportWindow(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != static_cast<DWORD>(process) || !IsWindowVisible(window)) return TRUE;
  char type[64] = {}, title[256] = {}, text[512] = {};
  GetClassNameA(window, type, sizeof type);
  GetWindowTextA(window, title, sizeof title);
  GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
  std::fprintf(stderr, "update_pass: a window %s \"%s\": %s\n", type, title, text);
  return TRUE;
}

int Trivial(const std::string& program) {
  PROCESS_INFORMATION info = {};
  if (!Start(program, info)) return 2;
  HWND window = WaitForWindow("TarvoTrivialWindow", nullptr, info.hProcess, 60000);
  if (!window) return 3;
  Event("window");
  PostMessageA(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(info.hProcess, 60000);
  Event("exit");
  return 0;
}

int Pass(const std::string& program, const std::string& restarted) {
  PROCESS_INFORMATION info = {};
  if (!Start(program, info)) return 2;
  HWND dialog = WaitForWindow("#32770", kTitle, info.hProcess, 60000);
  if (!dialog) {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    std::fprintf(stderr, "update_pass: no update dialog; the program %s (code %lu)\n",
                 Ended(info.hProcess) ? "ended" : "runs", static_cast<unsigned long>(code));
    EnumWindows(ReportWindow, static_cast<LPARAM>(info.dwProcessId));
    return 3;
  }
  Event("dialog");
  PostMessageA(GetDlgItem(dialog, kUpdateButton), BM_CLICK, 0, 0);
  Event("click");
  std::string last = Text(dialog);
  bool closed = false, exited = false, client = false;
  while (Now() < 600000 && !(closed && exited && client)) {
    if (!closed) {
      if (!IsWindow(dialog)) {
        closed = true;
        Event("dialog gone");
      } else {
        const std::string now = Text(dialog);
        if (now != last && *StepOf(now)) {
          last = now;
          Event(StepOf(now));
        }
      }
    }
    if (!exited && Ended(info.hProcess)) {
      exited = true;
      Event("exit");
    }
    // Looked for once the dialog is gone (the client starts after it): a name
    // that is not there costs Wine a scan of the install folder, which would
    // compete with the pass for every millisecond of it.
    if (!client && closed && GetFileAttributesA(restarted.c_str()) != INVALID_FILE_ATTRIBUTES) {
      client = true;
      Event("client");
    }
    Sleep(1);
  }
  return client && exited ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "trivial") return Trivial(argv[2]);
  if (mode == "pass" && argc > 3) return Pass(argv[2], argv[3]);
  std::fprintf(stderr, "usage: update_pass pass <Update.exe> <Tarvo.started> | trivial <program.exe>\n");
  return 2;
}
