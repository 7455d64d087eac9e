#pragma once
#include <string>

namespace tarvo_test {
// A file of the build tree, known at build time by its Unix path, as a Win32
// program under Wine names it (drive Z: is the Unix root).
std::string WindowsPathOf(const std::string& unixPath);
}  // namespace tarvo_test
