#pragma once
// The publisher's keys as string 106 holds them: one or more PEM public keys
// one after the other. While the publisher moves from one key to the next, a
// build carries both, and a document signed with either is trusted.
#include <string>
#include <vector>

// Each "-----BEGIN PUBLIC KEY-----" ... "-----END PUBLIC KEY-----" block of the
// text, in order, its end line included; text outside the blocks is ignored. A
// block without its end line is not taken.
std::vector<std::string> SplitPublicKeys(const std::string& text);
