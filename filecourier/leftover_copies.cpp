// Files a killed or broken receive left beside the offered name, removed once
// a receive of that name is saved whole and shows them to hold nothing of
// their own.
#include <cstring>

#include "filecourier/free_name.h"
#include "platform/fs.h"

namespace {

// Whether the part holds some of the whole file's first bytes and nothing more.
bool IsStartOf(platform::File& part, platform::File& whole, std::uint64_t wholeLength) {
  std::uint64_t length = 0;
  if (!part.SeekToEnd(&length) || length >= wholeLength || !part.Seek(0) || !whole.Seek(0)) return false;
  unsigned char a[kBlockSize], b[kBlockSize];
  for (std::uint64_t done = 0; done < length;) {
    const auto n = static_cast<std::uint32_t>(length - done < kBlockSize ? length - done : kBlockSize);
    if (part.Read(a, n) != n || whole.Read(b, n) != n || std::memcmp(a, b, n) != 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

void RemoveLeftoverCopies(const char* path, const char* saved) {
  platform::File whole = platform::File::OpenRead(saved, platform::File::Share::ReadersOnly);
  std::uint64_t wholeLength = 0;
  if (!whole.IsOpen() || !whole.SeekToEnd(&wholeLength)) return;
  char name[kPathBytes];
  for (int n = 1; n <= kLeftoverLook && NameBeside(path, n, name); ++n) {
    if (!platform::QueryPath(name).exists) continue;
    // Without sharing: a file another receive still writes does not open.
    platform::File part = platform::File::OpenRead(name, platform::File::Share::None);
    if (!part.IsOpen() || !IsStartOf(part, whole, wholeLength)) continue;
    part.Close();
    platform::RemoveFile(name);
  }
}
