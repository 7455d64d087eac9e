#pragma once
// Windows and their messages, as far as the logic shared by both builds needs
// them. On Win32 a WindowHandle is the HWND; the POSIX half runs a headless
// window runtime with the same threading: a window belongs to the thread that
// runs its message loop, and a send from another thread blocks until that
// thread has handled the message.
//
// Controls are addressed by their dialog and id, as in a dialog template. Every
// change of a control made from a worker thread travels as a window message, so
// it is handled on the dialog's own thread: sent (the worker waits) unless it
// is posted (ProgressBar::PostPos).
//
// Names avoid the Win32 macros (SendMessage, PostMessage, ...) on purpose.
#include <cstdint>
#include <string>

namespace platform {

using WindowHandle = std::uintptr_t;  // 0: no window
using IconHandle = std::uintptr_t;    // 0: no icon
using BrushHandle = std::uintptr_t;   // 0: no brush
using DeviceContext = std::uintptr_t; // the HDC of a WM_CTLCOLOR* message's wParam

// Message numbers, with their Win32 values.
constexpr unsigned kMsgDestroy = 0x0002;          // WM_DESTROY
constexpr unsigned kMsgEnable = 0x000A;           // WM_ENABLE, wParam: enabled
constexpr unsigned kMsgSetText = 0x000C;          // WM_SETTEXT, lParam: const char*
constexpr unsigned kMsgPaint = 0x000F;            // WM_PAINT
constexpr unsigned kMsgClose = 0x0010;            // WM_CLOSE
constexpr unsigned kMsgShowWindow = 0x0018;       // WM_SHOWWINDOW, wParam: shown
constexpr unsigned kMsgQueryDragIcon = 0x0037;    // WM_QUERYDRAGICON
constexpr unsigned kMsgCopyData = 0x004A;         // WM_COPYDATA, lParam: const CopyDataRecord*
constexpr unsigned kMsgSetIcon = 0x0080;          // WM_SETICON, wParam: 1 big, 0 small
constexpr unsigned kMsgKeyDown = 0x0100;          // WM_KEYDOWN, wParam: key code
constexpr unsigned kMsgInitDialog = 0x0110;       // WM_INITDIALOG
constexpr unsigned kMsgCommand = 0x0111;          // WM_COMMAND, wParam: id | notification << 16
constexpr unsigned kMsgSysCommand = 0x0112;       // WM_SYSCOMMAND, wParam: command
constexpr unsigned kMsgTimer = 0x0113;            // WM_TIMER, wParam: timer id
constexpr unsigned kMsgCtlColorFirst = 0x0132;    // WM_CTLCOLORMSGBOX
constexpr unsigned kMsgCtlColorStatic = 0x0138;   // WM_CTLCOLORSTATIC, wParam: DC, lParam: control
constexpr unsigned kMsgCtlColorLast = 0x0138;
constexpr unsigned kMsgLButtonDown = 0x0201;      // WM_LBUTTONDOWN, lParam: x | y << 16 (client)
constexpr unsigned kMsgUser = 0x0400;             // WM_USER
constexpr unsigned kMsgProgressSetRange = 0x0401; // PBM_SETRANGE, lParam: low | high << 16
constexpr unsigned kMsgProgressSetPos = 0x0402;   // PBM_SETPOS, wParam: position
constexpr unsigned kMsgProgressSetStep = 0x0404;  // PBM_SETSTEP, wParam: step
constexpr unsigned kMsgProgressGetPos = 0x0408;   // PBM_GETPOS

// Command ids that the dialog manager sends for Enter and Escape.
constexpr int kIdOk = 1;      // IDOK
constexpr int kIdCancel = 2;  // IDCANCEL
constexpr int kButtonClicked = 0;  // BN_CLICKED
// Key codes.
constexpr unsigned kKeyReturn = 0x0D;  // VK_RETURN
constexpr unsigned kKeyEscape = 0x1B;  // VK_ESCAPE

constexpr unsigned LowWord(std::uintptr_t value) { return static_cast<unsigned>(value & 0xFFFF); }
constexpr unsigned HighWord(std::uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFF); }
constexpr std::intptr_t MakeLong(unsigned low, unsigned high) {
  return static_cast<std::intptr_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// SendMessageA: returns when the window's thread has handled the message; 0 for no window.
std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam);

