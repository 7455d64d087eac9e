// The resume decision of a receive (dcc_resume.h, resume_state.h).
#include "filecourier/dcc_resume.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "filecourier/free_name.h"
#include "platform/fs.h"
#include "platform/net_wait.h"

namespace {

const char kOtherFile[] =
    "임시 폴더에 같은 이름의 다른 파일이 있습니다.\r\n그 파일을 옮기신 후 다시 받으시기 바랍니다.";
const char kNoAnswer[] = "상대방의 응답이 없습니다.\r\n다시 시도해 보시기 바랍니다.";

// The largest count the first acknowledgement can name unambiguously.
constexpr std::uint64_t kLargestInvitation = 0xFFFFFFFFull;

// How many of the bytes, from the first, the file holds at the offset (count
// is at most one block).
std::uint64_t SameBytes(platform::File& file, std::uint64_t offset, const unsigned char* bytes, std::uint64_t count) {
  if (count == 0) return 0;
  unsigned char held[kBlockSize];
  const auto n = static_cast<std::uint32_t>(count);
  if (!file.Seek(offset)) return 0;
  const std::int64_t got = file.Read(held, n);
  std::uint64_t same = 0;
  while (got > 0 && same < static_cast<std::uint64_t>(got) && held[same] == bytes[same]) ++same;
  return same;
}

bool WriteAt(platform::File& file, std::uint64_t offset, const unsigned char* bytes, std::uint64_t count) {
  if (count == 0) return true;
  return file.Seek(offset) && file.Write(bytes, static_cast<std::uint32_t>(count));
}

// Copies `count` bytes from one file's offset to another's.
bool CopyBytes(platform::File& from, std::uint64_t fromOffset, platform::File& to, std::uint64_t toOffset,
               std::uint64_t count) {
  unsigned char chunk[kBlockSize];
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize, count - done));
    if (!from.Seek(fromOffset + done) || from.Read(chunk, n) != n || !WriteAt(to, toOffset + done, chunk, n)) {
      return false;
    }
    done += n;
  }
  return true;
}

// E: where the jumped reading's bytes pass the found file's end.
std::uint64_t OverlapEnd(const DccTransfer& t) {
  return t.m_resume.firstBlock + (t.m_nExistingLength - t.m_resume.invitation);
}
// C: the stream's length under the jumped reading.
std::uint64_t JumpedEnd(const DccTransfer& t) {
  return t.m_resume.firstBlock + (t.m_nFileSize - t.m_resume.invitation);
}

// The first read of a receive that found a file: whether a jump is invited.
// The invitation names more than the sender has sent, and a sender that
// checks each acknowledgement against what it sent stops there. So it goes
// only to a sender that can be a copy of this program: one whose first read
// is a whole first block with nothing after it yet (a copy sends that block
// alone and waits for its acknowledgement). Any other is acknowledged what it
// sent, and the stream from 0 is weighed as "went on" alone.
void ChooseMode(DccTransfer& t, std::uint32_t count) {
  ResumeState& r = t.m_resume;
  const std::uint64_t existing = t.m_nExistingLength;
  r.weighing = true;
  r.firstBlock = std::min<std::uint64_t>(kBlockSize, t.m_nFileSize);
  if (count != r.firstBlock || existing <= r.firstBlock + kResumeOverlap) return;
  if (platform::WaitForSocket(t.m_hSocket.load(), false, 0).readable) return;  // it sent on unasked
  {
    r.invitation = std::min(existing - kResumeOverlap, kLargestInvitation);
    r.jumping = true;
  }
}

// Opens the file beside the found one, holding the stream's first `kept`
// bytes, which equal the found file's.
bool OpenBeside(DccTransfer& t, std::uint64_t kept) {
  ResumeState& r = t.m_resume;
  r.beside = CreateFileBeside(t.m_szFilePath, r.besidePath);
  return r.beside.IsOpen() && CopyBytes(t.m_hFile, 0, r.beside, 0, kept);
}

