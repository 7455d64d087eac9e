#pragma once
// What both halves of SplitHttpAddress refuse alike in an address's host part.
#include <string>

namespace platform::http_address {

// False when the authority of the address (between "://" and the first '/',
// '?' or '#', credentials before the last '@' left out) holds a ':' that is no
// port's: a host of its own may hold none, a bracketed literal only inside its
// brackets. An address without "://" passes: the halves refuse it themselves.
bool AuthorityIsWellFormed(const std::string& address);

}  // namespace platform::http_address
