// The registry store's file as a crash, another program or a person may have
// left it: a corrupt file is reported and never overwritten; a readable one,
// written back after a change and its undoing, reads back as the same tree.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry.h"

namespace {

// A key and a value made and deleted again: the store is read, changed and
// written twice, and holds the tree it held before.
std::int32_t ChangeAndUndo() {
  platform::RegistryHandle root(platform::RegistryRoot::CurrentUser);
  platform::RegistryHandle probe;
  const std::int32_t made = root.Create("fuzz probe\\inner", probe);
  if (made != platform::kErrorSuccess) return made;
  fuzz::Require(probe.SetDword("count", 7) == platform::kErrorSuccess, "a readable store takes a value");
  fuzz::Require(root.DeleteTree("fuzz probe") == platform::kErrorSuccess, "the probe key can be deleted");
  return platform::kErrorSuccess;
}

// The store without its first line, which counts the keys ever made.
std::string Body(const std::string& store) {
  const std::size_t end = store.find('\n');
  return end == std::string::npos ? std::string() : store.substr(end + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::ScratchFolder() + "\\registry.dat";
  static const bool ready = [&] {
    setenv("TARVO_REGISTRY_FILE", fuzz::NativePath(path).c_str(), 1);
    return true;
  }();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile(path, input);

  const std::int32_t status = ChangeAndUndo();
  std::string first;
  fuzz::Require(fuzz::ReadWholeFile(path, first), "the store file is still there");
  if (status != platform::kErrorSuccess) {
    fuzz::Require(status == platform::kErrorRegistryCorrupt, "an unreadable store is reported as corrupt");
    fuzz::Require(first == input, "a corrupt store is never overwritten");
    return 0;
  }
  fuzz::Require(ChangeAndUndo() == platform::kErrorSuccess, "a store this code wrote is readable");
  std::string second;
  fuzz::Require(fuzz::ReadWholeFile(path, second), "the store file is still there");
  fuzz::Require(Body(first) == Body(second), "parse, write and parse again give the same tree");
  return 0;
}
