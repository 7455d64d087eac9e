#pragma once
#include <string>

namespace platform {

// The registered string with that id; false when there is none.
bool FindRegisteredString(unsigned id, std::string& text);

}  // namespace platform
