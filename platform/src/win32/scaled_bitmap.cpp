// Display scaling of a dialog: its dots per inch, its controls' places, its
// client size, and a bitmap resource drawn larger with bilinear filtering.
#include "platform/window.h"

#include <cstring>
#include <vector>

#include "common/pixel_scale.h"
#include "win32/windows_support.h"

namespace platform {

namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The resource's pixels as 32-bit BGRA, rows from the top; false when it cannot be read.
bool ReadBitmap(int resourceId, std::vector<std::uint32_t>& pixels, int& width, int& height) {
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP info = {};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  width = info.bmWidth;
  height = info.bmHeight;
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  return rows == height;
}

// A top-down 32-bit section holding the pixels, opaque.
HBITMAP MakeBitmap(const std::vector<std::uint32_t>& pixels, int width, int height) {
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) return nullptr;
  auto* out = static_cast<std::uint32_t*>(bits);
  // Version 6 of the common controls blends a 32-bit picture by its alpha.
  for (std::size_t i = 0; i < pixels.size(); ++i) out[i] = pixels[i] | 0xFF000000u;
  return section;
}

}  // namespace

int WindowDpi(WindowHandle window) {
  HDC dc = GetDC(AsHwnd(window));
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(AsHwnd(window), dc);
  return dpi > 0 ? dpi : 96;
}

void PlaceControl(WindowHandle dialog, int id, int x, int y, int width, int height) {
  if (HWND control = dialog ? GetDlgItem(AsHwnd(dialog), id) : nullptr) {
    SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void SetClientSize(WindowHandle window, int width, int height) {
  HWND hwnd = AsHwnd(window);
  RECT frame = {0, 0, width, height};
  if (!hwnd || !AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)))) {
    return;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ShowScaledBitmap(WindowHandle dialog, int id, int resourceId, int width, int height) {
  HWND control = dialog ? GetDlgItem(AsHwnd(dialog), id) : nullptr;
  std::vector<std::uint32_t> source;
  int sourceWidth = 0, sourceHeight = 0;
  if (!control || !ReadBitmap(resourceId, source, sourceWidth, sourceHeight)) return false;
  const std::vector<std::uint32_t> scaled = pixels::ScaleBilinear(source, sourceWidth, sourceHeight, width, height);
  HBITMAP picture = scaled.empty() ? nullptr : MakeBitmap(scaled, width, height);
  if (!picture) return false;
  HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
  if (old && old != picture) DeleteObject(old);
  SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace platform
