#pragma once
// The publisher's commands; each returns the tool's exit code (0 done or accepted,
// 1 refused or failed) and says what it did or why not.
#include <cstdint>
#include <ostream>
#include <string>

int KeygenCommand(const std::string& privatePath, const std::string& publicPath, std::ostream& out,
                  std::ostream& err);

struct SignRequest {
  std::string document;
  std::string privateKey;
  std::string archives;
  bool resign = false;
  std::uint64_t signedAt = 0;
};
int SignCommand(const SignRequest& request, std::ostream& out, std::ostream& err);

// archives empty: the document alone.
int VerifyCommand(const std::string& document, const std::string& publicKey, const std::string& archives,
                  std::ostream& out);
