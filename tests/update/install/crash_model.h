#pragma once
// The states a power cut may leave, built from the file calls of a real run
// (platform::ObserveFileEvents), the way database crash tests drop what was
// not flushed:
//   - data written since a file's last flush is kept, dropped, halved, torn or
//     read as zeros at the file's new size;
//   - entries made, renamed or removed since the last flush are either done
//     or not: in order (ordered: a flush of any file or folder puts every
//     earlier entry change on the disk, as NTFS and ext4 do), or each one by
//     itself (unordered: only a flush of its folder does, the POSIX minimum).
// Paths are the programs' own; the tree below one root is modelled.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

namespace tarvo_test {

class CrashModel {
 public:
  // Starts from the tree below root as it is now, all of it on the disk.
  explicit CrashModel(const std::string& root);

  // Starts recording the platform's calls, stops at Stop or with the object.
  // seen(n) runs after the nth call is recorded (to keep what lies outside,
  // such as the registry's store, as it was then).
  void Start(std::function<void(std::size_t)> seen = nullptr);
  void Stop();
  ~CrashModel();

  enum class Order { Ordered, Unordered };
  // What the disk may hold after a cut once the first `events` recorded calls
  // were made: each state is one complete tree (path -> bytes, or a folder).
  struct Entry {
    bool folder = false;
    bool readOnly = false;
    std::string data;
    bool operator<(const Entry& o) const {
      return folder != o.folder ? folder < o.folder : readOnly != o.readOnly ? readOnly < o.readOnly : data < o.data;
    }
    bool operator==(const Entry& o) const { return folder == o.folder && readOnly == o.readOnly && data == o.data; }
  };
  using Tree = std::map<std::string, Entry>;
  std::vector<Tree> StatesAt(std::size_t events, Order order) const;
  std::size_t EventCount() const { return events_.size(); }

  // Makes the tree below root what the state says (the root itself stays).
  void Put(const Tree& tree) const;

 private:
  struct Op {
    platform::FileEvent::Kind kind;
    std::string path, to;
    int inode = -1;
    bool on = false;
  };
  struct Replay;
  static void Observe(const platform::FileEvent& event, void* self);

  std::string root_;
  Tree initial_;
  std::vector<platform::FileEvent> events_;
  std::function<void(std::size_t)> seen_;
  bool recording_ = false;
};

}  // namespace tarvo_test
