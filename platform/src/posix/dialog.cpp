/*
 * Runs dialogs as Window records in the shared Runtime, which a Dialog refers to by handle. Making
 * one attaches the handle and calls the init handler; a modal dialog then loops until it is ended
 * and is destroyed here. rt.mutex guards the records and is not held while handlers run, since a
 * handler may call EndDialog, which takes it.
 */
#include "platform/dialog.h"

#include "posix/window_runtime.h"

namespace platform {

using runtime::Runtime;

struct DialogAccess {
  static void Attach(Dialog& dialog, WindowHandle window, bool modal) {
    dialog.m_hWnd = window;
    dialog.m_bModal = modal;
  }
  static void Detach(Dialog& dialog) { dialog.m_hWnd = 0; }
};

namespace runtime {

void DestroyDialog(WindowHandle handle) {
  Runtime& rt = Runtime::Get();
  Deliver(handle, kMsgDestroy, 0, 0);
  // The destroy handler has run by now and may have removed the window itself, hence the lookup
  // after it.
  std::lock_guard<std::mutex> lock(rt.mutex);
  Window* window = rt.Find(handle);
  if (!window) return;
  Dialog* dialog = window->dialog;
  rt.Remove(handle);
  if (dialog) DialogAccess::Detach(*dialog);
}

}  // namespace runtime

namespace {

// Makes the window and runs WM_INITDIALOG on the calling thread.
WindowHandle MakeAndInitialise(Dialog& dialog, int templateId, bool modal) {
  Runtime& rt = Runtime::Get();
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> lock(rt.mutex);
    handle = rt.MakeDialog(&dialog, templateId, modal);
  }
  // Attached before the init handler runs, because calls such as EndDialog find the window through
  // Handle().
  DialogAccess::Attach(dialog, handle, modal);
  std::intptr_t focus = 0;
  dialog.HandleWindowMessage(kMsgInitDialog, 0, 0, focus);
  std::lock_guard<std::mutex> lock(rt.mutex);
  runtime::Window* window = rt.Find(handle);
  // The init handler may have destroyed the window.
  if (!window) return 0;
  window->initialised = true;
  return handle;
}

}  // namespace

Dialog::~Dialog() {
  WindowHandle handle = Handle();
  if (!handle) return;
  // No handler may run on a half-destroyed object, whichever thread this is.
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  if (runtime::Window* window = rt.Find(handle)) window->dialog = nullptr;
  rt.Remove(handle);
}

int Dialog::DoModal(int templateId, WindowHandle owner) {
  (void)owner;
  WindowHandle handle = MakeAndInitialise(*this, templateId, true);
  if (!handle) return -1;
  Runtime& rt = Runtime::Get();
  auto queue = runtime::CurrentQueue();
  runtime::RunLoop(
      [&] {
        runtime::Window* window = rt.Find(handle);
        return !window || window->ended || queue->quit;
      },
      false);
  // Stays 0 when the loop ended through quit or a vanished window. Quit is not cleared here, so an
  // enclosing RunMessageLoop on the same queue can still see it.
  int code = 0;
  {
    std::lock_guard<std::mutex> lock(rt.mutex);
    runtime::Window* window = rt.Find(handle);
    if (window && window->ended) code = window->endCode;
  }
  runtime::DestroyDialog(handle);
  return code;
}

bool Dialog::Create(int templateId, WindowHandle owner) {
  (void)owner;
  return MakeAndInitialise(*this, templateId, false) != 0 && Handle() != 0;
}

// Records the result and wakes the queue; the window itself lives on until DoModal notices and
// destroys it.
void Dialog::EndDialog(int result) {
  Runtime& rt = Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  runtime::Window* window = rt.Find(Handle());
  if (!window) return;
  window->ended = true;
  window->endCode = result;
  window->queue->wake.notify_all();
}

void Dialog::DestroyWindow() {
  WindowHandle handle = Handle();
  if (!handle) return;
  auto pending = std::make_shared<runtime::Pending>();
  pending->kind = runtime::Pending::Kind::Input;
  // Captures the handle rather than the object, which may be gone by the time this runs.
  pending->input = [handle] {
    runtime::DestroyDialog(handle);
    return std::intptr_t{0};
  };
  runtime::Call(handle, pending, std::chrono::milliseconds(0));
}

int RunMessageLoop() {
  Runtime& rt = Runtime::Get();
  auto queue = runtime::CurrentQueue();
  runtime::RunLoop([&] { return queue->quit; }, true);
  std::lock_guard<std::mutex> lock(rt.mutex);
  // Cleared so that a later loop on this queue does not end at once.
  queue->quit = false;
  return queue->quitCode;
}

void PostQuit(int code) {
  Runtime& rt = Runtime::Get();
  auto queue = runtime::CurrentQueue();
  std::lock_guard<std::mutex> lock(rt.mutex);
  queue->quit = true;
  queue->quitCode = code;
  queue->wake.notify_all();
}

}  // namespace platform
