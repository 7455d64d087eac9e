#include "update/sign/document_edit.h"

#include "update/auth/signed_document.h"
#include "update/document/update_info.h"
#include "update/sign/document_meaning.h"

namespace {

std::vector<std::string> Lines(const std::string& document) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < document.size()) {
    std::size_t end = document.find('\n', start);
    end = end == std::string::npos ? document.size() : end + 1;
    lines.push_back(document.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The upper-cased key of a key/value line as the document's parser reads it; empty
// for a comment or a line without "=".
std::string LineKey(const std::string& line) {
  std::size_t begin = line.find_first_not_of(" \t\r\n\v\f");
  std::size_t equals = line.find('=');
  if (begin == std::string::npos || equals == std::string::npos || equals < begin) return std::string();
  std::string key = line.substr(begin, equals - begin);
  if (key.find("//") != std::string::npos) return std::string();
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

const char* const kDownloadKeys[] = {"DOWNLOADURL", "DOWN_OPT_URL", "DOWN_DAT_URL"};
const char* const kVersionKeys[] = {"VERSION", "OPT_VERSION", "DAT_VERSION"};

// The index of the last line that sets one of the keys, or lines.size().
std::size_t LastLineSetting(const std::vector<std::string>& lines, const char* const (&keys)[3]) {
  for (std::size_t at = lines.size(); at-- > 0;) {
    for (const char* key : keys) {
      if (LineKey(lines[at]) == key) return at;
    }
  }
  return lines.size();
}

}  // namespace

std::string LineEnd(const std::string& document) {
  return document.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

std::string WithoutSignature(const std::string& document) {
  std::size_t line = FindSignatureLine(document);
  if (line == std::string::npos) return document;
  std::size_t end = document.find('\n', line);
  // Only a last line is the signature; one in the middle is a comment like any other.
  if (end != std::string::npos && end + 1 != document.size()) return document;
  return document.substr(0, line);
}

std::string CompletedLastLine(std::string& document) { return EndLastLine(document, LineEnd(document)); }

std::string EndLastLine(std::string& text, const std::string& fallback) {
  if (!text.empty() && text.back() == '\n') return text.size() >= 2 && text[text.size() - 2] == '\r' ? "\r\n" : "\n";
  // A bare CR takes its LF, so that the same bytes come out when signed again.
  if (!text.empty() && text.back() == '\r') {
    text += '\n';
    return "\r\n";
  }
  text += fallback;
  return fallback;
}

bool WithKeys(const std::string& document, const std::vector<std::string>& dropped, const KeyValues& added,
              std::string& result, std::string& error) {
  std::vector<std::string> kept = Lines(document);
  // A line that looks like it sets a dropped key goes only when the parser
  // reads the document without it the same apart from the dropped keys: it may
  // be a row, or end a section header that a neighbour needs.
  // Until none goes: taking one out can free another, and signing again must
  // find nothing more to take.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t at = kept.size(); at-- > 0;) {
      std::string key = LineKey(kept[at]);
      bool candidate = false;
      for (const std::string& name : dropped) candidate = candidate || key == name;
      if (!candidate) continue;
      std::string with, without;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        with += kept[i];
        if (i != at) without += kept[i];
      }
      UpdateInfo before, after;
      before.ParseText(with);
      after.ParseText(without);
      if (!MeaningDifference(before, after, dropped).empty()) continue;
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
      removed = true;
    }
  }
  std::size_t anchor = LastLineSetting(kept, kDownloadKeys);
  if (anchor == kept.size()) anchor = LastLineSetting(kept, kVersionKeys);
  if (anchor == kept.size()) {
    error = "the document has no download or version key to place the new keys beside";
    return false;
  }
  std::string& line = kept[anchor];
  const std::string end = EndLastLine(line, LineEnd(document));
  for (const auto& key : added) line += key.first + "=" + key.second + end;
  result.clear();
  for (const std::string& piece : kept) result += piece;
  return true;
}

std::string ArchiveName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
