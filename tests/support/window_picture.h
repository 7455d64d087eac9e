#pragma once
// A window as it is on the screen, as the bytes of a 24-bit BMP file (Win32
// only): the pictures of the tests and of the demo.
#include <string>

namespace tarvo_test {

// Empty when the window is gone.
std::string WindowPicture(void* window);

}  // namespace tarvo_test
