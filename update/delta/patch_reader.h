#pragma once
// A streaming reader of binary patches in librsync's delta format: the magic
// "rs\x02\x36", then commands until END. LITERAL carries bytes of the result,
// COPY takes a range of the base file; their arguments are big-endian numbers
// of 1, 2, 4 or 8 bytes, the width coded in the command byte. The patch comes
// in pieces of any size, the result leaves in pieces, and the memory used is
// one copy buffer whatever the sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace delta {

// The file a patch applies to, read by offset.
class PatchBase {
 public:
  virtual ~PatchBase() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills all of data from offset on; false when it cannot.
  virtual bool ReadAt(std::uint64_t offset, char* data, std::size_t size) = 0;
};

// Where the result goes, in order.
class PatchSink {
 public:
  virtual ~PatchSink() = default;
  // False when the bytes could not be taken (a full disk): the patch stops.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

class PatchReader {
 public:
  // The result may hold at most resultLimit bytes: a patch making more is refused.
  PatchReader(PatchBase& base, PatchSink& sink, std::uint64_t resultLimit);
  PatchReader(const PatchReader&) = delete;
  PatchReader& operator=(const PatchReader&) = delete;

  // Reads the next piece of the patch. False once the patch is refused (then
  // for every later call too); Error() says why, and at which patch byte the
  // command it refused starts.
  bool Take(const char* data, std::size_t size);
  // True when the patch ended with END and nothing followed it.
  bool Finish();

  const std::string& Error() const { return error_; }
  std::uint64_t Written() const { return written_; }

 private:
  enum class State { Magic, Command, Arguments, Literal, Done, Refused };
  bool Refuse(const std::string& why);
  bool StartCommand(unsigned char command);
  bool RunCommand();
  bool Copy(std::uint64_t offset, std::uint64_t length);
  bool Emit(const char* data, std::size_t size);
  std::size_t TakeLiteral(const char* data, std::size_t size);

  PatchBase& base_;
  PatchSink& sink_;
  const std::uint64_t limit_;
  State state_ = State::Magic;
  unsigned char command_ = 0;
  unsigned char header_[16] = {};
  std::size_t headerNeed_ = 0;
  std::size_t headerHave_ = 0;
  std::uint64_t literalLeft_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t patchOffset_ = 0;  // bytes of the patch taken
  std::uint64_t commandAt_ = 0;    // where the command being read starts, for the reason
  std::vector<char> copyBuffer_;
  std::string error_;
};

}  // namespace delta
