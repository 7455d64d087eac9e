#pragma once
// Tests only: inspecting and driving the POSIX half's headless windows.
//
// The drivers act as the user would: a press or a key goes to the window's own
// thread and is handled by its message loop (Escape and Enter through the dialog
// manager of a modal dialog or of RunMessageLoop). They block until handled, at
// most a few seconds, and report false when the window or control is missing,
// hidden or disabled, or nothing handled the input in time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/window.h"

namespace platform::headless {

// The controls of a template, made with its dialog (there are no .rc files here).
// Controls not listed are made on first use, visible and enabled, with no text.
struct ControlSpec {
  int id = 0;
  std::string text;
  bool visible = true;
  bool enabled = true;
};
void RegisterTemplate(int templateId, const std::vector<ControlSpec>& controls);

// The newest live dialog of the template, once its OnInitDialog has run; waits
// up to the limit; 0 when there is none.
WindowHandle WaitForDialog(int templateId, unsigned timeoutMilliseconds = 10000);
bool IsWindowAlive(WindowHandle window);

// Input.
bool PressButton(WindowHandle dialog, int id);
bool PressKey(WindowHandle dialog, unsigned key);  // kKeyReturn, kKeyEscape
bool ClickAt(WindowHandle dialog, int x, int y);   // left button, client coordinates
bool SystemCommand(WindowHandle window, unsigned command);
// Sends WM_TIMER for an armed timer now; false when the timer is not armed.
bool FireTimer(WindowHandle window, unsigned id);
// While paused, timers fire only through FireTimer.
void PauseTimers(bool paused);

// State of controls and windows.
std::string ControlText(WindowHandle dialog, int id);
std::vector<std::string> ControlTextHistory(WindowHandle dialog, int id);  // every text set
bool ControlVisible(WindowHandle dialog, int id);
bool ControlEnabled(WindowHandle dialog, int id);
std::vector<int> ProgressHistory(WindowHandle dialog, int id);  // every position set
int ProgressPos(WindowHandle dialog, int id);
int ProgressLow(WindowHandle dialog, int id);
int ProgressHigh(WindowHandle dialog, int id);
int ProgressStep(WindowHandle dialog, int id);
unsigned TimerInterval(WindowHandle window, unsigned id);  // 0 when not armed
IconHandle WindowIcon(WindowHandle window, bool big);
struct MenuItem {
  unsigned command = 0;
  std::string text;
};
std::vector<MenuItem> SystemMenu(WindowHandle window);
int DragCount(WindowHandle window);  // StartWindowDrag calls
bool WindowVisible(WindowHandle window);
bool WindowCentred(WindowHandle window);

// Sends WM_CTLCOLORSTATIC for a control as its painting would.
struct ControlColor {
  bool handled = false;
  BrushHandle brush = 0;
  bool transparent = false;
};
ControlColor QueryStaticColor(WindowHandle dialog, int id);
// The colour of a live brush as 0xRRGGBB; -1 once it is deleted or for no brush.
long BrushColor(BrushHandle brush);

// Message boxes shown so far; each is answered with OK at once.
struct MessageBoxRecord {
  WindowHandle owner = 0;
  std::string text;
  std::string caption;
  MessageBoxKind kind = MessageBoxKind::Plain;
};
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

}  // namespace platform::headless
