#include "filecourier/found_files.h"

#include <cctype>

namespace tarvo_test {

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

const FoundCase kFoundCases[7] = {
    {"nothing", Found::Nothing},
    {"shorter than one block", Found::ShortRight},
    {"several blocks of this file", Found::SeveralRight},
    {"several blocks of another file", Found::SeveralOther},
    {"this whole file", Found::WholeRight},
    {"the whole length of another file", Found::WholeOther},
    {"longer than the offer", Found::Longer},
};

std::optional<std::string> FoundFile(Found found, const std::string& source) {
  switch (found) {
    case Found::Nothing: return std::nullopt;
    case Found::ShortRight: return source.substr(0, 3000);
    case Found::SeveralRight: return source.substr(0, 3 * 8192 + 5);
    case Found::SeveralOther: return Pattern(3 * 8192 + 5, 2);
    case Found::WholeRight: return source;
    case Found::WholeOther: return Pattern(source.size(), 3);
    case Found::Longer: return Pattern(source.size() + 8192, 4);
  }
  return std::nullopt;
}

bool IsPartOfSource(Found found) {
  return found == Found::ShortRight || found == Found::SeveralRight || found == Found::WholeRight;
}

std::string TestName(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace tarvo_test
