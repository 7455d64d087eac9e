// A program for the process tests to start: writes the arguments after the
// first, one per line, to the file that the first names. The file appears
// whole (written aside, then renamed), so a test that sees it can read it.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string marker = argv[1];
  std::string aside = marker + ".part";
  std::FILE* f = std::fopen(aside.c_str(), "wb");
  if (!f) return 1;
  for (int i = 2; i < argc; ++i) {
    std::fputs(argv[i], f);
    std::fputc('\n', f);
  }
  std::fclose(f);
  return std::rename(aside.c_str(), marker.c_str()) == 0 ? 0 : 1;
}
