#include "update/install/pass_files.h"

#include "platform/fs.h"
#include "platform/text.h"

std::string FoldedPath(const std::string& path) {
  std::string out = path;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (platform::IsLeadByte(c) && i + 1 < out.size()) {
      // A trail byte can equal a lowercase letter's code; folding it would change the character.
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == '/') {
      out[i] = '\\';
    }
  }
  return out;
}

void PassFiles::Add(const std::string& path, const FileIdentity& identity, bool folder) {
  m_paths[FoldedPath(path)] = identity;
  // A folder holds no data of its own.
  if (!folder) m_unflushed.push_back(path);
}

bool PassFiles::FlushAdded() {
  // No row ran since they were added, so each is there: no lookup for each
  // (under Wine a lookup can cost a folder scan). Only when that fails are
  // those gone left out, and the rest tried again.
  if (!platform::FlushFileGroup(m_unflushed)) {
    std::vector<std::string> present;
    for (const std::string& path : m_unflushed) {
      const platform::PathInfo info = platform::QueryPath(path);
      if (info.exists && !info.folder) present.push_back(path);
    }
    if (!platform::FlushFiles(present)) return false;
  }
  m_unflushed.clear();
  return true;
}

const FileIdentity* PassFiles::Find(const std::string& path) const {
  const auto found = m_paths.find(FoldedPath(path));
  return found == m_paths.end() ? nullptr : &found->second;
}
