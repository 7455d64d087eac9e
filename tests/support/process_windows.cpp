#include "support/process_windows.h"

#include <cstring>

namespace tarvo_test {
namespace {

struct Search {
  DWORD process;
  const std::function<bool(HWND)>& match;
  HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (owner == search->process && IsWindowVisible(window) && !std::strcmp(cls, "#32770") && search->match(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindProcessDialog(DWORD process, const std::function<bool(HWND)>& match) {
  Search search{process, match, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace tarvo_test
