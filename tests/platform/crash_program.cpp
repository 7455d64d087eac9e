// A program that, given "crash", dies of a page fault (and otherwise ends
// well): the Wine runner must turn that into a failure with Wine's report.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  std::printf("crash program started\n");
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  return 0;
}
