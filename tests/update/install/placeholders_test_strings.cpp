// The strings the placeholder tests load, as a POSIX program registers them at
// start; the Win32 build carries the same in placeholders_test.rc.
#include "platform/resources.h"

namespace {

const platform::ResourceString kStrings[] = {
    {103, "<TARGETDIR>\\Tarvo.exe"},
    {105, "127.0.0.1"},
};

const bool kRegistered = (platform::RegisterResourceStrings(kStrings, sizeof kStrings / sizeof kStrings[0]), true);

}  // namespace
