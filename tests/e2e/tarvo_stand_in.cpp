// Stands in for the Tarvo client in the updater's tests: each start appends
// one line, "started" and the command line after the program's name, to
// Tarvo.started beside the program, and ends at once.
#include "win32/windows_support.h"

#include <cstdio>
#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return 1;
  std::string record(path, slash + 1);
  record += "Tarvo.started";
  std::FILE* f = std::fopen(record.c_str(), "ab");
  if (!f) return 1;
  std::fprintf(f, "started %s\n", commandLine ? commandLine : "");
  std::fclose(f);
  return 0;
}
