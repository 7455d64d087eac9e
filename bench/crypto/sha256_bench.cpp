// sha256_bench FILE: hashes the file with platform::Sha256 in the download
// engine's piece size (4096 bytes), as a file transfer feeds it, and prints the
// digest and the seconds the hashing took (the file read before, not timed).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/crypto.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sha256_bench FILE\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream whole;
  whole << file.rdbuf();
  const std::string bytes = whole.str();
  if (!file || bytes.empty()) {
    std::fprintf(stderr, "sha256_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  constexpr std::size_t kPiece = 4096;
  auto start = std::chrono::steady_clock::now();
  platform::Sha256 hash;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece)
    hash.Add(bytes.data() + at, bytes.size() - at < kPiece ? bytes.size() - at : kPiece);
  std::string hex = hash.FinishHex();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %.4f\n", hex.c_str(), seconds);
  return hex.empty() ? 1 : 0;
}
