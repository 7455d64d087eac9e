#include "platform/message_box.h"

#include "posix/window_runtime.h"

namespace platform {

// No one to ask here: the box is recorded for the tests and answered with OK.
int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                   MessageBoxKind kind) {
  runtime::Runtime& rt = runtime::Runtime::Get();
  std::lock_guard<std::mutex> lock(rt.mutex);
  rt.messageBoxes.push_back({owner, text, caption, kind});
  return kIdOk;
}

}  // namespace platform
