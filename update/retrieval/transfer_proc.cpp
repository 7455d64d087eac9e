// One transfer, from the address to the hand-back to the owner.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/fs.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/trace.h"
#include "update/retrieval/download_target.h"
#include "update/retrieval/file_destination.h"
#include "update/retrieval/hash_destination.h"
#include "update/retrieval/http_downloader.h"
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

// Steps 2 to 9: the request and its answer's headers; true when a body to keep follows.
bool Request(TransferJob& job, std::uint32_t& announced) {
  platform::HttpTransfer& http = job.m_http;
  platform::HttpAddress address;
  if (!platform::SplitHttpAddress(job.m_strUrl, address) &&
      !platform::SplitHttpAddress("http://" + job.m_strUrl, address)) {
    Trace("%s", kCannotLocate);
    return false;
  }
  if (!http.OpenSession(AgentName())) {
    Trace(kCannotReach, 2);
    return false;
  }
  if (!http.Connect(address)) {
    Trace(kCannotReach, 3);
    return false;
  }
  // TLS on port 443, and for every https address whatever its port.
  bool secure = address.port == 443 || address.scheme == "https";
  if (!http.OpenRequest(address, secure)) {
    Trace(kNoAnswer, 4);
    return false;
  }
  bool sent = false;
  for (int attempt = 0; attempt < kSendAttempts && !sent; ++attempt) {
    sent = http.Send();
    if (!sent) {
      Trace("%s", kTooManyUsers);
      if (job.m_nState.load() == TransferJob::kAbandoned) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kSendPauseMs));
    }
  }
  if (!sent) return false;

  std::string text;
  announced = 0;
  if (http.QueryContentLengthText(text, kQueryBuffer) || http.QueryContentLengthText(text, kQueryBuffer)) {
    announced = LeadingNumber(text);
  }
  Trace(kReadingHeaders, job.m_strUrl.c_str());
  if (!http.QueryStatusText(text, kQueryBuffer)) {
    Trace(kNoAnswer, 5);
    return false;
  }
  std::uint32_t status = LeadingNumber(text);
  if (status == 401 || status == 407) {
    // No credentials are offered: the answer's body is used up and the
    // transfer ends with nothing, as a finished one.
    char discard[kAuthPiece];
    while (http.Read(discard, kAuthPiece) > 0) {
    }
    announced = 0;
  } else if (status != 200 && status != 206) {
    Trace("%s", kWrongAnswer);
    return false;
  }
  return true;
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

// Steps 2 to 11 of a transfer; true when the whole body arrived and was kept.
bool Transfer(TransferJob& job, TransferDestination& destination) {
  std::uint32_t announced = 0;
  if (!Request(job, announced) || !destination.Open(announced)) return false;
  PieceFeed feed(destination);
  std::uint64_t received = 0;
  for (;;) {
    std::int64_t count = job.m_http.ReadInto(feed);
    if (feed.Refused()) return false;
    // A body that ends before its announced length was cut off (WinINet
    // reports a dropped connection as the end): a read error, not a whole file.
    if (count < 0 || (count == 0 && received < announced)) {
      Trace("%s", kReadError);
      return false;
    }
    if (count == 0) return true;
    received += static_cast<std::uint64_t>(count);
  }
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
    if (job.m_nState.compare_exchange_strong(running, TransferJob::kFinishing)) job.m_hDone->Set();
    job.m_http.Close();
    return;
  }
  job.m_http.Close();
  if (ok && job.m_nState.compare_exchange_strong(running, TransferJob::kFinishing)) {
    job.m_pOwner->FinishJob(std::string());
    job.m_hDone->Set();
  }
}

void FetchFileJob(TransferJob& job) {
  MakeFolderPath(job.m_strFolder);
  DownloadTarget target = DownloadTargetFor(job.m_strFolder, job.m_strUrl);
  ProgressDestination progress(*job.m_pOwner);
  // Hashing costs a pass over every byte (slow under Wine): only an owner that
  // will check the file asks for it, and only then is the system's hash started.
  std::optional<HashDestination> hash;
  if (job.m_pOwner->m_bHashFiles) hash.emplace(progress);
  TransferDestination& afterFile = hash ? static_cast<TransferDestination&>(*hash) : progress;
  FileDestination file(target.path, target.safe, afterFile);
  bool ok = Transfer(job, file);
  file.Close();  // also a half-written file stays on disk
  job.m_http.Close();
  if (ok) {
    job.m_pOwner->FinishJob(target.path, hash ? hash->FinishHex() : std::string());
  } else {
    job.m_pOwner->ReLoadFile(job.m_strUrl);
  }
}

}  // namespace

void TransferProc(std::shared_ptr<TransferJob> job) {
  if (job->m_hDone) {
    FetchTextJob(*job);
  } else {
    FetchFileJob(*job);
  }
}
