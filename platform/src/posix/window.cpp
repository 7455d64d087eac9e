#include "platform/window.h"

#include <algorithm>

#include "posix/window_runtime.h"

namespace platform {

using runtime::Runtime;

namespace {
constexpr unsigned kMinimumTimerInterval = 10;  // USER_TIMER_MINIMUM
std::mutex& Lock() { return Runtime::Get().mutex; }
}  // namespace

// Returns 0 for a missing window as well as for a handler's own 0, so a caller cannot tell the two
// apart.
std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  auto pending = std::make_shared<runtime::Pending>();
  pending->message = message;
  pending->wParam = wParam;
  pending->lParam = lParam;
  // Zero means no time limit, so pointers in the parameters stay valid until the handler has
  // finished.
  if (!runtime::Call(window, pending, std::chrono::milliseconds(0))) return 0;
  return pending->result;
}

bool PostWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  auto pending = std::make_shared<runtime::Pending>();
  pending->message = message;
  pending->wParam = wParam;
  pending->lParam = lParam;
  return runtime::Post(window, std::move(pending));
}

std::intptr_t SendCopyData(WindowHandle target, WindowHandle sender, std::uintptr_t tag,
                           const void* bytes, std::uint32_t size) {
  // Lives on this stack frame, which outlasts the handler because the send blocks; a receiver must
  // copy what it keeps.
  CopyDataRecord record{tag, size, bytes};
  return SendWindowMessage(target, kMsgCopyData, sender, reinterpret_cast<std::intptr_t>(&record));
}

// An id the dialog does not have yet gets a new control, since make is true. The result is 0 for
// an unknown dialog or a handle that is itself a control, and a message sent to 0 does nothing.
WindowHandle ControlHandle(WindowHandle dialog, int id) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* control = Runtime::Get().FindControl(dialog, id, true);
  return control ? control->handle : 0;
}

void SetControlText(WindowHandle dialog, int id, const std::string& text) {
  SendWindowMessage(ControlHandle(dialog, id), kMsgSetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
}

std::string GetControlText(WindowHandle dialog, int id) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* control = Runtime::Get().FindControl(dialog, id, true);
  return control ? control->text : std::string();
}

void ShowControl(WindowHandle dialog, int id, bool show) {
  SendWindowMessage(ControlHandle(dialog, id), kMsgShowWindow, show ? 1 : 0, 0);
}

void EnableControl(WindowHandle dialog, int id, bool enable) {
  SendWindowMessage(ControlHandle(dialog, id), kMsgEnable, enable ? 1 : 0, 0);
}

void FocusControl(WindowHandle dialog, int id) {
  std::lock_guard<std::mutex> lock(Lock());
  if (runtime::Window* target = Runtime::Get().Find(dialog)) target->focusId = id;
}

// A control first named by this query is made on the spot, visible by default, so it answers true.
bool IsControlVisible(WindowHandle dialog, int id) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* control = Runtime::Get().FindControl(dialog, id, true);
  return control && control->visible;
}

void SetWindowTitle(WindowHandle window, const std::string& title) {
  SendWindowMessage(window, kMsgSetText, 0, reinterpret_cast<std::intptr_t>(title.c_str()));
}

std::string GetWindowTitle(WindowHandle window) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* target = Runtime::Get().Find(window);
  return target ? target->text : std::string();
}

void ShowTopWindow(WindowHandle window, int showCommand) {
  std::lock_guard<std::mutex> lock(Lock());
  if (runtime::Window* target = Runtime::Get().Find(window)) target->visible = showCommand != 0;  // 0: SW_HIDE
}

void CenterOnWorkArea(WindowHandle window) {
  std::lock_guard<std::mutex> lock(Lock());
  if (runtime::Window* target = Runtime::Get().Find(window)) target->centred = true;
}

// Starting an id again replaces its interval and restarts its wait. An interval of 5 ms becomes
// 10.
bool StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* target = Runtime::Get().Find(window);
  if (!target || target->parent) return false;
  runtime::Timer& timer = target->timers[id];
  timer.interval = std::max(milliseconds, kMinimumTimerInterval);
  timer.due = runtime::Clock::now() + std::chrono::milliseconds(timer.interval);
  // The owner may be asleep until a later deadline or with none, so it must work out its wait
  // again.
  target->queue->wake.notify_all();
  return true;
}

void StopTimer(WindowHandle window, unsigned id) {
  std::lock_guard<std::mutex> lock(Lock());
  if (runtime::Window* target = Runtime::Get().Find(window)) target->timers.erase(id);
}

IconHandle LoadProgramIcon(int resourceId, IconSize size) {
  // No resources here: an icon is known by its resource id and size.
  if (resourceId <= 0) return 0;
  // Id 2 with size value 1 gives 0x1C000009.
  return 0x1C000000u + static_cast<IconHandle>(resourceId) * 4 + static_cast<IconHandle>(size);
}

void SetWindowIcon(WindowHandle window, IconHandle icon, bool big) {
  SendWindowMessage(window, kMsgSetIcon, big ? 1 : 0, static_cast<std::intptr_t>(icon));
}

bool PaintMinimizedIcon(WindowHandle, IconHandle) { return false; }  // headless windows never minimise

bool AppendSystemMenuItem(WindowHandle window, unsigned commandId, const std::string& text) {
  std::lock_guard<std::mutex> lock(Lock());
  runtime::Window* target = Runtime::Get().Find(window);
  if (!target || target->parent) return false;
  target->systemMenu.push_back({commandId, text});
  return true;
}

void StartWindowDrag(WindowHandle window, int, int) {
  std::lock_guard<std::mutex> lock(Lock());
  if (runtime::Window* target = Runtime::Get().Find(window)) ++target->drags;
}

void SetTransparentBackground(DeviceContext dc) {
  std::lock_guard<std::mutex> lock(Lock());
  Runtime::Get().transparentContexts.insert(dc);
}

bool SolidBrush::Create(unsigned char red, unsigned char green, unsigned char blue) {
  // Delete locks the mutex itself, so it must run before the lock below is taken.
  Delete();
  std::lock_guard<std::mutex> lock(Lock());
  Runtime& rt = Runtime::Get();
  handle_ = rt.nextHandle++;
  // Red is the high byte, unlike in a COLORREF: 0x12, 0x34, 0x56 give 0x123456.
  rt.brushes[handle_] = (static_cast<long>(red) << 16) | (static_cast<long>(green) << 8) | blue;
  return true;
}

void SolidBrush::Delete() {
  if (!handle_) return;
  std::lock_guard<std::mutex> lock(Lock());
  Runtime::Get().brushes.erase(handle_);
  handle_ = 0;
}

}  // namespace platform