// One read [from, from + count) of a receive that weighs a found file: both
// readings are checked against the file, then the bytes go where nothing can
// later prove them wrong. False when the disk fails.
bool TakeWeighed(DccTransfer& t, std::uint64_t from, const unsigned char* bytes, std::uint64_t count) {
  ResumeState& r = t.m_resume;
  const std::uint64_t existing = t.m_nExistingLength;
  const std::uint64_t end = from + count;
  std::uint64_t same = count;  // bytes of this read, from its first, that the file holds at the same place
  if (r.matching) {
    const std::uint64_t held = from < existing ? std::min(count, existing - from) : 0;
    same = SameBytes(t.m_hFile, from, bytes, held);
    r.matching = same == held;
  }
  if (r.jumping && end > JumpedEnd(t)) r.jumping = false;  // more than a sender that jumped has
  if (r.jumping) {
    // The first block is the file's own first bytes under both readings;
    // then the jumped bytes are the file's from the invitation to its end.
    const std::uint64_t inFirst = from < r.firstBlock ? std::min(end, r.firstBlock) - from : 0;
    if (SameBytes(t.m_hFile, from, bytes, inFirst) != inFirst) r.jumping = false;
    const std::uint64_t past = from + inFirst, overlapEnd = OverlapEnd(t);
    if (r.jumping && past < end && past < overlapEnd) {
      const std::uint64_t compared = std::min(end, overlapEnd) - past;
      r.jumping = SameBytes(t.m_hFile, r.invitation + (past - r.firstBlock), bytes + inFirst, compared) == compared;
    }
  }
  if (r.invitation != 0 && !r.jumping && !r.matching) r.foundIsOther = true;

  if (!r.beside.IsOpen() && (!r.matching || (r.jumping && end > OverlapEnd(t)))) {
    // From here the stream is kept beside: from the difference on, or (while
    // both readings hold) from this read on.
    const std::uint64_t kept = r.matching ? from : from + same;
    return OpenBeside(t, kept) && WriteAt(r.beside, kept, bytes + (kept - from), end - kept);
  }
  if (r.beside.IsOpen()) return WriteAt(r.beside, from, bytes, count);
  // Only "went on" is left and the file is its first bytes: the rest follows them.
  if (!r.jumping && end > existing) {
    const std::uint64_t start = std::max(from, existing);
    r.created = false;
    return WriteAt(t.m_hFile, start, bytes + (start - from), end - start);
  }
  return true;
}

// The jumped reading is whole, and the stream agreed with going on as well
// (repeated content): only the sender's quiet second and its close chose the
// jump. The found file and the jumped bytes are saved as a new file beside
// it, and the found file stays as it was: should the sender have gone on, a
// receive from one that does not jump resumes from it again.
bool SaveBesideFound(DccTransfer& t, std::uint64_t overlapEnd, std::uint64_t added) {
  ResumeState& r = t.m_resume;
  char result[kPathBytes];
  platform::File out = CreateFileBeside(t.m_szFilePath, result);
  if (!out.IsOpen()) return false;
  const bool written = CopyBytes(t.m_hFile, 0, out, 0, t.m_nExistingLength) &&
                       CopyBytes(r.beside, overlapEnd, out, t.m_nExistingLength, added);
  out.Close();
  if (!written) {
    platform::RemoveFile(result);
    return false;
  }
  t.m_hFile.Close();
  t.m_hFile = std::move(out);
  std::memcpy(t.m_szFilePath, result, sizeof result);
  r.keptFound = true;
  return true;
}

// Closes and removes the file beside the found one, when there is one.
void DropBeside(ResumeState& r) {
  if (!r.beside.IsOpen()) return;
  r.beside.Close();
  platform::RemoveFile(r.besidePath);
  r.besidePath[0] = '\0';
}

}  // namespace

bool OpenTemporaryFile(DccTransfer& t) {
  bool existed = false;
  std::uint64_t length = 0;
  t.m_hFile = platform::File::CreateNew(t.m_szFilePath, platform::File::Share::None, &existed);
  if (!t.m_hFile.IsOpen() && existed) {
    t.m_hFile = platform::File::OpenWriteExisting(t.m_szFilePath, platform::File::Share::None);
    if (!t.m_hFile.IsOpen() || !t.m_hFile.SeekToEnd(&length) || length > t.m_nFileSize) {
      t.m_hFile.Close();
      char beside[kPathBytes];
      t.m_hFile = OpenPartialBeside(t.m_szFilePath, t.m_nFileSize, beside, length);
      if (t.m_hFile.IsOpen()) std::memcpy(t.m_szFilePath, beside, sizeof beside);
    }
  }
  t.m_nExistingLength = length;
  t.m_bResumeAckPending = length > 0 ? 1 : 0;
  // A file made now (or an empty one beside) is no partial copy of anything: a
  // failed connection removes it. A file of the offered name stays.
  const bool offeredName = std::strcmp(t.m_szFilePath, t.m_szOfferedTempPath) == 0;
  t.m_resume.created = t.m_hFile.IsOpen() && (offeredName ? !existed : length == 0);
  return t.m_hFile.IsOpen();
}


