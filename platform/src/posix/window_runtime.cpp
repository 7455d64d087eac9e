#include "posix/window_runtime.h"

#include <algorithm>

namespace platform::runtime {

namespace {

// WM_SETTEXT: the text, kept with every text set before it.
std::intptr_t SetText(Window& window, std::intptr_t lParam) {
  window.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
  window.texts.push_back(window.text);
  return 1;
}

// A control's own answer to a message (under the lock).
std::intptr_t ControlMessage(Window& control, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kMsgSetText:
      return SetText(control, lParam);
    case kMsgEnable:
      control.enabled = wParam != 0;
      return 0;
    case kMsgShowWindow:
      control.visible = wParam != 0;
      return 0;
    case kMsgProgressSetRange: {
      // Both ends travel as 16-bit words: lParam 0x00C8000A means 10 to 200, and a position of 0
      // then moves up to 10.
      std::intptr_t previous = MakeLong(static_cast<unsigned>(control.low), static_cast<unsigned>(control.high));
      control.low = static_cast<int>(LowWord(static_cast<std::uintptr_t>(lParam)));
      control.high = static_cast<int>(HighWord(static_cast<std::uintptr_t>(lParam)));
      // std::clamp needs its lower bound not above its upper one, so a reversed range shrinks to
      // its low end.
      control.position = std::clamp(control.position, control.low, std::max(control.low, control.high));
      return previous;
    }
    case kMsgProgressSetPos: {
      int previous = control.position;
      control.position = std::clamp(static_cast<int>(wParam), control.low, std::max(control.low, control.high));
      control.positions.push_back(control.position);
      return previous;
    }
    case kMsgProgressSetStep: {
      int previous = control.step;
      control.step = static_cast<int>(wParam);
      return previous;
    }
    case kMsgProgressGetPos:
      return control.position;
    default:
      return 0;
  }
}

// A dialog's default answer to what its handlers left (under the lock).
std::intptr_t DialogDefault(Window& dialog, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kMsgSetText:
      return SetText(dialog, lParam);
    case kMsgSetIcon: {
      IconHandle& slot = wParam ? dialog.bigIcon : dialog.smallIcon;
      IconHandle previous = slot;
      slot = static_cast<IconHandle>(lParam);
      return static_cast<std::intptr_t>(previous);
    }
    default:
      return 0;
  }
}

std::intptr_t Perform(Pending& pending) {
  if (pending.kind == Pending::Kind::Input) return pending.input();
  return Deliver(pending.window, pending.message, pending.wParam, pending.lParam);
}

}  // namespace

Runtime& Runtime::Get() {
  static Runtime* runtime = new Runtime;  // lives to the end, for threads still running then
  return *runtime;
}

// The pointer is good while the lock is held; the window may be removed after that.
Window* Runtime::Find(WindowHandle handle) {
  auto found = windows.find(handle);
  return found == windows.end() ? nullptr : found->second.get();
}

// Controls do not nest: a handle with a parent gives null. A new control takes over the dialog's
// owner and queue, so its messages run on the dialog's thread.
Window* Runtime::FindControl(WindowHandle dialogHandle, int id, bool make) {
  Window* dialog = Find(dialogHandle);
  if (!dialog || dialog->parent) return nullptr;
  auto found = dialog->controls.find(id);
  if (found != dialog->controls.end()) return Find(found->second);
  if (!make) return nullptr;
  auto control = std::make_unique<Window>();
  control->handle = nextHandle++;
  control->parent = dialogHandle;
  control->controlId = id;
  control->owner = dialog->owner;
  control->queue = dialog->queue;
  Window* made = control.get();
  dialog->controls[id] = made->handle;
  windows[made->handle] = std::move(control);
  return made;
}

WindowHandle Runtime::MakeDialog(Dialog* dialogObject, int templateId, bool modal) {
  auto dialog = std::make_unique<Window>();
  WindowHandle handle = nextHandle++;
  dialog->handle = handle;
  dialog->owner = std::this_thread::get_id();
  dialog->queue = CurrentQueue();
  dialog->dialog = dialogObject;
  dialog->templateId = templateId;
  dialog->modal = modal;
  // Stored before its controls are made, because FindControl looks the dialog up by handle.
  windows[handle] = std::move(dialog);
  auto controls = templates.find(templateId);
  if (controls != templates.end()) {
    for (const auto& item : controls->second) {
      Window* control = FindControl(handle, item.id, true);
      control->text = item.text;
      control->visible = item.visible;
      control->enabled = item.enabled;
    }
  }
  return handle;
}

void Runtime::Remove(WindowHandle dialogHandle) {
  Window* dialog = Find(dialogHandle);
  if (!dialog) return;
  // Handles and queue are copied out first, since erasing the dialog frees the map and the
  // reference they come from.
  std::set<WindowHandle> gone{dialogHandle};
  for (const auto& control : dialog->controls) gone.insert(control.second);
  auto queue = dialog->queue;
  for (WindowHandle handle : gone) windows.erase(handle);
  auto& items = queue->items;
  for (auto it = items.begin(); it != items.end();) {
    // Done without delivered makes the waiting Call return false.
    if (gone.count((*it)->window)) {
      (*it)->done = true;
      it = items.erase(it);
    } else {
      ++it;
    }
  }
  replies.notify_all();
}

