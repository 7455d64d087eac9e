// A tiny component for the registration tests: registering it creates the key
// HKCU\Software\TarvoTest\<TARVO_TEST_MARKER>, unregistering removes it. The
// marker name comes from the environment that regsvr32 inherits from the test.
#include <string>

#include "win32/windows_support.h"

namespace {

std::string MarkerKey() {
  char name[200] = {};
  const DWORD length = GetEnvironmentVariableA("TARVO_TEST_MARKER", name, sizeof name);
  if (length == 0 || length >= sizeof name) return std::string();
  return std::string("Software\\TarvoTest\\") + name;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  const std::string key = MarkerKey();
  if (key.empty()) return E_FAIL;
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return E_FAIL;
  }
  RegCloseKey(handle);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  const std::string key = MarkerKey();
  if (key.empty()) return E_FAIL;
  return RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str()) == ERROR_SUCCESS ? S_OK : E_FAIL;
}
