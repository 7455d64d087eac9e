/*
 * Finds the COPY rows whose source is not among the given archive entries, by bringing both sides
 * to one normalized form and looking each source up in a set.
 */
#include "update/sign/copy_sources.h"

#include <set>

#include "platform/text.h"
#include "update/install/split_row.h"
#include "update/zip/zip_names.h"

namespace {

// The relative path as the update folder holds it, ASCII letters folded.
std::string Normalized(const std::string& path) {
  std::string relative;
  if (!SafeRelativeName(path, relative)) return std::string();
  for (std::size_t i = 0; i < relative.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(relative[i]);
    if (platform::IsLeadByte(c) && i + 1 < relative.size())
      ++i;  // a trail byte is no letter
    else if (c >= 'A' && c <= 'Z')
      relative[i] = static_cast<char>(c - 'A' + 'a');
  }
  return relative;
}

}  // namespace

std::vector<std::string> CopyRowsWithoutSource(const UpdateInfo& info, const std::vector<std::string>& entries) {
  std::set<std::string> brought;
  for (const std::string& entry : entries) brought.insert(Normalized(entry));
  std::vector<std::string> rows;
  std::vector<std::string> fields;
  for (const std::string& row : info.m_aFiles) {
    SplitRow(row, fields);
    if (fields[0] != "COPY") continue;
    const std::string source = Normalized(fields[2]);
    // An empty result means SafeRelativeName refused the path. A refused entry puts the empty
    // string into the set as well, so without the first test a refused source would count as
    // brought.
    if (source.empty() || brought.count(source) == 0) rows.push_back(row);
  }
  return rows;
}
