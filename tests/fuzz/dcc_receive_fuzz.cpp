// The receiving side of a DCC transfer, fed what a peer sends from a buffer:
// the bytes wait in a real socket pair, and the engine's receive steps run on
// them as its worker would, resuming a temporary file or starting anew.
//
// Input: two bytes of the offered size (big-endian), one byte for the file
// the temporary folder already holds, then the peer's stream. That byte's low
// seven bits give the file's length in steps of 512 (kept at most the size);
// with its high bit the file is the stream's own first bytes, else other
// bytes. A resumed part is weighed by the engine against the stream; only the
// rules that hold for every sender are checked then, and that the file found
// keeps its bytes and a saved file is what one reading of the stream gives.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "filecourier/dcc_engine.h"
#include "filecourier/rate_stats.h"
#include "fuzz/dcc_quiet_observer.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"

namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// Everything that is waiting on the socket, without blocking.
std::string Drain(int socket) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint64_t offered = (std::uint64_t{data[0]} << 8) | data[1];
  const std::uint64_t existing = std::min<std::uint64_t>(std::uint64_t{data[2] & 0x7Fu} * 512, offered);
  const std::string stream(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string temp = fuzz::ScratchFolder() + "\\temp";
  const std::string save = fuzz::ScratchFolder() + "\\save";
  fuzz::ResetFolder(temp);
  fuzz::ResetFolder(save);
  const std::string tempFile = temp + "\\file.bin";
  const std::string finalFile = save + "\\file.bin";
  std::string before = Pattern(static_cast<std::size_t>(existing));
  if (data[2] & 0x80u) before = (stream + before).substr(0, static_cast<std::size_t>(existing));
  if (existing > 0) fuzz::WriteWholeFile(tempFile, before);

  int ends[2];
  fuzz::Require(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "a socket pair can be made");
  const int peer = ends[1];
  ::fcntl(peer, F_SETFL, O_NONBLOCK);
  std::size_t sent = 0;
  while (sent < stream.size()) {
    const ssize_t n = ::send(peer, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(peer, SHUT_WR);
  const std::string delivered = stream.substr(0, sent);

  ResetRateRecords();
  s_bFirstAck = 1;
  // No window: what it would show goes nowhere. Its buffers are large: on the
  // heap, not on the stack.
  QuietObserver quiet;
  const auto made = std::make_unique<DccTransfer>();
  DccTransfer& t = *made;
  t.m_pObserver = &quiet;
  t.m_nMode = ModeReceive;
  t.m_nFileSize = offered;
  std::snprintf(t.m_szFilePath, sizeof t.m_szFilePath, "%s", tempFile.c_str());
  std::snprintf(t.m_szFinalPath, sizeof t.m_szFinalPath, "%s", finalFile.c_str());
  t.m_hSocket = ends[0];
  // As set-up opens the temporary file: a part of the offer is weighed
  // against the stream's first read.
  if (existing > 0) {
    t.m_hFile = platform::File::OpenWriteExisting(tempFile, platform::File::Share::None);
    std::uint64_t length = 0;
    fuzz::Require(t.m_hFile.IsOpen() && t.m_hFile.SeekToEnd(&length) && length == existing, "the part opens");
    t.m_nExistingLength = existing;
    t.m_bResumeAckPending = 1;
  } else {
    t.m_hFile = platform::File::CreateWrite(tempFile, platform::File::Share::None);
    fuzz::Require(t.m_hFile.IsOpen(), "the temporary file can be made");
  }

  for (int steps = 0; !t.m_bStop; ++steps) {
    fuzz::Require(steps <= static_cast<int>(delivered.size()) + 2, "every step takes a byte or ends the transfer");
    ReceiveStep(t);
  }
  t.m_hFile.Close();
  const std::string acks = Drain(peer);
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  ::close(peer);

  std::string kept;
  const bool moved = fuzz::ReadWholeFile(finalFile, kept);
  // A part that belongs to another file is kept, and the receive goes to a
  // free name beside it: the engine's own path is the one to look at.
  const std::string usedTemp = t.m_szFilePath;
  fuzz::Require(usedTemp.compare(0, temp.size() + 1, temp + "\\") == 0, "the receive stays in the temporary folder");
  if (usedTemp != tempFile && existing > 0) {
    std::string part;
    fuzz::Require(fuzz::ReadWholeFile(tempFile, part) && part == before, "another file's part is left as it was");
  }
  // The file found is never changed in the bytes it had.
  std::string found;
  if (existing > 0 && fuzz::ReadWholeFile(tempFile, found)) {
    fuzz::Require(found.compare(0, before.size(), before) == 0, "the file found keeps its bytes");
  }
  // A saved file is the stream as it went on from 0, or the file found and
  // the bytes past the jump's overlap, from a stream that ended right there.
  if (moved) {
    const ResumeState& r = t.m_resume;
    const bool wentOn = delivered.compare(0, kept.size(), kept) == 0;
    bool jumped = false;
    if (r.invitation != 0) {
      const std::uint64_t overlapEnd = r.firstBlock + (existing - r.invitation);
      const std::uint64_t jumpedEnd = r.firstBlock + (offered - r.invitation);
      jumped = delivered.size() == jumpedEnd && kept == before + delivered.substr(overlapEnd);
    }
    fuzz::Require(wentOn || jumped, "a saved file is what one reading of the stream gives");
  }
  std::string partial;
  const bool tempLeft = fuzz::ReadWholeFile(usedTemp, partial);
  if (moved) {
    fuzz::Require(!tempLeft, "a moved file leaves no temporary copy");
    fuzz::Require(kept.size() == offered, "only a whole file is moved into the save folder");
  } else if (tempLeft) {
    kept = partial;
  }
  fuzz::Require(kept.size() <= offered, "nothing is written past the offered size");
  fuzz::Require(acks.size() % 4 == 0, "acknowledgements are whole");

  std::vector<std::uint32_t> counts;
  for (std::size_t i = 0; i + 4 <= acks.size(); i += 4) {
    const unsigned char ack[4] = {static_cast<unsigned char>(acks[i]), static_cast<unsigned char>(acks[i + 1]),
                                  static_cast<unsigned char>(acks[i + 2]), static_cast<unsigned char>(acks[i + 3])};
    counts.push_back(DecodeAck(ack));
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    fuzz::Require(counts[i] <= offered, "an acknowledgement never passes the offer");
    if (i > 0) fuzz::Require(counts[i] >= counts[i - 1], "acknowledgements never go back");
    if (i > 0 && existing == 0) fuzz::Require(counts[i] > counts[i - 1], "each acknowledgement counts more");
  }
  if (existing == 0) {
    // Without a part to resume, the file is the stream's first bytes, and
    // the last acknowledgement is the count written.
    if (!counts.empty()) fuzz::Require(counts.back() == kept.size(), "the last acknowledgement is the count written");
    fuzz::Require(delivered.compare(0, kept.size(), kept) == 0, "the file holds what the peer sent, in order");
  }
  return 0;
}
