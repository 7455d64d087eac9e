#include "update/retrieval/memory_destination.h"

bool MemoryDestination::Open(std::uint32_t) {
  body_.clear();
  return true;
}

bool MemoryDestination::Take(const char* data, std::size_t size) {
  if (size > kMaxBody - body_.size()) return false;
  body_.append(data, size);  // as it came: no code-page conversion
  return true;
}
