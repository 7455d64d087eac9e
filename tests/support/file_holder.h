#pragma once
// A file held open without sharing by another process (tests/support's
// file_holder program; a test using it depends on that target), for as long
// as this lives.
#include <string>

namespace tarvo_test {

class HeldFile {
 public:
  // Starts the holder on the file and waits until it holds it.
  explicit HeldFile(const std::string& path);
  ~HeldFile();  // ends the holder: the file is free again
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Holding() const { return holding_; }

 private:
  void* process_ = nullptr;
  bool holding_ = false;
};

}  // namespace tarvo_test
