// One transfer, from the address to its result.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/fs.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/failure_cause.h"
#include "update/common/trace.h"
#include "update/retrieval/download_target.h"
#include "update/retrieval/file_destination.h"
#include "update/retrieval/hash_destination.h"
#include "update/retrieval/transfer_job.h"
#include "update/retrieval/memory_destination.h"
#include "update/retrieval/progress_destination.h"

namespace {

constexpr int kSendAttempts = 9;
constexpr unsigned kSendPauseMs = 100;
constexpr std::size_t kQueryBuffer = 32;
constexpr std::uint32_t kAuthPiece = 50;
// An update document is small; a larger answer is treated as none.
constexpr std::size_t kDocumentLimit = 1 << 20;

const char kCannotLocate[] = "다운로드 가능한 접속 위치를 알 수 없습니다.\nError Location = 1\n";
const char kCannotReach[] =
    "다운로드 가능한 위치에 접속 할 수 없습니다.방화벽에 의하여 막혀 있거나, 인터넷 선이 불안해서 그렇수 있습니다.\n"
    "방화벽에 의한 것이면 관리자에게 문의 바랍니다.\nError Location = %d\n";
const char kNoAnswer[] = "서버로부터 응답을 받지 못 했습니다. 잠시후 사용하여 주십시오.\nError Location = %d\n";
const char kTooManyUsers[] = "사용자가 너무 많습니다. 조금 더 기다려 주십시오.\n";
const char kReadingHeaders[] = "%s 헤더를 읽고 있습니다.\n";
const char kWrongAnswer[] = "서버로부터 잘못된 응답이 수신되었습니다. 잠시후 사용하여 주십시오.\nError Location = 6\n";
const char kReadError[] = "서버로부터 읽기 오류가 발생하였습니다. 잠시후 다시 사용하여 주십시오.\nError Location = 7\n";

// The leading decimal digits of a header text; values beyond 32 bits stay at the largest.
std::uint32_t LeadingNumber(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), UINT32_MAX);
  }
  return static_cast<std::uint32_t>(value);
}

// The program file's base name without its extension: the agent name.
std::string AgentName() {
  std::string program = platform::ExecutablePath();
  std::size_t slash = platform::FindLastBackslash(program);
  std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// What the answer's headers said.
struct Answer {
  std::uint32_t announced = 0;  // Content-Length (0: none)
  std::uint32_t status = 0;     // 0: no answer
  // Where the body starts in the file: the range asked for when the server
  // answered 206 from there; 0 for a whole body.
  std::uint64_t startsAt = 0;
};

// A decimal number at text[at] (at most 19 digits); false when none is there.
bool ReadNumber(const std::string& text, std::size_t& at, std::uint64_t& value) {
  value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 19; ++at, ++digits) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
  }
  return digits > 0;
}

// "bytes N-M/T" or "bytes N-M/*" for the request "bytes=N-": it starts at N
// and, when the total is told, runs to the file's end.
bool RangeStartsAt(const std::string& text, std::uint64_t offset) {
  const std::string unit = "bytes ";
  if (text.compare(0, unit.size(), unit) != 0) return false;
  std::size_t at = unit.size();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (!ReadNumber(text, at, first) || first != offset || at >= text.size() || text[at++] != '-') return false;
  if (!ReadNumber(text, at, last) || last < first || at >= text.size() || text[at++] != '/') return false;
  if (text.compare(at, std::string::npos, "*") == 0) return true;
  std::uint64_t total = 0;
  return ReadNumber(text, at, total) && at == text.size() && last + 1 == total;
}

// Notes why the transfer failed: its trace line, and the text that the owner's
// outcome report shows.
void Fail(TransferJob& job, const std::string& why) {
  Trace("Transfer of \"%s\" failed: %s\n", job.m_strUrl.c_str(), why.c_str());
  job.NoteOutcome(why);
}

std::string LibraryReason(const platform::HttpTransfer& http) {
  platform::HttpError error = http.LastError();
  return std::string(platform::HttpFailureText(error.failure)) + " (" + error.library + " " +
         std::to_string(error.code) + ")";
}

