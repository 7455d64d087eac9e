#include "platform/window.h"

#include <cstddef>
#include <vector>

#include "win32/window_messages.h"
#include "win32/window_placement.h"
#include "win32/windows_support.h"

namespace platform {

namespace {
HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
HWND Control(WindowHandle dialog, int id) { return dialog ? GetDlgItem(AsHwnd(dialog), id) : nullptr; }
bool OwnThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }
}  // namespace

namespace win32 {
UINT ArmTimerMessage() {
  // Windows gives the same number for the same string throughout a session, so sender and receiver
  // agree without a fixed constant. The static registers it once.
  static const UINT message = RegisterWindowMessageA("TarvoWindowLayerArmTimer");
  return message;
}
UINT KillTimerMessage() {
  static const UINT message = RegisterWindowMessageA("TarvoWindowLayerKillTimer");
  return message;
}
}  // namespace win32

// The fields must sit at the same offsets for a COPYDATASTRUCT to be readable as a CopyDataRecord.
static_assert(sizeof(CopyDataRecord) == sizeof(COPYDATASTRUCT), "COPYDATASTRUCT layout");
static_assert(offsetof(CopyDataRecord, cbData) == offsetof(COPYDATASTRUCT, cbData), "COPYDATASTRUCT layout");
static_assert(offsetof(CopyDataRecord, lpData) == offsetof(COPYDATASTRUCT, lpData), "COPYDATASTRUCT layout");

std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  if (!window) return 0;
  return SendMessageA(AsHwnd(window), message, wParam, lParam);
}

bool PostWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  return window && PostMessageA(AsHwnd(window), message, wParam, lParam) != FALSE;
}

std::intptr_t SendCopyData(WindowHandle target, WindowHandle sender, std::uintptr_t tag,
                           const void* bytes, std::uint32_t size) {
  // The record may live on this stack frame because SendMessageA returns after the target has
  // handled it; a posted message would leave a dangling pointer.
  COPYDATASTRUCT record;
  record.dwData = tag;
  record.cbData = size;
  record.lpData = const_cast<void*>(bytes);
  return SendWindowMessage(target, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&record));
}

WindowHandle ControlHandle(WindowHandle dialog, int id) {
  return reinterpret_cast<WindowHandle>(Control(dialog, id));
}

