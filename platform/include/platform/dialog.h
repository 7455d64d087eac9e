#pragma once
// Dialogs from templates, modal or modeless, with one handler per message and
// the object kept in the window's user data (DWLP_USER on Win32).
//
// Modal: DoModal runs the dialog's own loop on the calling thread and returns
// the EndDialog code. Modeless: Create makes the window (OnInitDialog has run
// when it returns) and registers it with RunMessageLoop, whose filter gives each
// message to the dialog manager (IsDialogMessageA) so that Tab, Enter and Escape
// work; the loop returns the code of PostQuit.
//
// The dialog manager turns Enter into a command with the default button's id
// (IDOK without one) and Escape into IDCANCEL; OnCommand hands those two to
// OnOK and OnCancel.
#include <atomic>
#include <cstdint>

#include "platform/window.h"

namespace platform {

class Dialog {
 public:
  Dialog() = default;
  virtual ~Dialog();  // destroys a window that is still there
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // -1 when the window could not be made.
  int DoModal(int templateId, WindowHandle owner = 0);
  // False when no window is left after initialisation (OnInitDialog may destroy it).
  bool Create(int templateId, WindowHandle owner = 0);

  WindowHandle Handle() const { return m_hWnd.load(); }
  // Ends a modal dialog's loop with the code; may be called from any thread.
  void EndDialog(int result);
  // Destroys the window now (on the dialog's thread); Handle() is 0 afterwards.
  void DestroyWindow();

  // Routes one message to the handlers below; true when a handler took it.
  // Used by the window halves, not by callers.
  bool HandleWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                           std::intptr_t& result);

 protected:
  // WM_INITDIALOG; true lets the dialog manager set the focus.
  virtual bool OnInitDialog() { return true; }
  // WM_COMMAND. The default hands IDOK to OnOK and IDCANCEL to OnCancel.
  virtual void OnCommand(int id, int notification);
  // Defaults: a modal dialog ends with IDOK or IDCANCEL; a modeless one does nothing.
  virtual void OnOK();
  virtual void OnCancel();
  // WM_TIMER.
  virtual void OnTimer(unsigned id) { (void)id; }
  // Every other message (WM_COPYDATA, WM_CLOSE, WM_DESTROY, WM_LBUTTONDOWN,
  // WM_CTLCOLOR*, WM_SYSCOMMAND, WM_PAINT, WM_QUERYDRAGICON, ...). Return true and
  // set result when handled; false leaves the message to the default handling.
  virtual bool OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                         std::intptr_t& result);

  bool IsModal() const { return m_bModal; }

 private:
  friend struct DialogAccess;  // the window halves
  std::atomic<WindowHandle> m_hWnd{0};
  bool m_bModal = false;
};

// The calling thread's message loop for modeless dialogs; returns the quit code.
int RunMessageLoop();
// Ends the calling thread's RunMessageLoop with the code (PostQuitMessage).
void PostQuit(int code);

}  // namespace platform
