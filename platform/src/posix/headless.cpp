#include "platform/headless.h"

#include "posix/window_runtime.h"

namespace platform::headless {

using runtime::Runtime;
using runtime::Window;

namespace {

// Ten seconds, the limit given to Call for each input.
constexpr std::chrono::milliseconds kInputLimit(10000);

// Carries out an input on the window's thread, as that thread's loop would.
bool Input(WindowHandle window, std::function<std::intptr_t()> action) {
  auto pending = std::make_shared<runtime::Pending>();
  pending->kind = runtime::Pending::Kind::Input;
  pending->input = std::move(action);
  // False covers both a call that did not complete and an action that returned 0 because the input
  // was not possible.
  return runtime::Call(window, pending, kInputLimit) && pending->result != 0;
}

// The type of missing fixes Result, so read's value is copied out before the lock is released. The
// read function runs with rt.mutex held and must not call anything that locks it.
template <typename Result, typename Read>
Result ReadControl(WindowHandle dialog, int id, Result missing, Read read) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  Window* control = rt.FindControl(dialog, id, true);
  return control ? read(*control) : missing;
}

template <typename Result, typename Read>
Result ReadWindow(WindowHandle handle, Result missing, Read read) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  Window* window = rt.Find(handle);
  return window ? read(*window) : missing;
}

}  // namespace

// Registering an id again replaces its earlier control list.
void RegisterTemplate(int templateId, const std::vector<ControlSpec>& controls) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  rt.templates[templateId] = controls;
}

// Polls until a top-level dialog of this template is ready, giving 0 at the deadline. The deadline
// is tested after the search, so a timeout of 0 still looks once.
WindowHandle WaitForDialog(int templateId, unsigned timeoutMilliseconds) {
  Runtime& rt = Runtime::Get();
  auto deadline = runtime::Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(rt.mutex);
      // Searched from the end of the map, so of several matches the one with the highest key wins.
      // A dialog counts after its init handler has returned and until EndDialog marks it.
      for (auto it = rt.windows.rbegin(); it != rt.windows.rend(); ++it) {
        const Window& window = *it->second;
        if (!window.parent && window.dialog && window.templateId == templateId && window.initialised &&
            !window.ended) {
          return window.handle;
        }
      }
    }
    if (runtime::Clock::now() >= deadline) return 0;
    // Sleeps with the lock released, so that the dialog's own thread can make progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool IsWindowAlive(WindowHandle window) {
  return ReadWindow(window, false, [](const Window&) { return true; });
}

// Refuses what a user could not click: a hidden or disabled button, or one in a disabled dialog.
// True means that the command was delivered, whatever the handler did with it.
bool PressButton(WindowHandle dialog, int id) {
  return Input(dialog, [dialog, id]() -> std::intptr_t {
    WindowHandle button;
    {
      Runtime& rt = Runtime::Get();
      std::lock_guard<std::mutex> lock(rt.mutex);
      Window* window = rt.Find(dialog);
      Window* control = rt.FindControl(dialog, id, true);
      if (!window || !control || !window->enabled || !control->visible || !control->enabled) return 0;
      button = control->handle;
    }
    // As in WM_COMMAND, the low word holds the control id and the high word the notification code.
    runtime::Deliver(dialog, kMsgCommand, static_cast<std::uintptr_t>(MakeLong(id, kButtonClicked)),
                     static_cast<std::intptr_t>(button));
    return 1;
  });
}

bool PressKey(WindowHandle dialog, unsigned key) {
  return Input(dialog, [dialog, key]() -> std::intptr_t {
    bool dialogManager;
    WindowHandle button = 0;
    int command = key == kKeyEscape ? kIdCancel : kIdOk;
    {
      Runtime& rt = Runtime::Get();
      std::lock_guard<std::mutex> lock(rt.mutex);
      Window* window = rt.Find(dialog);
      if (!window || window->parent) return 0;
      // Enter presses the button that was given the focus.
      if (key == kKeyReturn && window->focusId != 0) command = window->focusId;
      dialogManager = window->modal || window->queue->filterDepth > 0;
      if (Window* control = rt.FindControl(dialog, command, false)) {
        // Enter does not press a disabled default button; Escape always sends IDCANCEL.
        if (key == kKeyReturn && !control->enabled) return 1;
        button = control->handle;
      }
    }
    if (!dialogManager || (key != kKeyEscape && key != kKeyReturn)) {
      runtime::Deliver(dialog, kMsgKeyDown, key, 0);
      return 1;
    }
    runtime::Deliver(dialog, kMsgCommand, static_cast<std::uintptr_t>(MakeLong(command, kButtonClicked)),
                     static_cast<std::intptr_t>(button));
    return 1;
  });
}

