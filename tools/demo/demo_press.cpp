// The demo's hand on a display without a user: waits for the update dialog,
// presses its update button, and saves a screenshot of each state it shows
// (ImageMagick's import, started as a Unix program) until the dialog closes.
#include "win32/windows_support.h"

#include <cstdio>
#include <string>

namespace {

const char kTitle[] = "타르보 업데이트";
const int kUpdateButton = 1011;
const int kMessage = 1007;

void Screenshot(const std::string& unixPng) {
  std::string line = "Z:\\bin\\sh -c \"import -window root '" + unixPng + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  Sleep(1500);  // the demo's pace, slow enough to watch; import runs on its own
}

// The picture's name for the text of a step.
const char* StateOf(const std::string& text) {
  if (text == "업데이트 파일을 다운로드 합니다.") return "downloading";
  if (text == "업데이트 파일의 압축을 해제합니다.") return "unpacking";
  if (text == "파일을 해당 폴더에 설치합니다.") return "installing";
  if (text == "업데이트가 완료되었습니다.") return "finished";
  return "other";
}

std::string Text(HWND dialog) {
  char text[512] = {};
  GetWindowTextA(GetDlgItem(dialog, kMessage), text, sizeof text);
  return text;
}

}  // namespace

// demo_press.exe <unix folder for the screenshots>
int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  HWND dialog = nullptr;
  for (int i = 0; i < 1200 && !dialog; ++i, Sleep(50)) dialog = FindWindowA("#32770", kTitle);
  if (!dialog) return 1;
  Sleep(500);
  Screenshot(folder + "/demo-1-offered.png");
  PostMessageA(GetDlgItem(dialog, kUpdateButton), BM_CLICK, 0, 0);
  std::string last = Text(dialog);
  int shot = 2;
  while (IsWindow(dialog)) {
    std::string now = Text(dialog);
    if (now != last && shot < 9) {
      last = now;
      Screenshot(folder + "/demo-" + std::to_string(shot++) + "-" + StateOf(now) + ".png");
    }
    Sleep(20);
  }
  return 0;
}
