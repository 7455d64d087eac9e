// The demo's hand on a display without a user: waits for the update dialog,
// presses its update button, and saves a picture of the dialog in each state
// it shows (a 24-bit BMP of the window as it is on the screen) until it closes.
// The picture is read the moment a text changes: the finished state shows for
// only the 500 ms of the close timer.
#include "support/window_picture.h"
#include "win32/windows_support.h"

#include <cstdio>
#include <string>

namespace {

const char kTitle[] = "타르보 업데이트";
const int kUpdateButton = 1011;
const int kMessage = 1007;

// The window's pixels on the screen, once it has painted what it holds.
void Picture(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::string bytes = tarvo_test::WindowPicture(window);
  if (bytes.empty()) return;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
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

// demo_press.exe <folder for the pictures>
int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  HWND dialog = nullptr;
  for (int i = 0; i < 1200 && !dialog; ++i, Sleep(50)) dialog = FindWindowA("#32770", kTitle);
  if (!dialog) return 1;
  Sleep(500);  // the demo's pace: the offer shows a moment before the press
  Picture(dialog, folder + "\\demo-1-offered.bmp");
  PostMessageA(GetDlgItem(dialog, kUpdateButton), BM_CLICK, 0, 0);
  std::string last = Text(dialog);
  int shot = 2;
  while (IsWindow(dialog)) {
    std::string now = Text(dialog);
    if (now != last && shot < 9) {
      last = now;
      Picture(dialog, folder + "\\demo-" + std::to_string(shot++) + "-" + StateOf(now) + ".bmp");
    }
    Sleep(5);
  }
  return 0;
}