// A failure of the HTTP library: its cause is kept with the words.
void FailInLibrary(TransferJob& job, const std::string& before = std::string()) {
  job.m_error = job.m_http.LastError();
  Fail(job, before + LibraryReason(job.m_http));
}

// The session, the connection and the request (from byte rangeFrom on when it
// is not 0); false when one of them failed.
bool OpenRequest(TransferJob& job, std::uint64_t rangeFrom) {
  platform::HttpTransfer& http = job.m_http;
  platform::HttpAddress address;
  if (!platform::SplitHttpAddress(job.m_strUrl, address) &&
      !platform::SplitHttpAddress("http://" + job.m_strUrl, address)) {
    Trace("%s", kCannotLocate);
    Fail(job, "not an address");
    return false;
  }
  if (!http.OpenSession(AgentName())) {
    Trace(kCannotReach, 2);
    FailInLibrary(job);
    return false;
  }
  if (!http.Connect(address)) {
    Trace(kCannotReach, 3);
    FailInLibrary(job);
    return false;
  }
  // TLS on port 443, and for every https address whatever its port.
  bool secure = address.port == 443 || address.scheme == "https";
  if (!http.OpenRequest(address, secure) || (rangeFrom > 0 && !http.RequestRangeFrom(rangeFrom))) {
    Trace(kNoAnswer, 4);
    if (address.scheme != "http" && address.scheme != "https") {
      Fail(job, "not an http or https address");
    } else {
      FailInLibrary(job);
    }
    return false;
  }
  return true;
}

// Sends the request, up to kSendAttempts times while the server is busy.
bool SendRequest(TransferJob& job) {
  platform::HttpTransfer& http = job.m_http;
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    if (http.Send()) return true;
    // A refused certificate stays refused: no second try, and its own reason.
    if (platform::IsTlsFailure(http.LastError().failure)) break;
    Trace("%s", kTooManyUsers);
    if (job.m_nState.load() == TransferJob::kAbandoned) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSendPauseMs));
  }
  FailInLibrary(job);
  return false;
}

// The answer's status to a request from byte rangeFrom on; true when a body
// to keep follows.
bool AcceptStatus(TransferJob& job, std::uint64_t rangeFrom, Answer& answer) {
  platform::HttpTransfer& http = job.m_http;
  if (answer.status == 401 || answer.status == 407) {
    // No credentials are offered: the answer's body is used up and the
    // transfer ends with nothing, as a finished one.
    char discard[kAuthPiece];
    while (http.Read(discard, kAuthPiece) > 0) {
    }
    answer.announced = 0;
    return true;
  }
  if (answer.status != 200 && answer.status != 206) {
    Trace("%s", kWrongAnswer);
    Fail(job, "HTTP " + std::to_string(answer.status));
    return false;
  }
  if (answer.status == 200) return true;
  if (rangeFrom == 0) {
    // No range was asked for: a part of the file is no whole body.
    Trace("%s", kWrongAnswer);
    Fail(job, "HTTP 206 to a request for the whole file");
    return false;
  }
  // Only the asked-for range continues the file; any other is no answer to keep.
  std::string range;
  if (!http.QueryContentRangeText(range, kQueryBuffer * 2) || !RangeStartsAt(range, rangeFrom)) {
    Trace("%s", kWrongAnswer);
    Fail(job, "HTTP 206 with another range than bytes " + std::to_string(rangeFrom) + "-");
    return false;
  }
  answer.startsAt = rangeFrom;
  return true;
}

// The request (from byte rangeFrom on when it is not 0) and its answer's
// headers; true when a body to keep follows.
bool Request(TransferJob& job, std::uint64_t rangeFrom, Answer& answer) {
  platform::HttpTransfer& http = job.m_http;
  answer = Answer();
  if (!OpenRequest(job, rangeFrom) || !SendRequest(job)) return false;
  std::string text;
  if (http.QueryContentLengthText(text, kQueryBuffer) || http.QueryContentLengthText(text, kQueryBuffer)) {
    answer.announced = LeadingNumber(text);
  }
  Trace(kReadingHeaders, job.m_strUrl.c_str());
  if (!http.QueryStatusText(text, kQueryBuffer)) {
    Trace(kNoAnswer, 5);
    Fail(job, "no status in the answer");
    return false;
  }
  answer.status = LeadingNumber(text);
  return AcceptStatus(job, rangeFrom, answer);
}

