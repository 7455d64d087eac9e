// A hook library for the end-to-end tests: once the test has hooked the
// updater's dialog thread with it (SetWindowsHookEx, WH_CALLWNDPROCRET), the
// system loads it into the updater, where it appends every text given to the
// message control to the file that E2E_TEXT_LOG names, one text a record.
// The job's texts reach the dialog's thread as reports it posts (one message
// each, WM_APP + 1 with wParam 1 for a text or the end); the dialog's thread
// sets them.
//
// With E2E_AT_TEXT=N also hooked (WH_CALLWNDPROC), something happens while
// the Nth text is being given, before the dialog's thread handles it:
// E2E_AT_TEXT_DO=cancel presses Cancel there; =hold writes E2E_TEXT_LOG.held
// and holds the dialog's thread for good (until the test ends the process).
// The job is held too: the library stands between the program and user32's
// PostMessageA, and the job's thread, once it has posted the Nth text, waits
// there until the dialog's thread has acted on it (for good with =hold). The
// job is held exactly where the case needs it, whatever the machine's speed.
//
// With E2E_HOLD_AT_MOVE or E2E_HOLD_AT_CREATE set, the library, once loaded
// into the updater, stands between the program and kernel32's MoveFileA,
// MoveFileExA or CreateFileA (the entries of its import table): the first such call that
// names a path holding that text writes E2E_TEXT_LOG.held and holds its thread
// for good, before the call. A pass is held before one given file step.
#include "win32/windows_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const int kMessageControl = 1007;
int textsSeen = 0;  // by the WH_CALLWNDPROC hook, on the dialog's thread only
// The job's report message and its wParam for a text or the end.
const UINT kReportMessage = WM_APP + 1;
const WPARAM kTextReport = 1;
LONG textsPosted = 0;            // by any thread of the updater
HANDLE actedAtText = nullptr;    // set once the dialog's thread acted on the Nth text
DWORD dialogThread = 0;          // the thread the hooks run on

bool IsMessageText(HWND control, UINT message, LPARAM text) {
  return message == WM_SETTEXT && text && GetDlgCtrlID(control) == kMessageControl;
}

[[noreturn]] void HoldHere() {
  if (const char* log = std::getenv("E2E_TEXT_LOG")) {
    if (std::FILE* f = std::fopen((std::string(log) + ".held").c_str(), "wb")) std::fclose(f);
  }
  for (;;) Sleep(INFINITE);
}

bool Names(const char* variable, const char* path) {
  const char* text = std::getenv(variable);
  return text && *text && path && std::strstr(path, text);
}

using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
PostFn realPost = nullptr;

BOOL WINAPI HeldPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const BOOL posted = realPost(window, message, wParam, lParam);
  if (message != kReportMessage || wParam != kTextReport) return posted;
  const char* at = std::getenv("E2E_AT_TEXT");
  const char* what = std::getenv("E2E_AT_TEXT_DO");
  // The dialog's own thread cannot wait for itself: it acts on the text next.
  if (at && what && InterlockedIncrement(&textsPosted) == std::atoi(at) && GetCurrentThreadId() != dialogThread) {
    if (!std::strcmp(what, "hold")) {
      for (;;) Sleep(INFINITE);
    }
    WaitForSingleObject(actedAtText, 30000);
  }
  return posted;
}

using MoveFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using MoveExFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using CreateFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
MoveFn realMove = nullptr;
MoveExFn realMoveEx = nullptr;
CreateFn realCreate = nullptr;

BOOL WINAPI HeldMove(LPCSTR from, LPCSTR to) {
  if (Names("E2E_HOLD_AT_MOVE", from) || Names("E2E_HOLD_AT_MOVE", to)) HoldHere();
  return realMove(from, to);
}

BOOL WINAPI HeldMoveEx(LPCSTR from, LPCSTR to, DWORD flags) {
  if (Names("E2E_HOLD_AT_MOVE", from) || Names("E2E_HOLD_AT_MOVE", to)) HoldHere();
  return realMoveEx(from, to, flags);
}

HANDLE WINAPI HeldCreate(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model) {
  if (Names("E2E_HOLD_AT_CREATE", path)) HoldHere();
  return realCreate(path, access, share, security, disposition, flags, model);
}

// Points the program's import of the library's name at replacement; the
// entry it held before, or null when the program does not import it.
void* Redirect(const char* name, void* replacement, const char* library = "kernel32.dll") {
  BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return nullptr;
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), library) != 0 || !dll->OriginalFirstThunk) {
      continue;
    }
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* entry = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(entry->Name), name) != 0) continue;
      DWORD was;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return nullptr;
      void* before = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
      return before;
    }
  }
  return nullptr;
}

// Only the updater is held: the test loads this library too.
bool IsTheUpdater() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  const char kName[] = "\\Update.exe";
  return n >= sizeof kName - 1 && n < sizeof path && lstrcmpiA(path + n - (sizeof kName - 1), kName) == 0;
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH && IsTheUpdater()) {
    if (std::getenv("E2E_HOLD_AT_MOVE")) {
      realMove = reinterpret_cast<MoveFn>(Redirect("MoveFileA", reinterpret_cast<void*>(&HeldMove)));
      realMoveEx = reinterpret_cast<MoveExFn>(Redirect("MoveFileExA", reinterpret_cast<void*>(&HeldMoveEx)));
    }
    if (std::getenv("E2E_HOLD_AT_CREATE")) {
      realCreate = reinterpret_cast<CreateFn>(Redirect("CreateFileA", reinterpret_cast<void*>(&HeldCreate)));
    }
    if (std::getenv("E2E_AT_TEXT")) {
      actedAtText = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      realPost = reinterpret_cast<PostFn>(Redirect("PostMessageA", reinterpret_cast<void*>(&HeldPost), "user32.dll"));
    }
  }
  return TRUE;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK ActAtText(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    const char* at = std::getenv("E2E_AT_TEXT");
    const char* what = std::getenv("E2E_AT_TEXT_DO");
    dialogThread = GetCurrentThreadId();
    if (IsMessageText(call->hwnd, call->message, call->lParam) && at && what && ++textsSeen == std::atoi(at)) {
      if (!std::strcmp(what, "cancel")) {
        SendMessageA(GetParent(call->hwnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (actedAtText) SetEvent(actedAtText);
      } else if (!std::strcmp(what, "hold")) {
        HoldHere();
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK RecordText(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (IsMessageText(call->hwnd, call->message, call->lParam)) {
      if (const char* log = std::getenv("E2E_TEXT_LOG")) {
        if (std::FILE* f = std::fopen(log, "ab")) {
          // The texts hold line breaks; a record ends with a NUL.
          std::fputs(reinterpret_cast<const char*>(call->lParam), f);
          std::fputc('\0', f);
          std::fclose(f);
        }
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
