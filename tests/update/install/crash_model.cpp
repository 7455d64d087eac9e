#include "crash_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "support/scratch.h"

namespace tarvo_test {
namespace {

using Kind = platform::FileEvent::Kind;

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\';
}

struct Inode {
  std::string current, durable;
};

// What a name holds in the modelled tree.
struct Name {
  bool folder = false;
  bool readOnly = false;
  int inode = -1;
};
using Names = std::map<std::string, Name>;

enum class Data { Whole, Dropped, Halved, Torn, Zeros };

std::string DataAfterCut(const Inode& inode, Data data) {
  const std::string& now = inode.current;
  const std::string& old = inode.durable;
  if (now == old || data == Data::Whole) return now;
  // The common head of the two: what the disk holds whatever it lost.
  std::size_t same = 0;
  while (same < now.size() && same < old.size() && now[same] == old[same]) ++same;
  switch (data) {
    case Data::Dropped:
      return old;
    case Data::Halved:
      return now.substr(0, same + (now.size() - same) / 2);
    case Data::Torn: {
      std::string torn = now;
      for (std::size_t i = same + (now.size() - same) / 2; i < torn.size(); ++i) torn[i] = static_cast<char>(0xA5);
      return torn;
    }
    case Data::Zeros:
    case Data::Whole:
      break;
  }
  std::string zeros = now;
  for (std::size_t i = same; i < zeros.size(); ++i) zeros[i] = '\0';
  return zeros;
}

// The names an entry change touches, with the folders above them.
bool Touch(const std::string& a, const std::string& b) { return a == b || Below(a, b) || Below(b, a); }

}  // namespace

// The changes last to first, except that one never goes before an earlier one
// that touches the same name.
template <typename Ops>
std::vector<std::size_t> Reversed(const Ops& ops, const std::vector<std::size_t>& order) {
  std::vector<std::size_t> out;
  std::vector<bool> placed(order.size(), false);
  while (out.size() < order.size()) {
    for (std::size_t i = order.size(); i-- > 0;) {
      if (placed[i]) continue;
      bool free = true;
      for (std::size_t j = 0; j < i && free; ++j) {
        if (placed[j]) continue;
        const auto& a = ops[order[i]];
        const auto& b = ops[order[j]];
        free = !(Touch(a.path, b.path) || (!a.to.empty() && (Touch(a.to, b.path) || (!b.to.empty() && Touch(a.to, b.to)))) ||
                 (!b.to.empty() && Touch(a.path, b.to)));
      }
      if (!free) continue;
      placed[i] = true;
      out.push_back(order[i]);
      break;
    }
  }
  return out;
}

struct CrashModel::Replay {
  std::vector<Inode> inodes;
  Names names;                 // as the calls left it (the system's cache)
  Names start;                 // as it was on the disk at the start
  std::vector<Op> ops;         // entry changes, in order
  std::size_t orderedOnDisk = 0;  // the ops a flush put on the disk, ordered
  std::vector<bool> onDisk;        // each op, unordered
  std::vector<std::set<std::string>> waiting;  // each op: the folders whose flush it waits for
  std::map<long long, std::pair<int, std::size_t>> handles;  // handle -> inode, position

  int NewInode() {
    inodes.push_back({});
    return static_cast<int>(inodes.size()) - 1;
  }

  void Entry(Op op) {
    Apply(names, op);
    ops.push_back(op);
    onDisk.push_back(false);
    // A rename is on the disk with the folder of its new name (the old name
    // may come back too while its own folder is not flushed, which leaves
    // the file at both; that is not modelled).
    waiting.push_back({Parent(op.kind == Kind::Move ? op.to : op.path)});
  }

  // Applies an entry change where it can be made, as the system would.
  static bool Apply(Names& names, const Op& op) {
    const bool has = names.count(op.path) != 0;
    const std::string parent = Parent(op.path);
    const bool parentThere = names.count(parent) != 0 && names[parent].folder;
    switch (op.kind) {
      case Kind::Open:
      case Kind::Copy:
        if (has || !parentThere) return false;
        names[op.path] = Name{false, false, op.inode};
        return true;
      case Kind::MakeFolder:
        if (has || !parentThere) return false;
        names[op.path] = Name{true, false, -1};
        return true;
      case Kind::Remove:
      case Kind::RemoveFolder: {
        if (!has) return false;
        for (const auto& entry : names) {
          if (Below(entry.first, op.path)) return false;
        }
        names.erase(op.path);
        return true;
      }
      case Kind::ReadOnly:
        if (!has) return false;
        names[op.path].readOnly = op.on;
        return true;
      case Kind::Move: {
        const std::string toParent = Parent(op.to);
        if (!has || names.count(op.to) || !names.count(toParent)) return false;
        Names moved;
        for (auto it = names.begin(); it != names.end();) {
          if (it->first == op.path || Below(it->first, op.path)) {
            moved[op.to + it->first.substr(op.path.size())] = it->second;
            it = names.erase(it);
          } else {
            ++it;
          }
        }
        names.insert(moved.begin(), moved.end());
        return true;
      }
      default:
        return false;
    }
  }

