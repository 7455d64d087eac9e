/*
 * Checks registry rows written by hand and loads a file of them. A row is first tested against a
 * table of row kinds, which yields a precise reason for a refusal, and then read through
 * UpdateInfo and SplitRow to see that the same fields come out. The file reader converts each row
 * before that check and stops at the first one refused.
 */
#include "update/sign/registry_rows.h"

#include <algorithm>
#include <fstream>

#include "update/document/update_info.h"
#include "update/install/split_row.h"
#include "update/sign/code_page_text.h"

namespace {

struct RowKind {
  const char* keyword;
  std::size_t fields;  // after the keyword
  const char* shape;
};
const RowKind kKinds[] = {{"ADDKEY", 1, "ADDKEY=key"},
                          {"DELKEY", 1, "DELKEY=key"},
                          {"ADDVAL", 3, "ADDVAL=key,name,data"},
                          {"DELVAL", 2, "DELVAL=key,name"}};
// The roots the updater names; any other first segment it reads as HKCU.
const char* const kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKPD", "HKDD"};

// Empty parts are kept, so "HKCU\A,,5" gives a key, an empty name and the data 5; text without a
// separator gives one part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1)
    parts.push_back(text.substr(begin, at - begin));
  parts.push_back(text.substr(begin));
  return parts;
}

// A key without a backslash is its own root, which is how the DELKEY test recognises a bare root.
// Roots are compared by exact case, so "hkcu" is refused.
std::string KeyProblem(const RowKind& kind, const std::string& key) {
  if (key.empty()) return "no key: the row fails on every client at every start, and the release never installs";
  const std::string root = key.substr(0, key.find('\\'));
  bool named = false;
  for (const char* r : kRoots) named = named || root == r;
  if (!named)
    return "the key starts with " + root + ", which is no root (HKCR, HKCU, HKLM, HKU, HKCC); the updater would "
           "write under HKCU";
  if (root == key && std::string(kind.keyword) == "DELKEY")
    return "DELKEY of a root key: the updater refuses it at every start";
  return std::string();
}

// A data text the updater reads as a number: NUM, one separating character, digits.
std::string DataProblem(const std::string& data) {
  if (data.empty()) return "no data: the updater would write the number 0 (REG_DWORD); write NUM:0 if that is meant";
  if (data.compare(0, 3, "NUM") != 0) return std::string();
  // Digits start at index 4, or at 5 after a minus sign. "NUM:42" checks "42" and "NUM:-7" checks
  // "7"; "NUM:" and "NUM:-" have nothing left there and are refused.
  std::size_t digits = data.size() > 4 && data[4] == '-' ? 5 : 4;
  bool number = data.size() > digits;
  for (std::size_t i = digits; i < data.size(); ++i) number = number && data[i] >= '0' && data[i] <= '9';
  return number ? std::string()
                : "data starting with NUM is a number to the updater (NUM:42), and " + data + " is none";
}

// The fields as the updater's parser and runner take them from the row.
std::vector<std::string> UpdaterFields(const std::string& row) {
  // The row is parsed as a small document of its own. Unless exactly one row comes out, the result
  // is empty and cannot equal the expected fields, which start with the keyword.
  UpdateInfo info;
  info.ParseText("[REGISTRY]\r\n" + row + "\r\n");
  std::vector<std::string> fields;
  if (info.m_aRegistry.size() == 1) SplitRow(info.m_aRegistry[0], fields);
  return fields;
}

}  // namespace

std::string RegistryRowProblem(const std::string& row) {
  const std::size_t equals = row.find('=');
  const RowKind* kind = nullptr;
  for (const RowKind& k : kKinds) {
    if (row.compare(0, equals, k.keyword) == 0 && equals != std::string::npos) kind = &k;
  }
  if (!kind) return "not a registry row (ADDKEY, DELKEY, ADDVAL, DELVAL)";
  const std::string rest = row.substr(equals + 1);
  if (rest.empty()) return "an empty row: " + std::string(kind->shape) + " with nothing after the =";
  for (char c : rest) {
    if (c == ';') return "a ';' ends the row for the updater, which drops what follows it";
    if (c == '"') return "a '\"' reaches the registry as written and changes where a ';' ends the row";
    if (c == '=') return "an '=' ends a field for the updater, as a ',' does, so what follows it is lost";
    // The cast matters where char is signed: code page 949 bytes from 0x80 up would be negative
    // there and pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a control character";
  }
  if (row.back() == ' ' || row.back() == '\t') return "it ends in a space or tab, which the updater trims";
  std::vector<std::string> fields = Split(rest, ',');
  if (fields.size() > kind->fields)
    return std::string(kind->keyword) + " takes " + kind->shape + ": the updater drops what follows the " +
           std::to_string(kind->fields) + (kind->fields == 1 ? "st" : kind->fields == 2 ? "nd" : "rd") +
           " field (a ',' cannot be part of a key, name or data)";
  // ADDVAL with two fields is let through here so that DataProblem can give the better reason,
  // that the data is missing.
  if (fields.size() < kind->fields && !(kind->fields == 3 && fields.size() == 2))
    return std::string(kind->keyword) + " takes " + kind->shape + " (an empty name after the ',' is the key's "
           "default value)";
  fields.resize(kind->fields);
  std::string problem = KeyProblem(*kind, fields[0]);
  if (problem.empty() && kind->fields == 3) problem = DataProblem(fields[2]);
  if (!problem.empty()) return problem;
  // The updater's own reading is the last word.
  std::vector<std::string> meant{kind->keyword};
  meant.insert(meant.end(), fields.begin(), fields.end());
  std::vector<std::string> read = UpdaterFields(row);
  // Both lists are padded with empty strings to one length, so a reading that leaves out an empty
  // last field still matches, while an extra field with text in it does not.
  read.resize(std::max(read.size(), meant.size()));
  meant.resize(read.size());
  return read == meant ? std::string() : "the updater reads it otherwise than it is written";
}

// Rows are appended as they pass, so after a false return the list may hold those before the
// refused line.
bool ReadRegistryRows(const std::string& path, std::vector<std::string>& rows, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::string line, row, problem;
  for (int number = 1; std::getline(file, line); ++number) {
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only leading blanks are dropped; trailing ones stay, for RegistryRowProblem to refuse.
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos || line.compare(begin, 2, "//") == 0) continue;
    if (!Utf8ToCodePage(line.substr(begin), row, problem) || !(problem = RegistryRowProblem(row)).empty()) {
      error = path + " line " + std::to_string(number) + ": " + problem;
      return false;
    }
    rows.push_back(row);
  }
  // getline ends the loop on a read error as well as at the end of the file; without this test a
  // file read in part would pass as whole.
  if (file.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}
