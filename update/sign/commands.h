#pragma once
// The publisher's commands; each returns the tool's exit code (0 done or accepted,
// 1 refused or failed) and says what it did or why not.
#include <cstdint>
#include <functional>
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
  std::uint64_t now = 0;  // this machine's clock, seconds since 1970
};
int SignCommand(const SignRequest& request, std::ostream& out, std::ostream& err);

// Why signing with the private key file at signedAt would be refused (no
// private key in it, a time more than a day ahead of now); empty when it can.
std::string SigningProblem(const std::string& privateKey, std::uint64_t signedAt, std::uint64_t now);

// The file that holds the archive of a download address; empty when none does.
using ArchiveLocator = std::function<std::string(const std::string& url)>;

// The document signed as sign signs it, in memory: signedText, and said, the
// line that tells what was signed; false with the reason. Writes nothing.
bool SignText(const std::string& document, const std::string& privateKey, const ArchiveLocator& locate,
              std::uint64_t signedAt, std::string& signedText, std::string& said, std::string& error);

struct VerifyRequest {
  std::string document;
  std::string publicKey;  // a PEM file; several public keys in it are each tried
  std::string archives;   // empty: the document alone
  std::string knownKeys;  // PEM public keys of other signers, to name the one that signed; may be empty
  std::uint64_t now = 0;
};
int VerifyCommand(const VerifyRequest& request, std::ostream& out);
