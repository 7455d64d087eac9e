/*
 * Splits a row in one pass, closing a field at each separator.
 */
#include "update/install/split_row.h"

namespace {
constexpr std::size_t kMinimumFields = 5;
}

bool SplitRow(const std::string& row, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  for (char c : row) {
    // Tested before the quote state, so k="a,b" gives k, "a and b", followed by two empty fields
    // as padding.
    if (c == '=' || c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '"') {
      quoted = !quoted;
      field += c;
    } else if (c == ';' && !quoted) {
      break;
    } else {
      field += c;
    }
  }
  // A row ending in "," or "=" gets no empty last field.
  if (!field.empty()) fields.push_back(field);
  while (fields.size() < kMinimumFields) fields.emplace_back();
  return true;
}
