/*
 * Builds the document's address from a string resource and the system version, fetches it through
 * a downloader that lives for this one call, and notes how that went for the outcome report.
 */
#include "update/retrieval/info_request.h"

#include <cstdio>
#include <vector>

#include "platform/os_version.h"
#include "platform/resources.h"
#include "update/common/pass_outcome.h"
#include "update/retrieval/http_downloader.h"

namespace {
constexpr unsigned kBackgroundTimeoutMs = 30000;
constexpr unsigned kForegroundTimeoutMs = 10000;
}  // namespace

std::string FormatOsVersion(unsigned parts) {
  platform::OsVersion version = platform::QueryOsVersion();
  std::string text;
  if (parts & kOsVersionMajor) text = std::to_string(version.major);
  if (parts & kOsVersionMinor) {
    // The dot goes in only after a major part, so for 5.1 the minor part alone gives "1".
    if (!text.empty()) text += '.';
    text += std::to_string(version.minor);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

std::string RequestUpdateInfo(bool background) {
  HttpDownloader downloader;
  downloader.SetFolder(std::string());
  std::string base = platform::LoadResourceString(kUpdateAddressString);
  std::string tag = FormatOsVersion(kOsVersionMajor | kOsVersionMinor);
  // The 16 extra bytes hold "?WinOS=" (7) and the terminating null (1), with 8 to spare.
  std::vector<char> address(base.size() + tag.size() + 16);
  std::snprintf(address.data(), address.size(), "%s?WinOS=%s", base.c_str(), tag.c_str());
  unsigned timeout = background ? kBackgroundTimeoutMs : kForegroundTimeoutMs;
  std::string text = downloader.FetchText(address.data(), timeout);
  // An empty body counts as no document, even if the transfer itself succeeded.
  NoteOutcome("document request", text.empty() ? "no document: " + downloader.m_strOutcome : downloader.m_strOutcome);
  return text;
}
