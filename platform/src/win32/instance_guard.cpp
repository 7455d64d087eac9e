#include "platform/instance_guard.h"

#include "win32/windows_support.h"

// One copy for every running instance: the section is declared shared, so the
// loader maps the same page into each process of this image, and it is gone
// (back to its initial 0) once the last of them has ended. It must be
// initialised, or the variable would land in .bss instead of the section.
volatile LONG g_nBackgroundCount __attribute__((section("UpdateAp"), shared)) = 0;

namespace platform {

int BackgroundInstanceCount() {
  return static_cast<int>(InterlockedCompareExchange(&g_nBackgroundCount, 0, 0));
}

void AddBackgroundInstance() { InterlockedIncrement(&g_nBackgroundCount); }

void RemoveBackgroundInstance() { InterlockedDecrement(&g_nBackgroundCount); }

}  // namespace platform
