#pragma once
// Base64 (RFC 4648, with padding), for the signature line of the update document.
#include <string>

std::string Base64Encode(const std::string& bytes);
// Strict: only the standard alphabet, padded to a multiple of four, no white
// space. False for anything else.
bool Base64Decode(const std::string& text, std::string& bytes);
