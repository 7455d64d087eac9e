/*
 * Collects the body in the caller's string, emptying it when the bound is passed.
 */
#include "update/retrieval/memory_destination.h"

bool MemoryDestination::Open(std::uint32_t announced) {
  body_.clear();
  overflowed_ = announced > limit_;
  return !overflowed_;
}

bool MemoryDestination::Take(const char* data, std::size_t size) {
  // The body never exceeds limit_, so this subtraction cannot wrap.
  if (size > limit_ - body_.size()) {
    overflowed_ = true;
    body_.clear();
    body_.shrink_to_fit();
    return false;
  }
  body_.append(data, size);  // as it came: no code-page conversion
  return true;
}