bool ClickAt(WindowHandle dialog, int x, int y) {
  return Input(dialog, [dialog, x, y]() -> std::intptr_t {
    // The position is packed with x in the low word and y in the high: (10, 20) gives 20 * 65536 +
    // 10 = 1310730.
    runtime::Deliver(dialog, kMsgLButtonDown, 1, MakeLong(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    return 1;
  });
}

bool SystemCommand(WindowHandle window, unsigned command) {
  return Input(window, [window, command]() -> std::intptr_t {
    runtime::Deliver(window, kMsgSysCommand, command, 0);
    return 1;
  });
}

// Delivers the timer message at once, without waiting for the interval or checking timersPaused,
// so a test can pause the timers and step them by hand.
bool FireTimer(WindowHandle window, unsigned id) {
  return Input(window, [window, id]() -> std::intptr_t {
    // TimerInterval takes rt.mutex itself, so the lock must not be held here.
    if (!TimerInterval(window, id)) return 0;
    runtime::Deliver(window, kMsgTimer, id, 0);
    return 1;
  });
}

// The flag is shared by the whole Runtime, not kept per window.
void PauseTimers(bool paused) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  rt.timersPaused = paused;
}

std::string ControlText(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, std::string(), [](const Window& c) { return c.text; });
}

std::vector<std::string> ControlTextHistory(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, std::vector<std::string>(), [](const Window& c) { return c.texts; });
}

bool ControlVisible(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, false, [](const Window& c) { return c.visible; });
}

bool ControlEnabled(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, false, [](const Window& c) { return c.enabled; });
}

std::vector<int> ProgressHistory(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, std::vector<int>(), [](const Window& c) { return c.positions; });
}

// This and the three getters below give 0 for a missing control, which looks the same as a real 0.
int ProgressPos(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, 0, [](const Window& c) { return c.position; });
}

int ProgressLow(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, 0, [](const Window& c) { return c.low; });
}

int ProgressHigh(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, 0, [](const Window& c) { return c.high; });
}

int ProgressStep(WindowHandle dialog, int id) {
  return ReadControl(dialog, id, 0, [](const Window& c) { return c.step; });
}

// Gives 0 when the window or the timer does not exist, which FireTimer relies on.
unsigned TimerInterval(WindowHandle window, unsigned id) {
  return ReadWindow(window, 0u, [id](const Window& w) {
    auto timer = w.timers.find(id);
    return timer == w.timers.end() ? 0u : timer->second.interval;
  });
}

IconHandle WindowIcon(WindowHandle window, bool big) {
  return ReadWindow(window, IconHandle{0}, [big](const Window& w) { return big ? w.bigIcon : w.smallIcon; });
}

std::vector<MenuItem> SystemMenu(WindowHandle window) {
  return ReadWindow(window, std::vector<MenuItem>(), [](const Window& w) { return w.systemMenu; });
}

int DragCount(WindowHandle window) {
  return ReadWindow(window, 0, [](const Window& w) { return w.drags; });
}

bool WindowVisible(WindowHandle window) {
  return ReadWindow(window, false, [](const Window& w) { return w.visible; });
}

bool WindowCentred(WindowHandle window) {
  return ReadWindow(window, false, [](const Window& w) { return w.centred; });
}

// Asks the dialog how it would paint a static control. The defaults of color are returned when the
// window cannot be reached.
ControlColor QueryStaticColor(WindowHandle dialog, int id) {
  ControlColor color;
  Input(dialog, [dialog, id, &color]() -> std::intptr_t {
    Runtime& rt = Runtime::Get();
    DeviceContext dc;
    WindowHandle control;
    {
      std::lock_guard<std::mutex> lock(rt.mutex);
      // A fresh handle number stands in for the device context, so an entry under it in
      // transparentContexts comes from this query.
      dc = rt.nextHandle++;
      Window* window = rt.FindControl(dialog, id, true);
      control = window ? window->handle : 0;
    }
    bool handled = false;
    std::intptr_t brush = runtime::Deliver(dialog, kMsgCtlColorStatic, dc, static_cast<std::intptr_t>(control), &handled);
    std::lock_guard<std::mutex> lock(rt.mutex);
    color.handled = handled;
    color.brush = handled ? static_cast<BrushHandle>(brush) : 0;
    // Erasing both reads the mark and removes it: erase returns 1 when the handler made this
    // context transparent, else 0.
    color.transparent = rt.transparentContexts.erase(dc) != 0;
    return 1;
  });
  return color;
}

// Gives -1 for an unknown brush, which no Win32 colour value of the form 0x00BBGGRR equals.
long BrushColor(BrushHandle brush) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  auto found = rt.brushes.find(brush);
  return found == rt.brushes.end() ? -1 : found->second;
}

// Returns a copy, so boxes recorded later do not change the caller's list.
std::vector<MessageBoxRecord> MessageBoxes() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  return rt.messageBoxes;
}

void ClearMessageBoxes() {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  rt.messageBoxes.clear();
}

}  // namespace platform::headless
