/*
 * Picks, from the parsed keys and rows of an update document, the patch archive made for the
 * installed version and the PATCH rows that belong to it. The number FindPatchArchive finds is
 * what PatchRowsOf selects rows by and PatchEntry builds an archive path from. Output parameters
 * are written only after the checks have passed, so a false result leaves them as they were.
 */
#include "update/document/patch_release.h"

#include "update/document/update_info.h"

namespace {

std::string KeyValue(const UpdateInfo& info, const std::string& key) {
  auto it = info.m_mapPatchKeys.find(key);
  return it == info.m_mapPatchKeys.end() ? std::string() : it->second;
}

bool IsHash(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsNumber(const std::string& text) {
  // Nineteen digits give at most 9999999999999999999, which is below 2^64, so std::stoull in
  // ReadPatchRow cannot overflow.
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The row's fields, split at "=" and ",".
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields(1);
  for (char c : row) {
    if (c == '=' || c == ',') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

}  // namespace

bool FindPatchArchive(const UpdateInfo& info, const std::string& installed, PatchArchive& archive) {
  if (installed.empty()) return false;
  const std::string prefix = "PATCH_FROM_";
  for (const auto& [key, value] : info.m_mapPatchKeys) {
    if (key.compare(0, prefix.size(), prefix) != 0 || value != installed) continue;
    PatchArchive found{key.substr(prefix.size()), "", ""};
    found.url = KeyValue(info, "PATCH_URL_" + found.number);
    found.sha256 = KeyValue(info, "PATCH_URL_" + found.number + "_SHA256");
    // The first key whose value equals the installed version decides: if its other keys are
    // incomplete, later matches are not tried.
    if (!IsNumber(found.number) || found.url.empty() || !IsHash(found.sha256)) return false;
    archive = found;
    return true;
  }
  return false;
}

bool ReadPatchRow(const std::vector<std::string>& fields, PatchRow& row) {
  if (fields.size() < 7 || fields[0] != "PATCH") return false;
  PatchRow read{fields[1], fields[2], fields[3], fields[4], fields[5], 0};
  if (!IsNumber(read.number) || read.path.empty() || !IsHash(read.baseSha256) || !IsHash(read.resultSha256) ||
      !IsNumber(fields[6]))
    return false;
  read.resultSize = std::stoull(fields[6]);
  row = read;
  return true;
}

std::string PatchEntry(const std::string& number, const std::string& path) {
  return ".patches\\" + number + "\\" + path;
}

std::vector<PatchRow> PatchRowsOf(const UpdateInfo& info, const std::string& number) {
  std::vector<PatchRow> rows;
  for (std::size_t i = 0; i < info.RowCount(UpdateInfo::kSectionFiles); ++i) {
    PatchRow row;
    // A done row comes back as empty text, which splits into one empty field and fails
    // ReadPatchRow, so it is left out.
    if (ReadPatchRow(Fields(info.GetRow(UpdateInfo::kSectionFiles, i)), row) && row.number == number)
      rows.push_back(row);
  }
  return rows;
}
