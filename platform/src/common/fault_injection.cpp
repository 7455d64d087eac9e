#include <atomic>

#include "common/fault_seam.h"

namespace platform {
namespace {

constexpr int kKinds = kFileCallKinds;
constexpr long kDisarmed = -1;

struct Fault {
  // Calls still to succeed before the failing one; kDisarmed when none fails.
  std::atomic<long> remaining{kDisarmed};
  std::atomic<bool> persistent{false};
  std::atomic<unsigned> failed{0};
  std::atomic<unsigned> calls{0};
};

Fault g_faults[kKinds];
// A quick look for the common case: no test has armed anything.
std::atomic<bool> g_armed{false};

Fault& FaultOf(FileCall kind) { return g_faults[static_cast<int>(kind)]; }

}  // namespace

void FailFileCallsAfter(FileCall kind, unsigned succeeding, bool persistent) {
  Fault& f = FaultOf(kind);
  f.persistent.store(persistent);
  f.remaining.store(static_cast<long>(succeeding));
  g_armed.store(true);
}

void ResetFileFaults() {
  for (Fault& f : g_faults) {
    f.remaining.store(kDisarmed);
    f.persistent.store(false);
    f.failed.store(0);
  }
  g_armed.store(false);
}

unsigned FailedFileCalls(FileCall kind) { return FaultOf(kind).failed.load(); }

unsigned FileCallCount(FileCall kind) { return FaultOf(kind).calls.load(); }

void ResetFileCallCounts() {
  for (Fault& f : g_faults) f.calls.store(0);
}

namespace {
std::atomic<FileEventObserver> g_observer{nullptr};
void* g_observerContext = nullptr;
std::atomic<bool> g_volatileRegistry{false};
}  // namespace

void ObserveFileEvents(FileEventObserver observer, void* context) {
  g_observerContext = context;
  g_observer.store(observer);
}

bool FileEventsObserved() { return g_observer.load(std::memory_order_relaxed) != nullptr; }

void ReportFileEvent(const FileEvent& event) {
  if (FileEventObserver observer = g_observer.load()) observer(event, g_observerContext);
}

void TreatRegistryFlushAsVolatile(bool volatileFlush) { g_volatileRegistry.store(volatileFlush); }
bool RegistryFlushIsVolatile() { return g_volatileRegistry.load(); }

bool InjectFileFault(FileCall kind) {
  Fault& f = FaultOf(kind);
  f.calls.fetch_add(1, std::memory_order_relaxed);
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  long r = f.remaining.load();
  for (;;) {
    if (r == kDisarmed) return false;
    long next = r > 0 ? r - 1 : (f.persistent.load() ? 0 : kDisarmed);
    if (f.remaining.compare_exchange_weak(r, next)) break;
  }
  if (r > 0) return false;
  f.failed.fetch_add(1);
  return true;
}

}  // namespace platform
