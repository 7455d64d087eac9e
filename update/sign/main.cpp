// update-sign: the publisher's tool that packs and signs update documents for
// builds holding the public key.
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "update/auth/signed_document.h"
#include "update/sign/commands.h"
#include "update/sign/pack.h"

namespace {

const char kKeygenUsage[] =
    "  update-sign keygen PRIVATE PUBLIC\n"
    "      Writes a new P-256 key pair as PEM; PRIVATE is readable by its owner only.\n"
    "      Build the updater with -DTARVO_UPDATE_PUBLIC_KEY=PUBLIC; keep PRIVATE off the build machine.\n";
const char kPackUsage[] =
    "  update-sign pack --old OLD [--old-version V] [--old OLD2 --old-version V2 ...] --new NEW --version VERSION\n"
    "                   --url BASE --out DIR --key PRIVATE\n"
    "                   [--section Main] [--registry ROWS] [--archive NAME] [--document NAME] [--signed-at SECONDS]\n"
    "      Compares the folders (sizes, then bytes) and writes DIR/NAME (default update-VERSION.zip), a ZIP of\n"
    "      the changed and added files, and DIR/DOCUMENT (default UpdateInfo_279.php): [SECTION] with VERSION\n"
    "      and DOWNLOADURL=BASE/NAME, [FOLDER] CREATE and DELETE rows, [FILES] DELETE and COPY rows, and\n"
    "      [REGISTRY] the rows of the file ROWS (UTF-8, written to the document in code page 949); then signs\n"
    "      it as sign does. Every check comes first: a refused pack leaves DIR as it was. The two files are\n"
    "      written under temporary names and renamed into place, the document last. The same folders, rows\n"
    "      and SECONDS give the same archive and document. Prints the address for the updater's string 102.\n"
    "      Several --old, each with its --old-version in the same order: one update that brings each of them to\n"
    "      NEW (every file that differs from any, deleted every file gone since any), MIN_VERSION the lowest\n"
    "      of them; prints, per release, what a client at it downloads.\n";
const char kSignUsage[] =
    "  update-sign sign DOCUMENT --key PRIVATE --archives DIR [--resign] [--signed-at SECONDS]\n"
    "      Finds the archive of each download key (DOWNLOADURL, DOWN_OPT_URL, DOWN_DAT_URL) in DIR by the\n"
    "      last segment of its address, writes its SHA-256 (DOWNLOADURL_SHA256, ...), SIGNED_AT (now, or\n"
    "      SECONDS since 1970 UTC, at most a day ahead) and SIGNED_BY (the key's fingerprint), and appends the\n"
    "      line //SIG:<base64 of r||s>. Refuses, writing nothing, when an archive is missing, a COPY row's\n"
    "      source is in none of the archives, signing would change what the document means, or the document\n"
    "      is signed already (unless --resign).\n";
const char kVerifyUsage[] =
    "  update-sign verify DOCUMENT --key PUBLIC [--archives DIR] [--known KEYS]\n"
    "      Says whether the updater would accept the document (and the archives in DIR), and why not.\n"
    "      PUBLIC may hold several public keys, as an updater that trusts more than one does; KEYS, other\n"
    "      public keys, names the one that signed when the updater's did not.\n";
const char kExitCodes[] = "exit code: 0 done or accepted, 1 refused or failed, 2 wrong arguments\n";

// Serves the help texts only, in the order FullUsage prints them. main picks the command by its
// own comparisons, so a new command needs an entry here and a branch there.
const struct {
  const char* command;
  const char* usage;
} kCommands[] = {{"keygen", kKeygenUsage}, {"pack", kPackUsage}, {"sign", kSignUsage}, {"verify", kVerifyUsage}};

std::string FullUsage() {
  std::string usage = "usage:\n";
  for (const auto& c : kCommands) usage += c.usage;
  return usage + kExitCodes;
}

// The usage of one command, for "update-sign COMMAND --help"; empty for an unknown command.
std::string CommandUsage(const std::string& command) {
  for (const auto& c : kCommands) {
    if (command == c.command) return std::string("usage:\n") + c.usage + kExitCodes;
  }
  return std::string();
}

// Starts at 2 because argv[1] is the command. It looks at the raw arguments, before Parse, so help
// is given even when the rest would be refused, and a "-h" standing where an option's value
// belongs counts too.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// For wrong arguments: the problem and the full usage go to the error stream, and 2 is the exit
// code that kExitCodes promises for them.
int Usage(const std::string& problem) {
  std::cerr << "update-sign: " << problem << "\n" << FullUsage();
  return 2;
}

// The options of all commands together. Parse needs to know here that an option takes a value, or
// it reports it as unknown; which command accepts it is decided later by Only.
const char* const kValueOptions[] = {"--key",     "--archives", "--signed-at", "--old",      "--new",    "--version",
                                     "--url",     "--out",      "--section",   "--registry", "--archive", "--document", "--known",
                                     "--old-version"};

// Positional arguments and --name value options; --resign stands alone.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;            // the last value of each
  std::map<std::string, std::vector<std::string>> values;  // every value, in order (repeated --old)
  bool resign = false;
  // Empty when parsing went well. A later problem overwrites an earlier one, so the last is the
  // one shown.
  std::string problem;

