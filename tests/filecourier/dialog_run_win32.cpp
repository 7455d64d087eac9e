// What a test sees of a running dialog's boxes under Wine: each box the dialog
// owns is read and closed with OK, as a user would, so that the thread that
// showed it goes on. The watchdog's tick is the timer's own message.
#include <map>
#include <mutex>
#include <set>

#include "filecourier/dialog_run.h"
#include "support/process_windows.h"
#include "win32/windows_support.h"

namespace tarvo_test {
namespace {

struct Seen {
  std::set<HWND> windows;
  std::vector<ShownBox> boxes;
};
std::mutex g_seenLock;
std::map<platform::WindowHandle, Seen> g_seen;

std::string TextOf(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

struct Search {
  HWND owner;
  Seen* seen;
};

BOOL CALLBACK ReadStatic(HWND child, LPARAM found) {
  char className[16] = {};
  GetClassNameA(child, className, sizeof className);
  if (std::string(className) != "Static" || !IsWindowVisible(child)) return TRUE;
  ShownBox& box = *reinterpret_cast<ShownBox*>(found);
  if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    // A box without an icon may still have the empty control.
    if (SendMessageA(child, STM_GETICON, 0, 0) != 0) box.kind = platform::MessageBoxKind::Error;
  } else if (box.text.empty()) {
    box.text = TextOf(child);
  }
  return TRUE;
}

BOOL CALLBACK ReadBox(HWND window, LPARAM state) {
  Search& search = *reinterpret_cast<Search*>(state);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (GetWindow(window, GW_OWNER) != search.owner || std::string(className) != "#32770" ||
      !IsWindowVisible(window) || search.seen->windows.count(window))
    return TRUE;
  ShownBox box{"", TextOf(window), platform::MessageBoxKind::Plain};
  EnumChildWindows(window, ReadStatic, reinterpret_cast<LPARAM>(&box));
  search.seen->windows.insert(window);
  search.seen->boxes.push_back(box);
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  return TRUE;
}

}  // namespace

std::vector<ShownBox> DialogRun::Boxes() const {
  std::lock_guard<std::mutex> guard(g_seenLock);
  Seen& seen = g_seen[window_];
  Search search{reinterpret_cast<HWND>(window_), &seen};
  EnumWindows(ReadBox, reinterpret_cast<LPARAM>(&search));
  return seen.boxes;
}

bool DialogRun::WaitForBoxes(std::size_t count) {
  return PollUntil([this, count] { return Boxes().size() >= count; });
}

std::unique_ptr<DialogRun> StartSendRun(const std::string& path, const std::string& commandLine) {
  std::thread chooser([&path] {
    HWND found = nullptr;
    PollUntil([&] {
      found = FindProcessDialog(GetCurrentProcessId(), [](HWND window) {
        char title[64] = {};
        GetWindowTextA(window, title, sizeof title);
        return GetDlgItem(window, kIdStatusField) == nullptr && std::string(title) == "켈보라 1:1 파일 전송";
      });
      return found != nullptr;
    });
    if (!found) return;
    HWND box = GetDlgItem(found, 0x47C);  // the Explorer style's combo box, else the old edit
    if (!box) box = GetDlgItem(found, 0x480);
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(found, IDOK)));
  });
  auto run = std::make_unique<DialogRun>(commandLine);
  chooser.join();
  return run;
}

// Posted: the tick that ends the transfer shows a box on the dialog's thread,
// which this thread must stay free to read and close.
bool DialogRun::Tick() { return PostMessageA(reinterpret_cast<HWND>(window_), WM_TIMER, kWatchdogTimerId, 0) != 0; }

// Not waited for: under Wine a woken worker may stay in its Winsock call
// until the process ends (the Wine watchdog test), and the next case's shared
// records are only raced where the worker is woken (the headless half).
void DialogRun::WaitForWorkers() {}

}  // namespace tarvo_test
