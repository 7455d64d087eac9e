// The sending side of a DCC transfer, fed any acknowledgements: a real
// loopback connection whose peer has written the acknowledgements and ended
// its side, while a thread of this program reads what the engine sends. The
// engine's send runs to its end in this thread, as its worker would.
//
// Input: one byte of settings (bit 0: the offer is 2^32 bytes larger; bits 1
// and 2: the window, 1 to 4 blocks), two bytes of the offered size's low part
// (big-endian, 0 taken as 1), then the acknowledgements, 4 bytes each (at most
// kMostAcks are used). The file holds bytes past the offered size, which must
// never be sent; a large offer is a sparse file.
//
// Checked: the stream is the file from 0, or its first block and then the
// file from the resume position that the first acknowledgement names, and
// never reaches past the offer; the send completes only on an
// acknowledgement equal to the size modulo 2^32, with the size acknowledged.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filecourier/dcc_engine.h"
#include "filecourier/rate_stats.h"
#include "fuzz/dcc_quiet_observer.h"
#include "fuzz/fuzz_support.h"
#include "platform/net.h"

namespace {

constexpr std::size_t kMostAcks = 32;
// How far past a resume position the file is written: more than the most
// that kMostAcks acknowledgements of the largest window let the engine send.
constexpr std::uint64_t kWrittenAfterJump = (kMostAcks + 2) * 4 * kBlockSize;
constexpr std::uint64_t kGuardBytes = 4096;
constexpr unsigned char kPastOffer = 0xEE;

// The byte at a position of the file, inside the offer.
unsigned char ByteAt(std::uint64_t position) {
  return static_cast<unsigned char>((position * 7 + 3 + (position >> 32) * 11) % 251);
}

// Writes the offered bytes of [from, to) and nothing else (the rest of a large
// file stays a hole of zeros).
void WriteRange(int fd, std::uint64_t from, std::uint64_t to) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(to - from));
  for (std::uint64_t p = from; p < to; ++p) bytes[static_cast<std::size_t>(p - from)] = ByteAt(p);
  fuzz::Require(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(from)) ==
                    static_cast<ssize_t>(bytes.size()),
                "the file can be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool large = (data[0] & 1) != 0;
  const std::uint32_t window = kBlockSize * (1 + ((data[0] >> 1) & 3));
  std::uint64_t offered = (std::uint64_t{data[1]} << 8) | data[2];
  if (offered == 0) offered = 1;
  if (large) offered += std::uint64_t{1} << 32;
  std::vector<std::uint32_t> acks;
  for (std::size_t i = 3; i + 4 <= size && acks.size() < kMostAcks; i += 4) {
    acks.push_back((std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                   (std::uint32_t{data[i + 2]} << 8) | data[i + 3]);
  }

  // The file: the first block, the bytes after a jump to the first
  // acknowledgement, and bytes past the offer that no send may reach.
  const std::string folder = fuzz::ScratchFolder() + "\\send";
  fuzz::ResetFolder(folder);
  const std::string file = folder + "\\file.bin";
  const int fd = ::open(fuzz::NativePath(file).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  fuzz::Require(fd >= 0, "the file can be made");
  const std::uint64_t first = std::min<std::uint64_t>(kBlockSize, offered);
  WriteRange(fd, 0, first);
  const std::uint64_t jump = acks.empty() ? 0 : acks[0];
  if (jump > first && jump < offered) WriteRange(fd, jump, std::min(offered, jump + kWrittenAfterJump));
  if (large) WriteRange(fd, std::max(first, offered - std::min<std::uint64_t>(offered, kWrittenAfterJump)), offered);
  const std::vector<unsigned char> guard(kGuardBytes, kPastOffer);
  fuzz::Require(::pwrite(fd, guard.data(), guard.size(), static_cast<off_t>(offered)) ==
                    static_cast<ssize_t>(guard.size()),
                "the file can be written");
  ::close(fd);

  // The connection: the peer's acknowledgements wait in the socket, then its end.
  const platform::SocketHandle listening = platform::OpenStreamSocket();
  std::uint32_t port = 0;
  fuzz::Require(listening != platform::kNoSocket && platform::BindAnyPort(listening) &&
                    platform::LocalPort(listening, port) && platform::Listen(listening, 1),
                "a loopback port listens");
  // Through the platform's calls, which a signal of the fuzzer's timer does
  // not break off.
  const platform::SocketHandle peer = platform::OpenStreamSocket();
  fuzz::Require(peer != platform::kNoSocket &&
                    platform::ConnectIPv4(peer, INADDR_LOOPBACK, static_cast<std::uint16_t>(port)),
                "the peer connects");
  std::string ackBytes;
  for (std::uint32_t ack : acks) {
    unsigned char encoded[4];
    EncodeAck(ack, encoded);
    ackBytes.append(reinterpret_cast<const char*>(encoded), 4);
  }
  fuzz::Require(platform::SendSome(peer, ackBytes.data(), static_cast<int>(ackBytes.size())) ==
                    static_cast<int>(ackBytes.size()),
                "the acknowledgements fit the socket");
  ::shutdown(static_cast<int>(peer), SHUT_WR);
  std::string stream;
  std::thread reader([&] {
    char buffer[65536];
    int got;
    while ((got = platform::ReceiveSome(peer, buffer, sizeof buffer)) > 0) {
      stream.append(buffer, static_cast<std::size_t>(got));
    }
  });

  ResetRateRecords();
  s_bFirstAck = 1;
  SetSendWindow(window);
  // Its buffers are large: on the heap, not on the stack.
  QuietObserver quiet;  // no window: what it would show goes nowhere
  const auto made = std::make_unique<DccTransfer>();
  DccTransfer& t = *made;
  t.m_pObserver = &quiet;
  t.m_nMode = ModeSend;
  t.m_nFileSize = offered;
  t.m_hFile = platform::File::OpenRead(file, platform::File::Share::None);
  fuzz::Require(t.m_hFile.IsOpen(), "the file opens");
  t.m_hSocket = listening;
  AcceptWorker(t);
  const bool completed = t.m_nState == StateDone;
  const std::uint64_t acknowledged = t.m_nTransferred;
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  reader.join();
  platform::CloseSocket(peer);
  t.m_hFile.Close();
  SetSendWindow(kSendWindow);

  // The stream: the file from 0, or after the first block from the jump.
  fuzz::Require(stream.size() >= first, "the first block is sent");
  // A copy of this program resuming answers the first block with the length it
  // holds: a first acknowledgement inside the file moves the send there.
  const bool jumped = jump > first && jump < offered;
  for (std::uint64_t i = 0; i < stream.size(); ++i) {
    const std::uint64_t position = (jumped && i >= first) ? jump + (i - first) : i;
    fuzz::Require(position < offered, "nothing past the offer is sent");
    const bool written = position < first || (position >= jump && position < jump + kWrittenAfterJump) ||
                         (large && position + kWrittenAfterJump >= offered);
    if (written) fuzz::Require(static_cast<unsigned char>(stream[i]) == ByteAt(position), "the stream is the file's bytes");
  }
  const std::uint64_t sentTo = jumped ? jump + (stream.size() - first) : stream.size();
  // A receiver that holds the whole file says so in its first acknowledgement.
  const bool heldWhole = !acks.empty() && acks[0] == offered;
  if (heldWhole) {
    fuzz::Require(completed && stream.size() == first, "a file held whole ends the send after the first block");
  } else {
    fuzz::Require(acknowledged <= sentTo, "no more is acknowledged than was sent");
    fuzz::Require(sentTo - acknowledged <= window, "no more than the window is sent ahead of the acknowledgements");
  }
  if (completed) {
    fuzz::Require(acknowledged == offered, "a completed send has the whole size acknowledged");
    fuzz::Require(std::find(acks.begin(), acks.end(), static_cast<std::uint32_t>(offered)) != acks.end(),
                  "a send completes only on the acknowledgement of the size");
  } else {
    fuzz::Require(acknowledged < offered, "a send that did not complete has not had the size acknowledged");
  }
  return 0;
}