  // An option that is absent and one given as an empty string look the same here; a caller that
  // must tell them apart asks Has.
  std::string Get(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::vector<std::string> All(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::vector<std::string>() : it->second;
  }
  // Whether every option given is one of these (and --resign only when allowed).
  bool Only(const std::vector<std::string>& names, bool resignAllowed) const {
    // The map holds each option once however often it was given, so repeats pass. An empty list of
    // names refuses every valued option.
    for (const auto& option : options) {
      bool known = false;
      for (const std::string& name : names) known = known || option.first == name;
      if (!known) return false;
    }
    return resignAllowed || !resign;
  }
};

// Sorts the arguments after the command into options, the --resign switch and positionals. It does
// not stop at a problem but notes it and goes on, so the caller must check problem before using
// the rest.
Arguments Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    bool valued = false;
    for (const char* name : kValueOptions) valued = valued || arg == name;
    if (valued) {
      // Reached when the option is the last argument, as in "sign doc --key".
      if (i + 1 >= argc) a.problem = arg + " needs a value";
      else {
        // The increment takes the next argument as the value whatever it looks like: "--key
        // --resign" makes "--resign" the key's path and leaves resign false. The next line reads
        // argv[i] after that step, so both maps get the same value.
        a.options[arg] = argv[++i];
        a.values[arg].push_back(argv[i]);
      }
    } else if (arg == "--resign") {
      a.resign = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // The size check above lets a lone "-" through as a positional argument.
      a.problem = "unknown option " + arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// Turns the parsed options into a PackRequest and runs it. Whatever is refused here ends with the
// usage and code 2, before PackCommand is called.
int PackWith(const Arguments& a, std::uint64_t signedAt, std::uint64_t now) {
  if (!a.positional.empty() || !a.Only({"--old", "--old-version", "--new", "--version", "--url", "--out", "--key",
                                        "--section", "--registry", "--archive", "--document", "--signed-at"},
                                       false))
    return Usage("pack takes options only");
  // Get sees the last value given, so for a repeated --old it is the last one that must not be
  // empty.
  for (const char* needed : {"--old", "--new", "--version", "--url", "--out", "--key"}) {
    if (a.Get(needed).empty()) return Usage(std::string("pack needs ") + needed);
  }
  PackRequest request;
  // All keeps the order of the command line, which is what pairs each --old-version with its
  // --old.
  request.oldFolders = a.All("--old");
  request.oldVersions = a.All("--old-version");
  request.newFolder = a.Get("--new");
  request.version = a.Get("--version");
  request.baseUrl = a.Get("--url");
  request.output = a.Get("--out");
  request.privateKey = a.Get("--key");
  // Has guards the assignment so that leaving the option out keeps the default PackRequest starts
  // with; --document below works the same way. --registry and --archive are passed on as empty
  // strings when absent.
  if (a.Has("--section")) request.section = a.Get("--section");
  request.registryRows = a.Get("--registry");
  request.archive = a.Get("--archive");
  if (a.Has("--document")) request.document = a.Get("--document");
  // An explicit --document "" replaces the default and is caught here, as is a name with a slash,
  // since the document goes into the folder given by --out.
  if (request.document.empty() || request.document.find('/') != std::string::npos)
    return Usage("--document takes a file name");
  request.signedAt = signedAt;
  request.now = now;
  return PackCommand(request, std::cout, std::cerr);
}

}  // namespace

// Help is settled first, then the arguments are parsed and the time fixed, and only then does a
// command run. Each branch checks its own positionals and options before it calls its command,
// whose result becomes the exit code.
int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  // "help sign" prints the usage of sign alone; "help" with an unknown name fails this test and
  // gets the full usage below.
  if (command == "help" && argc > 2 && !CommandUsage(argv[2]).empty()) {
    std::cout << CommandUsage(argv[2]);
    return 0;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << FullUsage();
    return 0;
  }
  // For an unknown command CommandUsage is empty, so "--help" goes on to Parse, which calls it an
  // unknown option, and the exit code is 2 instead of 0.
  if (AsksForHelp(argc, argv) && !CommandUsage(command).empty()) {
    std::cout << CommandUsage(command);
    return 0;
  }
  Arguments a = Parse(argc, argv);
  if (!a.problem.empty()) return Usage(a.problem);
  // The clock is read once, so without --signed-at the signing time and the present time handed to
  // a command are the same number.
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  std::uint64_t signedAt = now;
  // Checked for whichever command was given, so a malformed time is reported before an unknown
  // command is. keygen and verify then refuse even a well-formed one through Only.
  if (a.Has("--signed-at") && !ParseSigningTime(a.Get("--signed-at"), signedAt))
    return Usage("--signed-at takes seconds since 1970");
  if (command == "keygen") {
    // With no names allowed, any valued option or --resign is refused.
    if (a.positional.size() != 2 || !a.Only({}, false)) return Usage("keygen takes PRIVATE and PUBLIC only");
    return KeygenCommand(a.positional[0], a.positional[1], std::cout, std::cerr);
  }
  if (command == "pack") return PackWith(a, signedAt, now);
  if (command == "sign") {
    // The one command that passes true to Only, and so the one that accepts --resign.
    if (a.positional.size() != 1 || a.Get("--key").empty() || a.Get("--archives").empty() ||
        !a.Only({"--key", "--archives", "--signed-at"}, true))
      return Usage("sign takes DOCUMENT, --key PRIVATE and --archives DIR");
    // The braces fill the request by position, so this order must follow the declaration of
    // SignRequest; several neighbours are strings, and swapping them would still compile.
    SignRequest request{a.positional[0], a.Get("--key"), a.Get("--archives"), a.resign, signedAt, now};
    return SignCommand(request, std::cout, std::cerr);
  }
  if (command == "verify") {
    if (a.positional.size() != 1 || a.Get("--key").empty() || !a.Only({"--key", "--archives", "--known"}, false))
      return Usage("verify takes DOCUMENT, --key PUBLIC and maybe --archives DIR and --known KEYS");
    // --archives and --known may be left out and then arrive as empty strings.
    VerifyRequest request{a.positional[0], a.Get("--key"), a.Get("--archives"), a.Get("--known"), now};
    return VerifyCommand(request, std::cout);
  }
  return Usage(command.empty() ? "no command" : "unknown command " + command);
}
