#pragma once
// The link to the chat host that started the program: one block at a time,
// handed over synchronously, so that the host has taken a block before the next
// one goes out.
//
// Win32: a WM_COPYDATA message sent (SendMessageA) to the host's window, wParam
// the sender's window, dwData the tag, the block as the data.
// POSIX, without window messages: the host number from the command line names a
// local stream socket (abstract name HostChannelName(host)). Each block goes in
// its own connection as a frame, integers little-endian:
//   u32 tag, u32 size, u64 sender window, then the size bytes of the block;
// the host answers one byte once it has taken the block.
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace platform {

// False when the host could not be reached; the host's own answer is not kept.
bool SendToHost(WindowHandle host, WindowHandle sender, std::uint32_t tag, const void* block,
                std::uint32_t size);

// The POSIX socket name (without the leading NUL of the abstract namespace)
// that a host number stands for.
std::string HostChannelName(WindowHandle host);

}  // namespace platform
