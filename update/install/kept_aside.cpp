#include "update/install/kept_aside.h"

#include <cstdint>
#include <cstdlib>

#include "platform/fs.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/install/install_paths.h"
#include "update/install/kept_files.h"
#include "update/install/pass_folder.h"

namespace {

const char kReasonName[] = "reason.txt";

void WriteSmallFile(const std::string& path, const std::string& text) {
  platform::File file = platform::File::CreateWrite(path, platform::File::Share::None);
  if (file.IsOpen()) file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace

bool MoveAside(const std::string& folder, const std::string& reason) {
  const std::string base = WithoutTrailingBackslashes(folder);
  const std::string text = reason + "\r\n";
  for (int n = 1; n < 1000; ++n) {
    const std::string kept = base + "-kept-" + std::to_string(n);
    if (PathExists(kept)) continue;
    const std::string last = base + "-kept-" + std::to_string(n - 1);
    if (n > 1 && SmallFileText(last + "\\" + kReasonName) == text &&
        SameFiles(base, last, {kJournalName, kReasonName, kAttemptsName})) {
      // Failed as the last pass did, with the same files: they are kept there
      // already, and a second copy would only fill the disk.
      RemoveBackup(base);
      if (!PathExists(base)) {
        NoteOutcome("kept aside", last + ": " + reason + "; this pass failed the same way, with the same files");
        return true;
      }
    }
    if (!platform::MovePath(base, kept)) break;
    WriteSmallFile(kept + "\\" + kReasonName, text);
    Trace("Install: %s; the journal and the backup are kept in \"%s\"\n", reason.c_str(), kept.c_str());
    NoteOutcome("kept aside", kept + ": " + reason);
    return true;
  }
  Trace("Install: %s; the journal and the backup stay for the next start\n", reason.c_str());
  return false;
}

void CountFailedPlayback(const std::string& folder) {
  const std::string counter = folder + kAttemptsName;
  std::string text;
  {
    platform::File file = platform::File::OpenRead(counter, platform::File::Share::All);
    char buffer[32];
    const std::int64_t n = file.IsOpen() ? file.Read(buffer, sizeof buffer) : 0;
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  }
  const unsigned attempts = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)) + 1;
  if (attempts >= kMaxPlaybackAttempts) {
    MoveAside(folder, "a pass could not be played back in " + std::to_string(attempts) + " starts (see the trace)");
    return;
  }
  WriteSmallFile(counter, std::to_string(attempts));
}
