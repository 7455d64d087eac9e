#pragma once
// What both halves of SplitHttpAddress refuse alike in an address's host part.
#include <string>

namespace platform::http_address {

// False when the authority of the address (between "://" and the first '/',
// '?' or '#', credentials before the last '@' left out) holds a ':' that is no
// port's: a host of its own may hold none, a bracketed literal only inside its
// brackets; and after the port's ':' come 1 to 5 digits of a port from 1 to
// 65535, or nothing. An address without "://" passes: the halves refuse it themselves.
bool AuthorityIsWellFormed(const std::string& address);

}  // namespace platform::http_address
