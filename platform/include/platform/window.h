#pragma once
// Windows and their messages, as far as the logic shared by both builds needs
// them. On Win32 a WindowHandle is the HWND; the POSIX half runs a headless
// window runtime with the same threading: a window belongs to the thread that
// runs its message loop, and a send from another thread blocks until that
// thread has handled the message.
#include <cstdint>

namespace platform {

using WindowHandle = std::uintptr_t;  // 0: no window

// Message numbers, with their Win32 values.
constexpr unsigned kMsgSetText = 0x000C;          // WM_SETTEXT, lParam: const char*
constexpr unsigned kMsgCopyData = 0x004A;         // WM_COPYDATA
constexpr unsigned kMsgProgressSetRange = 0x0401; // PBM_SETRANGE
constexpr unsigned kMsgProgressSetPos = 0x0402;   // PBM_SETPOS
constexpr unsigned kMsgProgressSetStep = 0x0404;  // PBM_SETSTEP

// SendMessageA: returns when the window's thread has handled the message; 0 for no window.
std::intptr_t SendWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                std::intptr_t lParam);

}  // namespace platform
