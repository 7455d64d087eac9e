#pragma once
// What a receive may find in the temporary folder under the offered name, for
// the resume tables of the engine and interop tests.
#include <cstddef>
#include <optional>
#include <string>

namespace tarvo_test {

// Bytes that differ from one seed to the next.
std::string Pattern(std::size_t size, unsigned seed);

enum class Found { Nothing, ShortRight, SeveralRight, SeveralOther, WholeRight, WholeOther, Longer };

struct FoundCase {
  const char* what;
  Found found;
};

// Every kind, in the order of the tables.
extern const FoundCase kFoundCases[7];

// The file of the kind for an offer of these bytes, or nothing (other files
// are Pattern(n, 2..4)).
std::optional<std::string> FoundFile(Found found, const std::string& source);
// Whether the kind is a beginning of the source.
bool IsPartOfSource(Found found);

// The case's text as a test name.
std::string TestName(std::string text);

}  // namespace tarvo_test