// Hands the platform's pieces to a destination and remembers a refusal, which
// fails the transfer without the read error's text.
class PieceFeed : public platform::HttpPieceSink {
 public:
  explicit PieceFeed(TransferDestination& destination) : destination_(destination) {}
  bool Take(const char* data, std::size_t size) override {
    refused_ = !destination_.Take(data, size);
    return !refused_;
  }
  bool Refused() const { return refused_; }

 private:
  TransferDestination& destination_;
  bool refused_ = false;
};

// The body into an opened destination; true when the whole
// body arrived and was kept.
bool Receive(TransferJob& job, TransferDestination& destination, std::uint32_t announced) {
  PieceFeed feed(destination);
  std::uint64_t received = 0;
  for (;;) {
    std::int64_t count = job.m_http.ReadInto(feed);
    if (feed.Refused()) {
      Fail(job, WithNotedCause("the body could not be kept (after " + std::to_string(received) + " bytes)"));
      return false;
    }
    // A body that ends before its announced length was cut off (WinINet
    // reports a dropped connection as the end): a read error, not a whole file.
    if (count < 0 || (count == 0 && received < announced)) {
      Trace("%s", kReadError);
      FailInLibrary(job, "the body broke off after " + std::to_string(received) + " of " +
                             (announced ? std::to_string(announced) : std::string("?")) + " bytes: ");
      return false;
    }
    if (count == 0) return true;
    received += static_cast<std::uint64_t>(count);
  }
}

// A whole transfer: request, answer and body.
bool Transfer(TransferJob& job, TransferDestination& destination) {
  Answer answer;
  if (!Request(job, 0, answer)) return false;
  platform::ClearNotedFailure();
  if (!destination.Open(answer.announced)) {
    Fail(job, WithNotedCause("the destination could not be opened"));
    return false;
  }
  return Receive(job, destination, answer.announced);
}

// Text mode. A failure signals nothing: FetchText then waits out its time-out;
// only a body beyond the bound is told at once.
void FetchTextJob(TransferJob& job) {
  MemoryDestination memory(job.m_strBody, kDocumentLimit);
  bool ok = Transfer(job, memory);
  int running = TransferJob::kRunning;
  if (!ok && memory.Overflowed()) {
    // No answer, told at once: the caller gets the empty text without waiting
    // out its time-out, and nothing is finished.
    job.NoteOutcome("the document is larger than " + std::to_string(kDocumentLimit) + " bytes");
    if (job.m_nState.compare_exchange_strong(running, TransferJob::kFinishing)) job.m_pDone->Set();
    job.m_http.Close();
    return;
  }
  job.m_http.Close();
  if (ok && job.m_nState.compare_exchange_strong(running, TransferJob::kFinishing)) {
    job.NoteOutcome("HTTP 200, " + std::to_string(job.m_strBody.size()) + " bytes");
    Trace("Text handed back\n");
    job.m_pDone->Set();
  }
}

// A signed hash (64 lower-case hex digits) names a partial download; nothing
// else the document says ever becomes a file name here.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::uint64_t ExistingSize(const std::string& path) {
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  std::int64_t size = file.IsOpen() ? file.Size() : -1;
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// A part can be kept only where the partial folder is a folder and the part's
// name is free or a file. Anything else there is not the downloader's: it is
// left as it is, and the body goes straight to its place as without a hash.
bool PartialUsable(const std::string& folder, const std::string& partial) {
  MakeFolderPath(folder);
  const platform::PathInfo at = platform::QueryPath(folder);
  if (!at.exists || !at.folder || platform::QueryPath(partial).folder) {
    Trace("No part can be kept at \"%s\": fetched without one\n", partial.c_str());
    return false;
  }
  return true;
}

// Moves the whole download to its place in the download folder.
bool Place(const std::string& from, const std::string& to) {
  platform::ClearNotedFailure();  // what follows is what a failure reports
  if (platform::SetAttribute(to, platform::FileAttribute::Normal)) platform::RemoveFile(to);
  return RenamePath(from, to);
}

