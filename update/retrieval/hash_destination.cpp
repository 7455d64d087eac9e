/*
 * Hashes a body beside its transfer through a single slot, piece_, guarded by lock_ and full_.
 * Take fills the slot and passes the piece on while HashPieces works; without a thread, Take
 * hashes directly.
 */
#include "update/retrieval/hash_destination.h"

#include <system_error>

HashDestination::HashDestination(TransferDestination& next) : next_(next) {
  try {
    std::thread([this] { HashPieces(); }).swap(hasher_);
  } catch (const std::system_error&) {
    // No thread: the pieces are hashed where they arrive.
  }
}

HashDestination::~HashDestination() { StopHasher(); }

bool HashDestination::Open(std::uint32_t announced) { return next_.Open(announced); }

bool HashDestination::Take(const char* data, std::size_t size) {
  if (!hasher_.joinable()) {
    hash_.Add(data, size);
    return next_.Take(data, size);
  }
  {
    // The caller reuses its buffer: the hasher gets a copy, once it has
    // finished the piece before.
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return !full_; });
    piece_.assign(data, size);
    full_ = true;
  }
  changed_.notify_all();
  return next_.Take(data, size);
}

void HashDestination::HashPieces() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    changed_.wait(lock, [this] { return full_ || ending_; });
    // Only an empty slot ends the loop, so a piece handed over just before ending_ is still
    // hashed.
    if (!full_) return;
    lock.unlock();
    // Hashed without the lock: full_ stays true meanwhile, which keeps Take from replacing piece_.
    hash_.Add(piece_.data(), piece_.size());
    lock.lock();
    full_ = false;
    changed_.notify_all();
  }
}

void HashDestination::StopHasher() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  hasher_.join();
}

std::string HashDestination::FinishHex() {
  // Joining first ensures that no other thread still uses hash_.
  StopHasher();
  return hash_.FinishHex();
}