// PostMessageA: queues the message for the window's thread and returns at once
// (false for no window). The parameters must not point at the caller's memory.
// Posted messages are handled in the order posted.
bool PostWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// The record of a WM_COPYDATA message, with the layout of Win32's COPYDATASTRUCT.
struct CopyDataRecord {
  std::uintptr_t dwData;  // the sender's tag
  std::uint32_t cbData;   // bytes at lpData
  const void* lpData;
};
// Sends WM_COPYDATA to a window (of this or another process) and returns its
// answer once the target has handled it; 0 for no window.
std::intptr_t SendCopyData(WindowHandle target, WindowHandle sender, std::uintptr_t tag,
                           const void* bytes, std::uint32_t size);

// Controls of a dialog, by id. The setters are synchronous window messages, so a
// worker may call them; they do nothing for a missing window or control.
WindowHandle ControlHandle(WindowHandle dialog, int id);
void SetControlText(WindowHandle dialog, int id, const std::string& text);
std::string GetControlText(WindowHandle dialog, int id);
void ShowControl(WindowHandle dialog, int id, bool show);
void EnableControl(WindowHandle dialog, int id, bool enable);
// Moves the dialog's focus to the control as the dialog manager does; a push
// button given the focus becomes the default one, where Enter goes.
void FocusControl(WindowHandle dialog, int id);
bool IsControlVisible(WindowHandle dialog, int id);

// The title of a top-level window (with no caption it shows in the task bar only).
void SetWindowTitle(WindowHandle window, const std::string& title);
std::string GetWindowTitle(WindowHandle window);

// Shows a top-level window with a show command (SW_* value; 1 is SW_SHOWNORMAL).
void ShowTopWindow(WindowHandle window, int showCommand);
// Centres a window on the work area of the screen.
void CenterOnWorkArea(WindowHandle window);

// Display scaling: the dots per inch the window is drawn at (96 at 100 %; the
// POSIX half has no display and says 96).
int WindowDpi(WindowHandle window);
// Moves and sizes a dialog's control, in client pixels.
void PlaceControl(WindowHandle dialog, int id, int x, int y, int width, int height);
// Sizes a top-level window so that its client area is width x height.
void SetClientSize(WindowHandle window, int width, int height);
// Shows the program's bitmap resource in the dialog's picture control, scaled
// to width x height with bilinear filtering, and sizes the control to it; false
// when the bitmap cannot be had. The control keeps the picture for its life.
bool ShowScaledBitmap(WindowHandle dialog, int id, int resourceId, int width, int height);

// Timers of a window: WM_TIMER with the id every interval, on the window's own
// thread, until stopped. May be armed from any thread.
bool StartTimer(WindowHandle window, unsigned id, unsigned milliseconds);
void StopTimer(WindowHandle window, unsigned id);

// Icons from the program's resources. Default is the icon's own size
// (LoadIconA); Large and Small are sized by the system's icon metrics.
enum class IconSize { Default, Large, Small };
IconHandle LoadProgramIcon(int resourceId, IconSize size = IconSize::Default);
// WM_SETICON: the big (title bar, task switcher) or the small icon.
void SetWindowIcon(WindowHandle window, IconHandle icon, bool big);
// Inside WM_PAINT: when the window is minimised, erases the icon background and
// draws the icon centred in the client area, and returns true; false when the
// window is not minimised (the caller lets default painting happen).
bool PaintMinimizedIcon(WindowHandle window, IconHandle icon);

// Appends a separator and a command item to the window's system menu; false
// when the window has no system menu.
bool AppendSystemMenuItem(WindowHandle window, unsigned commandId, const std::string& text);

// Lets the system move the window while the left button stays down, as if the
// press at this client point had been on a caption (WM_NCLBUTTONDOWN, HTCAPTION).
void StartWindowDrag(WindowHandle window, int x, int y);

// Inside WM_CTLCOLOR*: text drawn on a transparent background.
void SetTransparentBackground(DeviceContext dc);

// A solid brush, deleted with its owner or by Delete.
class SolidBrush {
 public:
  SolidBrush() = default;
  ~SolidBrush() { Delete(); }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;

  // Replaces any brush held; false when the system gives none.
  bool Create(unsigned char red, unsigned char green, unsigned char blue);
  void Delete();
  BrushHandle Handle() const { return handle_; }

 private:
  BrushHandle handle_ = 0;
};

// The standard progress bar control, through its PBM_* messages (synchronous,
// so a worker thread may move it).
class ProgressBar {
 public:
  void Attach(WindowHandle control) { m_hWnd = control; }
  WindowHandle Handle() const { return m_hWnd; }
  void SetRange(int low, int high);
  void SetPos(int position);
  // The same, posted: the caller never waits for the bar's thread.
  void PostPos(int position);
  void SetStep(int step);

 private:
  WindowHandle m_hWnd = 0;
};

}  // namespace platform