void DropCreatedFile(DccTransfer& t) {
  if (!t.m_resume.created) return;
  t.m_hFile.Close();
  platform::RemoveFile(t.m_szFilePath);
}

// The count the next acknowledgement names: while a jump is possible the
// jumped one, which is never below the count of a sender that went on.
std::uint64_t CountToAcknowledge(const DccTransfer& t) {
  const ResumeState& r = t.m_resume;
  std::uint64_t count = r.streamed;
  if (r.jumping) {
    count = r.invitation + (r.streamed > r.firstBlock ? r.streamed - r.firstBlock : 0);
    // A sender that went on and compares the low 32 bits would read a count
    // past 2^32 - 1 as less than it sent: while the file still agrees with
    // going on, the count waits there until the jumped reading is whole.
    if (r.matching && count > kLargestInvitation && r.streamed < JumpedEnd(t)) count = kLargestInvitation;
    // The jumped reading is whole: all but the last byte, until the sender
    // has been silent (ReceiveStep).
    if (r.streamed == JumpedEnd(t) && t.m_nTransferred < t.m_nFileSize) count = t.m_nFileSize - 1;
  }
  return std::max(count, t.m_nTransferred);  // acknowledgements never go back
}

// The most one read takes: a large piece, except while its bytes are still
// compared with a file found at the start, which is done a block at a time.
std::uint32_t ReadLimit(const DccTransfer& t) {
  const ResumeState& r = t.m_resume;
  const bool comparing = t.m_bResumeAckPending ||
                         (r.weighing && (r.jumping || (r.matching && r.streamed < t.m_nExistingLength)));
  return comparing ? kBlockSize : kReceivePiece;
}

bool TakeReceived(DccTransfer& t, const unsigned char* bytes, std::uint32_t count) {
  ResumeState& r = t.m_resume;
  if (t.m_bResumeAckPending) {
    t.m_bResumeAckPending = 0;
    ChooseMode(t, count);
  }
  const std::uint64_t from = r.streamed;
  r.streamed += count;
  if (r.weighing) return TakeWeighed(t, from, bytes, count);
  if (count > 0) r.created = false;
  return WriteAt(t.m_hFile, from, bytes, count);
}

JumpWait JumpWaitOf(const DccTransfer& t) {
  const ResumeState& r = t.m_resume;
  if (!r.jumping || r.streamed != JumpedEnd(t)) return JumpWait::None;
  if (t.m_nTransferred == t.m_nFileSize - 1) return JumpWait::Quiet;
  return t.m_nTransferred == t.m_nFileSize ? JumpWait::Close : JumpWait::None;
}

// The side file goes before the end is shown: once the receive says it is
// done, nothing of it is left in the temporary folder but what it saved.
bool JoinJump(DccTransfer& t) {
  ResumeState& r = t.m_resume;
  const std::uint64_t overlapEnd = OverlapEnd(t), added = JumpedEnd(t) - overlapEnd;
  const bool byTimingAlone = added > 0 && r.matching && r.beside.IsOpen();
  if (byTimingAlone ? !SaveBesideFound(t, overlapEnd, added)
                    : added > 0 && (!r.beside.IsOpen() ||
                                    !CopyBytes(r.beside, overlapEnd, t.m_hFile, t.m_nExistingLength, added))) {
    return false;
  }
  DropBeside(r);
  r.jumping = false;
  r.savedFound = !r.keptFound;
  return true;
}

void SettleStream(DccTransfer& t) {
  ResumeState& r = t.m_resume;
  if (r.beside.IsOpen()) {
    r.beside.Close();
    t.m_hFile.Close();
    if (r.matching) platform::RemoveFile(t.m_szFilePath);
    std::memcpy(t.m_szFilePath, r.besidePath, sizeof t.m_szFilePath);
    r.besidePath[0] = '\0';
  } else {
    r.savedFound = r.weighing;
  }
}

void DropSideFile(ResumeState& r) { DropBeside(r); }

const char* StallText(const ResumeState& r) { return r.foundIsOther ? kOtherFile : kNoAnswer; }
