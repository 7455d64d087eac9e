#pragma once
// The headless window runtime of the POSIX half: windows and controls are
// objects in one table, each belonging to the thread that made it. A message
// from another thread is queued for that thread and the sender waits until the
// thread's loop has handled it; a message on the owning thread is handled at
// once. Timers fire from the loop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/headless.h"

namespace platform::runtime {

using Clock = std::chrono::steady_clock;

// One queued piece of work for a thread: a message to deliver, or an input
// that the thread's loop carries out (a key goes through the dialog manager).
struct Pending {
  enum class Kind { Message, Input };
  Kind kind = Kind::Message;
  WindowHandle window = 0;
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::function<std::intptr_t()> input;
  bool done = false;
  bool delivered = false;  // false: the window went before the work was done
  std::intptr_t result = 0;
};

struct ThreadQueue {
  std::condition_variable wake;
  std::deque<std::shared_ptr<Pending>> items;
  bool quit = false;
  int quitCode = 0;
  int filterDepth = 0;  // RunMessageLoops running on this thread
  // The work being handled; an input that opens a modal loop (a button that
  // shows a dialog) counts as handled once that loop runs.
  std::shared_ptr<Pending> current;
};

struct Timer {
  unsigned interval = 0;
  Clock::time_point due;
};

struct Window {
  WindowHandle handle = 0;
  WindowHandle parent = 0;  // a control's dialog
  int controlId = 0;
  std::thread::id owner;
  std::shared_ptr<ThreadQueue> queue;

  // Dialogs.
  Dialog* dialog = nullptr;
  int templateId = 0;
  bool modal = false;
  bool initialised = false;
  bool ended = false;
  int endCode = 0;
  std::map<int, WindowHandle> controls;
  std::map<unsigned, Timer> timers;
  IconHandle bigIcon = 0;
  IconHandle smallIcon = 0;
  std::vector<headless::MenuItem> systemMenu;
  int drags = 0;
  bool centred = false;
  int focusId = 0;  // the control FocusControl gave the focus; 0: none was given it

  // Both.
  std::string text;
  std::vector<std::string> texts;
  bool visible = true;
  bool enabled = true;

  // Progress bars.
  int low = 0;
  int high = 100;
  int position = 0;
  int step = 10;
  std::vector<int> positions;
};

class Runtime {
 public:
  static Runtime& Get();

  std::mutex mutex;
  std::condition_variable replies;  // a Pending became done
  std::map<WindowHandle, std::unique_ptr<Window>> windows;
  std::map<int, std::vector<headless::ControlSpec>> templates;
  std::map<BrushHandle, long> brushes;
  std::set<DeviceContext> transparentContexts;
  std::vector<headless::MessageBoxRecord> messageBoxes;
  bool timersPaused = false;
  std::uintptr_t nextHandle = 0x10000;

  // Under the lock.
  Window* Find(WindowHandle handle);
  Window* FindControl(WindowHandle dialog, int id, bool make);
  WindowHandle MakeDialog(Dialog* dialog, int templateId, bool modal);
  // Removes a dialog with its controls and answers what was queued for them.
  void Remove(WindowHandle dialog);
};

// The calling thread's queue.
std::shared_ptr<ThreadQueue> CurrentQueue();

// Delivers a message on the window's own thread (the caller is that thread);
// the lock is not held.
std::intptr_t Deliver(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                      bool* handled = nullptr);

// Runs the calling thread's messages and timers until done() holds (checked
// under the lock). filter: the loop is RunMessageLoop's (modeless dialogs get
// the dialog manager).
void RunLoop(const std::function<bool()>& done, bool filter);

// Queues work for the window's thread and waits for it (without a limit when
// timeout is zero); runs it directly on the owning thread. False when the window
// is gone or the time ran out.
bool Call(WindowHandle window, std::shared_ptr<Pending> pending, std::chrono::milliseconds timeout);

// Queues work for the window's thread, the owner's own included, and returns
// at once; false when the window is gone.
bool Post(WindowHandle window, std::shared_ptr<Pending> pending);

// Destroys a dialog on its own thread: WM_DESTROY, then removal.
void DestroyDialog(WindowHandle dialog);

}  // namespace platform::runtime
