/*
 * Runs SplitRow over a table of short rows and one very long row, comparing the whole output
 * vector, so the number of fields counts as much as their text.
 */
#include "update/install/split_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(SplitRow, Fields) {
  const struct {
    // Both "=" and "," separate fields wherever they stand: "A==B" gives "A", "", "B" and two
    // empty fields of padding.
    const char* row;
    // Holds at least five entries, because short rows are filled up with empty text.
    Fields fields;
  } cases[] = {
      {"COPY=<TARGETDIR>\\skin,a.bmp", {"COPY", "<TARGETDIR>\\skin", "a.bmp", "", ""}},
      {"ADDVAL=HKCU\\K,Name,Data", {"ADDVAL", "HKCU\\K", "Name", "Data", ""}},
      {"CREATE=<WINDIR>\\x,", {"CREATE", "<WINDIR>\\x", "", "", ""}},
      {"CREATE=<WINDIR>\\x", {"CREATE", "<WINDIR>\\x", "", "", ""}},
      {"CREATE=", {"CREATE", "", "", "", ""}},
      {"COPY=,b", {"COPY", "", "b", "", ""}},
      {"=,,,", {"", "", "", "", ""}},
      {"", {"", "", "", "", ""}},
      {"DONE", {"DONE", "", "", "", ""}},
      // Quotes stay in the text and never protect "=" or ",".
      {"ADDVAL=HKCU\\R,Run,\"C:\\a b\\x.exe\" /s", {"ADDVAL", "HKCU\\R", "Run", "\"C:\\a b\\x.exe\" /s", ""}},
      {"ADDVAL=K,N,\"a,b\"", {"ADDVAL", "K", "N", "\"a", "b\""}},
      {"ADDVAL=K,N,\"a=b\"", {"ADDVAL", "K", "N", "\"a", "b\""}},
      // A ";" ends the row unless it lies inside quotes.
      {"DELETE=a;b,c", {"DELETE", "a", "", "", ""}},
      {"ADDVAL=K,N,\"x;y\";z", {"ADDVAL", "K", "N", "\"x;y\"", ""}},
      {"ADDVAL=K,N,\"x;y", {"ADDVAL", "K", "N", "\"x;y", ""}},
      {";COPY=a,b", {"", "", "", "", ""}},
      // Surplus fields are kept; the row still has its first four.
      {"COPY=a,b,c,d,e,f", {"COPY", "a", "b", "c", "d", "e", "f"}},
      {"A==B", {"A", "", "B", "", ""}},
      {"경로=<TARGETDIR>\\그림,파일.bmp", {"경로", "<TARGETDIR>\\그림", "파일.bmp", "", ""}},
  };
  for (const auto& c : cases) {
    // Starts with stale entries, so a SplitRow that appended to its output instead of replacing it
    // would fail.
    Fields fields = {"left", "over"};
    EXPECT_TRUE(SplitRow(c.row, fields)) << c.row;
    EXPECT_EQ(fields, c.fields) << c.row;
  }
}

TEST(SplitRow, LongRow) {
  // Two of these make a row of 7 + 102400 + 1 + 102400 = 204808 characters; a fixed-size buffer
  // would show up as a cut field.
  const std::string arg(100 * 1024, 'x');
  Fields fields;
  EXPECT_TRUE(SplitRow("CREATE=" + arg + "," + arg, fields));
  EXPECT_EQ(fields, (Fields{"CREATE", arg, arg, "", ""}));
}

}  // namespace