// Shared ownership keeps a queue alive for its windows and waiting senders after its thread has
// ended.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  return queue;
}

std::intptr_t Deliver(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                      bool* handled) {
  Runtime& rt = Runtime::Get();
  std::unique_lock<std::mutex> lock(rt.mutex);
  if (handled) *handled = false;
  Window* target = rt.Find(window);
  if (!target) return 0;
  if (target->parent) {
    // Controls answer under the lock and count as handled even for messages they ignore.
    if (handled) *handled = true;
    return ControlMessage(*target, message, wParam, lParam);
  }
  Dialog* dialog = target->dialog;
  if (!dialog) return 0;
  // The handler may send messages or touch windows, which would deadlock under the lock.
  lock.unlock();
  std::intptr_t result = 0;
  bool taken = dialog->HandleWindowMessage(message, wParam, lParam, result);
  if (handled) *handled = taken;
  if (taken) return result;
  lock.lock();
  // The handler may have destroyed the dialog, so the old pointer cannot be used.
  target = rt.Find(window);
  return target ? DialogDefault(*target, message, wParam, lParam) : 0;
}

namespace {

// Runs the queue's first item with the lock released, and answers its sender.
void PerformNext(Runtime& rt, ThreadQueue& queue, std::unique_lock<std::mutex>& lock) {
  auto pending = queue.items.front();
  queue.items.pop_front();
  auto outer = queue.current;
  queue.current = pending;
  lock.unlock();
  std::intptr_t result = Perform(*pending);
  lock.lock();
  queue.current = outer;
  if (!pending->done) {
    pending->result = result;
    pending->delivered = true;
    pending->done = true;
  }
  rt.replies.notify_all();
}

struct DueTimer {
  WindowHandle window = 0;  // 0: none is due
  unsigned id = 0;
  Clock::time_point next = Clock::time_point::max();  // when the earliest of the queue's timers comes
};

// The first due timer of the queue's windows, set to come again; and when the next one comes.
DueTimer TakeDueTimer(Runtime& rt, const std::shared_ptr<ThreadQueue>& queue) {
  DueTimer found;
  if (rt.timersPaused) return found;
  const auto now = Clock::now();
  for (auto& entry : rt.windows) {
    Window& window = *entry.second;
    if (window.queue != queue) continue;
    for (auto& timer : window.timers) {
      if (!found.window && timer.second.due <= now) {
        found.window = window.handle;
        found.id = timer.first;
        timer.second.due = now + std::chrono::milliseconds(timer.second.interval);
      }
      found.next = std::min(found.next, timer.second.due);
    }
  }
  return found;
}

}  // namespace

void RunLoop(const std::function<bool()>& done, bool filter) {
  Runtime& rt = Runtime::Get();
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(rt.mutex);
  if (filter) ++queue->filterDepth;
  if (queue->current && queue->current->kind == Pending::Kind::Input && !queue->current->done) {
    queue->current->result = 1;
    queue->current->done = true;
    queue->current->delivered = true;
    rt.replies.notify_all();
  }
  while (!done()) {
    if (!queue->items.empty()) {
      PerformNext(rt, *queue, lock);
      continue;
    }
    // Timers come when nothing else waits, as WM_TIMER does.
    const DueTimer timer = TakeDueTimer(rt, queue);
    if (timer.window) {
      lock.unlock();
      Deliver(timer.window, kMsgTimer, timer.id, 0);
      lock.lock();
      continue;
    }
    const auto earliest = timer.next;
    if (rt.timersPaused) {
      queue->wake.wait_for(lock, std::chrono::milliseconds(50));
    } else if (earliest == Clock::time_point::max()) {
      queue->wake.wait(lock);
    } else {
      queue->wake.wait_until(lock, earliest);
    }
  }
  if (filter) --queue->filterDepth;
}

bool Call(WindowHandle window, std::shared_ptr<Pending> pending, std::chrono::milliseconds timeout) {
  Runtime& rt = Runtime::Get();
  std::unique_lock<std::mutex> lock(rt.mutex);
  Window* target = rt.Find(window);
  if (!target) return false;
  pending->window = window;
  // Queueing to itself would make the thread wait for a loop it is not running.
  if (target->owner == std::this_thread::get_id()) {
    lock.unlock();
    pending->result = Perform(*pending);
    pending->delivered = true;
    pending->done = true;
    return true;
  }
  auto queue = target->queue;
  queue->items.push_back(pending);
  queue->wake.notify_all();
  auto finished = [&] { return pending->done; };
  if (timeout.count() == 0) {
    rt.replies.wait(lock, finished);
  } else if (!rt.replies.wait_for(lock, timeout, finished)) {
    // Still queued means not started, so it can be withdrawn; once popped, its handler may be
    // using the sender's data.
    auto& items = queue->items;
    auto queued = std::find(items.begin(), items.end(), pending);
    if (queued != items.end()) {
      items.erase(queued);
      return false;
    }
    rt.replies.wait(lock, finished);  // under way: let it finish
  }
  return pending->delivered;
}

bool Post(WindowHandle window, std::shared_ptr<Pending> pending) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  Window* target = rt.Find(window);
  if (!target) return false;
  pending->window = window;
  target->queue->items.push_back(std::move(pending));
  target->queue->wake.notify_all();
  return true;
}

}  // namespace platform::runtime
