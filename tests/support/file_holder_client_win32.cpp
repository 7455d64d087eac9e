/*
 * Runs the file_holder program on a path and waits for the marker file that says the file is held.
 * The destructor ends that process, which frees the file.
 */
#include "support/file_holder.h"

#include <windows.h>

#include <string>

#include "support/scratch.h"

namespace tarvo_test {

HeldFile::HeldFile(const std::string& path) {
  const std::string program = TARVO_FILE_HOLDER;
  const std::string marker = path + ".held";
  // A marker left from an earlier run would be taken for this holder's.
  DeleteFileA(marker.c_str());
  std::string line = "\"" + program + "\" \"" + path + "\" \"" + marker + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  // Up to 3000 waits of 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && !holding_; ++i) {
    if (Exists(marker)) {
      holding_ = true;
    } else if (WaitForSingleObject(info.hProcess, 10) == WAIT_OBJECT_0) {
      break;  // the holder could not open the file
    }
  }
  DeleteFileA(marker.c_str());
}

HeldFile::~HeldFile() {
  if (!process_) return;
  TerminateProcess(process_, 0);
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
}

}  // namespace tarvo_test