  void FlushFolder(const std::string& folder) {
    for (std::size_t i = 0; i < ops.size(); ++i) waiting[i].erase(folder);
    for (std::size_t i = ops.size(); i-- > 0;) {
      if (!onDisk[i] && waiting[i].empty()) Keep(i);
    }
    orderedOnDisk = ops.size();
  }

  // A change on the disk brings what it stands on: the change that made the
  // name it renames, and the folder it lies in.
  void Keep(std::size_t i) {
    onDisk[i] = true;
    std::vector<std::string> needs{Parent(ops[i].path)};
    if (ops[i].kind == Kind::Move) needs.push_back(ops[i].path);
    if (ops[i].kind == Kind::Move) needs.push_back(Parent(ops[i].to));
    // A folder gone from the disk took what had left it before.
    for (std::size_t j = i; ops[i].kind == Kind::RemoveFolder && j-- > 0;) {
      const bool away = ops[j].kind == Kind::Remove || ops[j].kind == Kind::RemoveFolder || ops[j].kind == Kind::Move;
      if (away && !onDisk[j] && Below(ops[j].path, ops[i].path)) Keep(j);
    }
    for (const std::string& name : needs) {
      for (std::size_t j = i; j-- > 0;) {
        const Op& made = ops[j];
        const std::string& result = made.kind == Kind::Move ? made.to : made.path;
        const bool makes = made.kind == Kind::Open || made.kind == Kind::Copy || made.kind == Kind::MakeFolder ||
                           made.kind == Kind::Move;
        if (makes && result == name) {
          if (!onDisk[j]) Keep(j);
          break;
        }
      }
    }
  }

  void FlushInode(int inode) {
    if (inode < 0) return;
    inodes[static_cast<std::size_t>(inode)].durable = inodes[static_cast<std::size_t>(inode)].current;
    orderedOnDisk = ops.size();
  }

  void Event(const platform::FileEvent& e) {
    const std::string path = Trimmed(e.path), to = Trimmed(e.to);
    switch (e.kind) {
      case Kind::Open: {
        auto found = names.find(path);
        int inode;
        if (found == names.end()) {
          inode = NewInode();
          Entry({Kind::Open, path, std::string(), inode});
        } else {
          inode = found->second.inode;
          if (e.truncated) inodes[static_cast<std::size_t>(inode)].current.clear();
        }
        handles[e.handle] = {inode, 0};
        break;
      }
      case Kind::Write: {
        auto& h = handles[e.handle];
        std::string& data = inodes[static_cast<std::size_t>(h.first)].current;
        if (data.size() < h.second) data.resize(h.second, '\0');
        data.replace(h.second, std::min(e.data.size(), data.size() - h.second), e.data);
        h.second += e.data.size();
        break;
      }
      case Kind::Seek:
        handles[e.handle].second = static_cast<std::size_t>(e.offset);
        break;
      case Kind::Flush:
        FlushInode(handles[e.handle].first);
        break;
      case Kind::FlushPath:
        if (names.count(path)) FlushInode(names[path].inode);
        break;
      case Kind::FlushFolder:
        FlushFolder(path);
        break;
      case Kind::Close:
        handles.erase(e.handle);
        break;
      case Kind::Copy: {
        if (!names.count(path)) break;
        const std::string bytes = inodes[static_cast<std::size_t>(names[path].inode)].current;
        if (names.count(to)) {
          inodes[static_cast<std::size_t>(names[to].inode)].current = bytes;
        } else {
          const int inode = NewInode();
          inodes[static_cast<std::size_t>(inode)].current = bytes;
          Entry({Kind::Copy, to, std::string(), inode});
        }
        break;
      }
      case Kind::ReadOnly:
        Entry({Kind::ReadOnly, path, std::string(), -1, e.on});
        break;
      case Kind::Move:
      case Kind::Remove:
      case Kind::MakeFolder:
      case Kind::RemoveFolder:
        Entry({e.kind, path, to});
        break;
    }
  }
};

