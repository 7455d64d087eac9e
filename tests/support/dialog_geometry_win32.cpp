#include "support/dialog_geometry.h"

#include "win32/windows_support.h"

namespace tarvo_test {

namespace {

std::string ClassOf(HWND control) {
  char name[64] = {};
  GetClassNameA(control, name, sizeof name);
  return name;
}

std::string TextOf(HWND control) {
  char text[512] = {};
  GetWindowTextA(control, text, sizeof text);
  return text;
}

// The room a push button leaves its text: its edge and the focus frame.
constexpr int kButtonEdge = 3;

// Where the text would need more room than the control gives; empty when it fits.
std::string TextOverflow(HWND control) {
  const std::string kind = ClassOf(control);
  const bool button = lstrcmpiA(kind.c_str(), "Button") == 0;
  if (!button && lstrcmpiA(kind.c_str(), "Static") != 0) return std::string();
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  if (!button && ((style & SS_TYPEMASK) == SS_BITMAP || (style & SS_TYPEMASK) == SS_ICON)) return std::string();
  std::string text = TextOf(control);
  if (text.empty()) return std::string();
  // A path field shortens its folders to "..." and keeps the name whole: the
  // name must fit on its line.
  const bool path = !button && (style & SS_PATHELLIPSIS) == SS_PATHELLIPSIS;
  if (path) {
    const std::size_t slash = text.find_last_of('\\');
    if (slash != std::string::npos) text = "...\\" + text.substr(slash + 1);
  }

  RECT room;
  GetClientRect(control, &room);
  if (button) InflateRect(&room, -kButtonEdge, -kButtonEdge);
  const int width = room.right - room.left;
  const int height = room.bottom - room.top;

  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT need = {0, 0, width, 0};
  // Statics wrap at words, as they draw; a button's text is one line.
  UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
  format |= button || path ? DT_SINGLELINE : DT_WORDBREAK;
  DrawTextA(dc, text.c_str(), -1, &need, format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);

  if (need.right - need.left <= width && need.bottom - need.top <= height) return std::string();
  return "needs " + std::to_string(need.right - need.left) + " x " + std::to_string(need.bottom - need.top) +
         ", has " + std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

Size ClientSize(void* dialog) {
  RECT client = {};
  GetClientRect(static_cast<HWND>(dialog), &client);
  return {client.right - client.left, client.bottom - client.top};
}

std::vector<std::string> CutOffControls(void* dialogHandle) {
  HWND dialog = static_cast<HWND>(dialogHandle);
  std::vector<std::string> found;
  RECT client;
  GetClientRect(dialog, &client);
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    if (!IsWindowVisible(control)) continue;
    const std::string name = std::to_string(GetDlgCtrlID(control)) + " \"" + TextOf(control) + "\" (" +
                             ClassOf(control) + "): ";
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.left < client.left || rect.top < client.top || rect.right > client.right ||
        rect.bottom > client.bottom) {
      found.push_back(name + "outside the client area");
    }
    const std::string overflow = TextOverflow(control);
    if (!overflow.empty()) found.push_back(name + overflow);
  }
  return found;
}

}  // namespace tarvo_test
