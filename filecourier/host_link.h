#pragma once
// The lines that announce a send go to the chat host, which writes them to IRC
// (TransferDialog::SendHostLine).
#include <cstdint>

constexpr std::uint32_t kHostLineTag = 1924;   // dwData the host looks for
constexpr std::uint32_t kHostLineBytes = 512;  // one NUL-terminated line per block
