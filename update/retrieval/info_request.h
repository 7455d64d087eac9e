#pragma once
// The request for the update information document.
#include <string>

// Part selectors of FormatOsVersion.
constexpr unsigned kOsVersionMajor = 0x100;
constexpr unsigned kOsVersionMinor = 0x10;

// The selected parts of the running system's version, major before minor,
// joined with ".", e.g. "5.1" for both.
std::string FormatOsVersion(unsigned parts);

// String 102 of the program: the document's address, without a query.
constexpr unsigned kUpdateAddressString = 102;

// Fetches the document for the system's version, with the patience of a
// background or a foreground pass; the empty text when no answer came.
std::string RequestUpdateInfo(bool background);
