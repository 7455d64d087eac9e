#pragma once
// The threads that run transfers. A caller may let a transfer go (FetchText at
// its time-out) while the transfer's thread still waits inside the HTTP
// library; at its exit the process waits for such threads, for a while, so
// that none runs on while the program's statics and libraries go away.
#include <functional>

// Runs the procedure on a thread of its own; false when no thread could be made.
bool StartTransferThread(std::function<void()> procedure);
