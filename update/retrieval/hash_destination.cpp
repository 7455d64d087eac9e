#include "update/retrieval/hash_destination.h"

bool HashDestination::Open(std::uint32_t announced) { return next_.Open(announced); }

bool HashDestination::Take(const char* data, std::size_t size) {
  hash_.Add(data, size);
  return next_.Take(data, size);
}