CrashModel::CrashModel(const std::string& root) : root_(Trimmed(root)) {
  initial_[root_] = Entry{true, false, std::string()};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(ToNative(root_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    Entry entry;
    entry.folder = it->is_directory();
    entry.readOnly = (it->status().permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    if (!entry.folder) entry.data = ReadFile(FromNative(it->path())).value_or("");
    initial_[FromNative(it->path())] = entry;
  }
}

CrashModel::~CrashModel() { Stop(); }

void CrashModel::Start(std::function<void(std::size_t)> seen) {
  seen_ = std::move(seen);
  recording_ = true;
  platform::ObserveFileEvents(&CrashModel::Observe, this);
}

void CrashModel::Stop() {
  if (recording_) platform::ObserveFileEvents(nullptr, nullptr);
  recording_ = false;
}

void CrashModel::Observe(const platform::FileEvent& event, void* self) {
  CrashModel& model = *static_cast<CrashModel*>(self);
  const std::string path = Trimmed(event.path);
  // Only what lies below the root, and the handles opened there.
  if (event.handle < 0 && path != model.root_ && !Below(path, model.root_)) return;
  model.events_.push_back(event);
  if (model.seen_) model.seen_(model.events_.size());
}

std::vector<CrashModel::Tree> CrashModel::StatesAt(std::size_t events, Order order) const {
  Replay replay;
  for (const auto& entry : initial_) {
    Name name{entry.second.folder, entry.second.readOnly, -1};
    if (!entry.second.folder) {
      name.inode = replay.NewInode();
      replay.inodes.back() = {entry.second.data, entry.second.data};
    }
    replay.names[entry.first] = name;
  }
  replay.start = replay.names;
  std::set<long long> ours;  // handles opened below the root
  for (std::size_t i = 0; i < events && i < events_.size(); ++i) {
    const platform::FileEvent& e = events_[i];
    if (e.kind == Kind::Open) ours.insert(e.handle);
    if (e.handle >= 0 && e.kind != Kind::Open && !ours.count(e.handle)) continue;
    if (e.kind == Kind::Close) ours.erase(e.handle);
    replay.Event(e);
  }
  // The entry changes each state keeps, as lists of op indices in the order applied.
  std::vector<std::vector<std::size_t>> choices;
  const std::size_t n = replay.ops.size();
  if (order == Order::Ordered) {
    for (std::size_t p = replay.orderedOnDisk; p <= n; ++p) {
      std::vector<std::size_t> prefix(p);
      for (std::size_t i = 0; i < p; ++i) prefix[i] = i;
      choices.push_back(prefix);
    }
  } else {
    std::vector<std::size_t> fixed, loose;
    for (std::size_t i = 0; i < n; ++i) (replay.onDisk[i] ? fixed : loose).push_back(i);
    auto with = [&](const std::vector<std::size_t>& extra, bool reversed) {
      std::vector<std::size_t> all = fixed;
      std::vector<std::size_t> tail = extra;
      if (reversed) tail = Reversed(replay.ops, extra);
      all.insert(all.end(), tail.begin(), tail.end());
      choices.push_back(all);
    };
    with({}, false);
    with(loose, false);
    // Those of other names in the other order (a change waits for the one
    // before it on the same name).
    if (loose.size() > 1) with(loose, true);
    // Each of the newest changes alone on the disk, or alone lost: the older
    // ones had their turn at the earlier cut points.
    for (std::size_t back = 1; loose.size() > 1 && back <= 2 && back <= loose.size(); ++back) {
      const std::size_t skip = loose.size() - back;
      std::vector<std::size_t> others = loose;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(skip));
      with(others, false);
      with({loose[skip]}, false);
    }
  }
  bool unflushed = false;
  for (const Inode& inode : replay.inodes) unflushed = unflushed || inode.current != inode.durable;
  std::vector<Data> datas = {Data::Whole};
  if (unflushed) datas = {Data::Whole, Data::Dropped, Data::Halved, Data::Torn, Data::Zeros};
  std::vector<Tree> states;
  std::set<Tree> seen;
  for (const auto& choice : choices) {
    Names names = replay.start;
    for (std::size_t i : choice) Replay::Apply(names, replay.ops[i]);
    for (Data data : datas) {
      Tree tree;
      for (const auto& name : names) {
        Entry entry{name.second.folder, name.second.readOnly, std::string()};
        if (!entry.folder) entry.data = DataAfterCut(replay.inodes[static_cast<std::size_t>(name.second.inode)], data);
        tree[name.first] = entry;
      }
      if (seen.insert(tree).second) states.push_back(tree);
    }
  }
  return states;
}

void CrashModel::Put(const Tree& tree) const {
  RemoveTree(root_);
  std::error_code ec;
  for (const auto& entry : tree) {
    const std::filesystem::path native = ToNative(entry.first);
    if (entry.second.folder) {
      std::filesystem::create_directories(native, ec);
    } else {
      WriteFile(entry.first, entry.second.data);
    }
  }
  // Read-only marks last, children before their folders.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    if (it->second.readOnly) chmod(ToNative(it->first).c_str(), it->second.folder ? 0555 : 0444);
  }
}

}  // namespace tarvo_test
