// update-sign: the publisher's tool that signs update documents for builds
// holding the public key.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "update/auth/signed_document.h"
#include "update/sign/commands.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  update-sign keygen PRIVATE PUBLIC\n"
    "      Writes a new P-256 key pair as PEM; PRIVATE is readable by its owner only.\n"
    "      Build the updater with -DTARVO_UPDATE_PUBLIC_KEY=PUBLIC; keep PRIVATE off the build machine.\n"
    "  update-sign sign DOCUMENT --key PRIVATE --archives DIR [--resign] [--signed-at SECONDS]\n"
    "      Finds the archive of each download key (DOWNLOADURL, DOWN_OPT_URL, DOWN_DAT_URL) in DIR by the\n"
    "      last segment of its address, writes its SHA-256 (DOWNLOADURL_SHA256, ...) and SIGNED_AT (now, or\n"
    "      SECONDS since 1970 UTC), and appends the line //SIG:<base64 of r||s>. Refuses, writing nothing,\n"
    "      when an archive is missing or the document is signed already (unless --resign).\n"
    "  update-sign verify DOCUMENT --key PUBLIC [--archives DIR]\n"
    "      Says whether the updater would accept the document (and the archives in DIR), and why not.\n"
    "exit code: 0 done or accepted, 1 refused or failed, 2 wrong arguments\n";

int Usage(const std::string& problem) {
  std::cerr << "update-sign: " << problem << "\n" << kUsage;
  return 2;
}

// Positional arguments and --name value options; --resign stands alone.
struct Arguments {
  std::vector<std::string> positional;
  std::string key, archives, signedAt;
  bool resign = false;
  std::string problem;
};

Arguments Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* value = arg == "--key" ? &a.key : arg == "--archives" ? &a.archives
                         : arg == "--signed-at" ? &a.signedAt : nullptr;
    if (value) {
      if (i + 1 >= argc) a.problem = arg + " needs a value";
      else *value = argv[++i];
    } else if (arg == "--resign") {
      a.resign = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.problem = "unknown option " + arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  Arguments a = Parse(argc, argv);
  if (!a.problem.empty()) return Usage(a.problem);
  if (command == "keygen") {
    if (a.positional.size() != 2 || !a.key.empty() || !a.archives.empty() || a.resign || !a.signedAt.empty())
      return Usage("keygen takes PRIVATE and PUBLIC only");
    return KeygenCommand(a.positional[0], a.positional[1], std::cout, std::cerr);
  }
  if (command == "sign") {
    if (a.positional.size() != 1 || a.key.empty() || a.archives.empty())
      return Usage("sign takes DOCUMENT, --key PRIVATE and --archives DIR");
    SignRequest request{a.positional[0], a.key, a.archives, a.resign,
                        static_cast<std::uint64_t>(std::time(nullptr))};
    if (!a.signedAt.empty() && !ParseSigningTime(a.signedAt, request.signedAt))
      return Usage("--signed-at takes seconds since 1970");
    return SignCommand(request, std::cout, std::cerr);
  }
  if (command == "verify") {
    if (a.positional.size() != 1 || a.key.empty() || a.resign || !a.signedAt.empty())
      return Usage("verify takes DOCUMENT, --key PUBLIC and maybe --archives DIR");
    return VerifyCommand(a.positional[0], a.key, a.archives, std::cout);
  }
  return Usage(command.empty() ? "no command" : "unknown command " + command);
}
