/*
 * Connects Dialog objects to Win32 dialog windows. DoModal and Create pass the object's address to
 * Windows; DialogProcedure stores it in the window's DWLP_USER slot at WM_INITDIALOG and hands
 * later messages to HandleWindowMessage. WM_NCDESTROY or the destructor cuts that link. The list
 * of modeless dialogs and the modal flag are per thread, so a dialog must be created, served by
 * RunMessageLoop and destroyed on the same thread.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <vector>

#include "win32/window_messages.h"
#include "win32/windows_support.h"
// After <windows.h>, which it needs.
#include <commctrl.h>

namespace platform {

struct DialogAccess {
  static void Attach(Dialog& dialog, HWND window, bool modal) {
    dialog.m_hWnd = reinterpret_cast<WindowHandle>(window);
    dialog.m_bModal = modal;
  }
  static void Detach(Dialog& dialog) { dialog.m_hWnd = 0; }
  static bool Modal(const Dialog& dialog) { return dialog.m_bModal; }
};

namespace {

// The modeless dialogs of this thread, for RunMessageLoop's filter.
thread_local std::vector<HWND> t_modeless;

// Set while a dialog is being made, so that WM_INITDIALOG knows whether it is modal.
thread_local bool t_creatingModal = false;

void EnsureCommonControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)done;
}

// Messages whose answer is the dialog procedure's own return value.
bool ReturnsDirectly(UINT message) {
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_QUERYDRAGICON ||
         message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM;
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* dialog;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<Dialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    // The flag is read before the handler below runs, since a dialog opened from there changes it.
    DialogAccess::Attach(*dialog, window, t_creatingModal);
    if (!t_creatingModal) t_modeless.push_back(window);
  } else {
    dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
  }
  // Windows sends some messages, WM_SETFONT for one, before WM_INITDIALOG; the slot is still 0
  // then.
  if (!dialog) return FALSE;

  // Timers are set and killed on the window's own thread, so the request arrives as a message, for
  // arming with the id in wParam and the milliseconds in lParam.
  if (message == win32::ArmTimerMessage() || message == win32::KillTimerMessage()) {
    BOOL done = message == win32::ArmTimerMessage()
                    ? SetTimer(window, wParam, static_cast<UINT>(lParam), nullptr) != 0
                    : KillTimer(window, wParam);
    SetWindowLongPtrA(window, DWLP_MSGRESULT, done);
    return TRUE;
  }

  std::intptr_t result = 0;
  bool handled = dialog->HandleWindowMessage(message, wParam, static_cast<std::intptr_t>(lParam), result);
  // The last message: the handler has run with the handle still set, and must not have deleted the
  // object, which is used below.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, DWLP_USER, 0);
    t_modeless.erase(std::remove(t_modeless.begin(), t_modeless.end(), window), t_modeless.end());
    DialogAccess::Detach(*dialog);
  }
  // Windows reads this return value itself to decide on the default focus.
  if (message == WM_INITDIALOG) return static_cast<INT_PTR>(result);
  if (!handled) return FALSE;
  if (ReturnsDirectly(message)) return static_cast<INT_PTR>(result);
  SetWindowLongPtrA(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(result));
  return TRUE;
}

}  // namespace

Dialog::~Dialog() {
  if (HWND window = reinterpret_cast<HWND>(Handle())) {
    // The window must not call back into a half-destroyed object.
    SetWindowLongPtrA(window, DWLP_USER, 0);
    // With the slot cleared, WM_NCDESTROY no longer reaches the code that takes the window off the
    // list.
    t_modeless.erase(std::remove(t_modeless.begin(), t_modeless.end(), window), t_modeless.end());
    ::DestroyWindow(window);
  }
}

int Dialog::DoModal(int templateId, WindowHandle owner) {
  EnsureCommonControls();
  t_creatingModal = true;
  INT_PTR code = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), reinterpret_cast<HWND>(owner),
                                 DialogProcedure, reinterpret_cast<LPARAM>(this));
  t_creatingModal = false;
  return static_cast<int>(code);
}

bool Dialog::Create(int templateId, WindowHandle owner) {
  EnsureCommonControls();
  t_creatingModal = false;
  HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId),
                                   reinterpret_cast<HWND>(owner), DialogProcedure, reinterpret_cast<LPARAM>(this));
  // Handle() is 0 if the window was destroyed again during creation.
  return window != nullptr && Handle() != 0;
}

void Dialog::EndDialog(int result) {
  // Windows leaves the modal loop once the running procedure has returned.
  if (HWND window = reinterpret_cast<HWND>(Handle())) ::EndDialog(window, result);
}

void Dialog::DestroyWindow() {
  if (HWND window = reinterpret_cast<HWND>(Handle())) ::DestroyWindow(window);
}

int RunMessageLoop() {
  MSG message;
  for (;;) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return -1;
    bool taken = false;
    // A copy, because handlers run from IsDialogMessageA can open or close dialogs and change the
    // list.
    for (HWND dialog : std::vector<HWND>(t_modeless)) {
      if (IsDialogMessageA(dialog, &message)) {
        taken = true;
        break;
      }
    }
    // The dialog manager has already dispatched it, so a second dispatch would handle it twice.
    if (taken) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Ends the loop of the calling thread, with code as its result.
void PostQuit(int code) { PostQuitMessage(code); }

}  // namespace platform
