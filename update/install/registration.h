#pragma once
// Registration of a component with regsvr32. It cannot be undone, so the
// transaction starts it at Commit.
#include <string>

// Starts regsvr32 hidden for the path ("/s", or "/u /s"), without waiting.
void StartRegistration(bool unregister, const std::string& path);