struct FileResult {
  bool ok = false;
  bool continued = false;     // the body went on after a kept part (206)
  bool rangeRefused = false;  // the server will not continue the kept part (416, or 206 from elsewhere)
  std::string sha256;
};

// One file transfer into path; from the file's end when `have` is not 0.
FileResult FetchInto(TransferJob& job, const std::string& path, bool safe, std::uint64_t have) {
  FileResult result;
  ProgressDestination progress(job.m_fnProgress);
  // Hashing costs a pass over every byte (slow under Wine): only a caller that
  // will check the file asks for it, and only then is the system's hash started.
  std::optional<HashDestination> hash;
  if (job.m_bHashFiles) hash.emplace(progress);
  TransferDestination& afterFile = hash ? static_cast<TransferDestination&>(*hash) : progress;
  FileDestination file(path, safe, afterFile);
  Answer answer;
  if (Request(job, have, answer)) {
    file.ContinueAt(answer.startsAt);
    platform::ClearNotedFailure();
    if (!file.Open(answer.announced)) {
      Fail(job, WithNotedCause("the file could not be opened"));
    } else {
      result.continued = answer.startsAt > 0;
      result.ok = Receive(job, file, answer.announced);
    }
  } else if (have > 0 && (answer.status == 416 || answer.status == 206)) {
    // Not satisfiable, or another range than asked: this part will never be continued.
    result.rangeRefused = true;
  }
  file.Close();  // also a half-written file stays on disk
  job.m_http.Close();
  if (result.ok && hash) result.sha256 = hash->FinishHex();
  return result;
}

// The transfer into the partial folder under its signed hash: what a broken
// transfer left there is continued; a part the server will not continue, or
// one that was not this file's start, goes and the file comes whole once.
// how says what became of a kept part.
FileResult FetchResumable(TransferJob& job, const std::string& partial, std::string& how) {
  FileResult result;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint64_t have = ExistingSize(partial);
    result = FetchInto(job, partial, true, have);
    if (job.m_nState.load() == TransferJob::kAbandoned) break;
    if (have > 0 && !result.ok && result.rangeRefused) {
      Trace("Kept part of \"%s\" refused by the server: fetched whole\n", job.m_strUrl.c_str());
      platform::RemoveFile(partial);
      how = "kept part of " + std::to_string(have) + " bytes refused by the server (" + job.Outcome() + "); ";
      continue;
    }
    if (!result.ok) break;
    if (have > 0 && !result.continued) how += "the server sent the whole file again (200, no range); ";
    if (result.continued && result.sha256 != job.m_strResumeSha256) {
      Trace("Resumed \"%s\" does not match its signed hash: fetched whole\n", job.m_strUrl.c_str());
      platform::RemoveFile(partial);
      how += "resumed from " + std::to_string(have) + " bytes (206) but the hash did not match; ";
      result.ok = false;
      continue;
    }
    if (result.continued) how += "resumed from " + std::to_string(have) + " bytes (206); ";
    break;
  }
  return result;
}

}  // namespace

void FetchTextProc(std::shared_ptr<TransferJob> job) { FetchTextJob(*job); }

DownloadResult FetchFile(TransferJob& job) {
  MakeFolderPath(job.m_strFolder);
  const DownloadTarget target = DownloadTargetFor(job.m_strFolder, job.m_strUrl);
  const std::string folder = PartialFolderFor(job.m_strFolder);
  const std::string partial = folder + job.m_strResumeSha256 + ".part";
  FileResult result;
  std::string how;
  if (!job.m_bHashFiles || !target.safe || !IsSha256Hex(job.m_strResumeSha256) || !PartialUsable(folder, partial)) {
    // Nothing to check a kept part by: the body goes straight to its place.
    result = FetchInto(job, target.path, target.safe, 0);
  } else {
    // The body reaches its place in the download folder only whole.
    result = FetchResumable(job, partial, how);
    if (result.ok && !Place(partial, target.path)) {
      Fail(job, WithNotedCause("the file could not be moved to " + target.path));
      result.ok = false;
    }
  }
  DownloadResult end;
  end.outcome = how + (result.ok ? "complete" : job.Outcome());
  if (result.ok) {
    end.path = target.path;
    end.sha256 = result.sha256;
  } else {
    end.error = job.m_error;
  }
  return end;
}