void SetControlText(WindowHandle dialog, int id, const std::string& text) {
  if (HWND control = Control(dialog, id)) SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string GetControlText(WindowHandle dialog, int id) {
  HWND control = Control(dialog, id);
  if (!control) return std::string();
  return GetWindowTitle(reinterpret_cast<WindowHandle>(control));
}

void ShowControl(WindowHandle dialog, int id, bool show) {
  if (HWND control = Control(dialog, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void EnableControl(WindowHandle dialog, int id, bool enable) {
  if (HWND control = Control(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

void FocusControl(WindowHandle dialog, int id) {
  HWND control = Control(dialog, id);
  if (!control) return;
  SendMessageA(AsHwnd(dialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  // The template's default id would still win over the focused button.
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    SendMessageA(AsHwnd(dialog), DM_SETDEFID, static_cast<WPARAM>(id), 0);
  }
}

bool IsControlVisible(WindowHandle dialog, int id) {
  HWND control = Control(dialog, id);
  // Tests the control's own style bit. IsWindowVisible would also require visible parents and
  // report false while the dialog itself is still hidden.
  return control && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void SetWindowTitle(WindowHandle window, const std::string& title) {
  if (window) SetWindowTextA(AsHwnd(window), title.c_str());
}

std::string GetWindowTitle(WindowHandle window) {
  if (!window) return std::string();
  int length = GetWindowTextLengthA(AsHwnd(window));
  if (length <= 0) return std::string();
  // One extra byte for the NUL. The reported length can exceed the real one, so the string is cut
  // to what GetWindowTextA actually copied.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  int got = GetWindowTextA(AsHwnd(window), buffer.data(), length + 1);
  return std::string(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

void ShowTopWindow(WindowHandle window, int showCommand) {
  if (window) ShowWindow(AsHwnd(window), showCommand);
}

void CenterOnWorkArea(WindowHandle window) {
  RECT area;
  if (window && SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) win32::CentreWindowWithin(AsHwnd(window), area);
}

bool StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  if (!window) return false;
  HWND hwnd = AsHwnd(window);
  // SetTimer fails for another thread's window, so that case goes to the owning thread. The send
  // blocks until that thread answers, and a nonzero answer means the timer is armed.
  if (OwnThread(hwnd)) return SetTimer(hwnd, id, milliseconds, nullptr) != 0;
  return SendMessageA(hwnd, win32::ArmTimerMessage(), id, static_cast<LPARAM>(milliseconds)) != 0;
}

void StopTimer(WindowHandle window, unsigned id) {
  if (!window) return;
  HWND hwnd = AsHwnd(window);
  if (OwnThread(hwnd)) {
    KillTimer(hwnd, id);
  } else {
    // Blocks like the send in StartTimer, so the window's thread must still be handling messages
    // when a worker calls this.
    SendMessageA(hwnd, win32::KillTimerMessage(), id, 0);
  }
}

IconHandle LoadProgramIcon(int resourceId, IconSize size) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  // LoadIconA gives the shared icon at the system's standard size; the other sizes are loaded by
  // exact metrics to avoid scaling.
  if (size == IconSize::Default) return reinterpret_cast<IconHandle>(LoadIconA(module, MAKEINTRESOURCEA(resourceId)));
  bool large = size == IconSize::Large;
  return reinterpret_cast<IconHandle>(LoadImageA(module, MAKEINTRESOURCEA(resourceId), IMAGE_ICON,
                                                 GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON),
                                                 GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON), LR_DEFAULTCOLOR));
}

void SetWindowIcon(WindowHandle window, IconHandle icon, bool big) {
  SendWindowMessage(window, WM_SETICON, big ? ICON_BIG : ICON_SMALL, static_cast<LPARAM>(icon));
}

bool PaintMinimizedIcon(WindowHandle window, IconHandle icon) {
  HWND hwnd = AsHwnd(window);
  // Returning false before BeginPaint leaves the update region untouched, so the caller can still
  // paint normally.
  if (!window || !IsIconic(hwnd)) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(hwnd, &client);
  // The + 1 rounds an odd gap up: a 35-pixel client and a 32-pixel icon give (35 - 32 + 1) / 2 =
  // 2.
  int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, reinterpret_cast<HICON>(icon));
  EndPaint(hwnd, &paint);
  return true;
}

bool AppendSystemMenuItem(WindowHandle window, unsigned commandId, const std::string& text) {
  // FALSE asks for the window's own copy of the system menu, which may be changed without
  // affecting other windows.
  HMENU menu = window ? GetSystemMenu(AsHwnd(window), FALSE) : nullptr;
  if (!menu) return false;
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  return AppendMenuA(menu, MF_STRING, commandId, text.c_str()) != 0;
}

void StartWindowDrag(WindowHandle window, int x, int y) {
  // Poses as a press on the title bar, which starts the system's move loop. The message takes
  // screen coordinates, and posting returns before the drag begins.
  if (window) PostMessageA(AsHwnd(window), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(x, y));
}

void SetTransparentBackground(DeviceContext dc) { SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT); }

bool SolidBrush::Create(unsigned char red, unsigned char green, unsigned char blue) {
  // Releases the previous brush first, so repeated calls do not leak GDI objects.
  Delete();
  handle_ = reinterpret_cast<BrushHandle>(CreateSolidBrush(RGB(red, green, blue)));
  return handle_ != 0;
}

void SolidBrush::Delete() {
  if (handle_) DeleteObject(reinterpret_cast<HGDIOBJ>(handle_));
  // Zero marks the brush as gone, so a second Delete does nothing.
  handle_ = 0;
}

}  // namespace platform
