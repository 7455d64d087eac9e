// Drives the real update-sign program and checks its work with the openssl tool.
// With TARVO_UPDATE_SIGN_COMMAND set (the Win32 build's test), the program is
// update-sign.exe under Wine, and the native one its counterpart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/scratch.h"
#include "support/small_volume.h"
#include "update/document/update_info.h"
#include "support/shell_posix.h"

namespace {

namespace fs = std::filesystem;

using Result = tarvo_test::ShellResult;
using tarvo_test::ShellQuote;

// Output comes back with its line ends untouched, so the byte-for-byte reads of archive entries go
// through here and not through RunTool, which would drop the CR of a CR LF inside a file.
Result Shell(const std::string& command) { return tarvo_test::RunShell(command); }

// The command line of the tool under test: update-sign, or update-sign.exe under Wine.
std::string ToolCommand() {
  // The variable's text is put into the shell line unquoted, so it may be several words, a
  // launcher and then the program. An empty value counts as unset. The built-in path is one word
  // and is quoted.
  const char* command = std::getenv("TARVO_UPDATE_SIGN_COMMAND");
  return command && *command ? command : ShellQuote(TARVO_UPDATE_SIGN);
}
// Decided by comparing command texts: a variable set to anything but the quoted native path counts
// as Wine.
bool UnderWine() { return ToolCommand() != ShellQuote(TARVO_UPDATE_SIGN); }

// A run of a tool, its line ends as on Linux (a Win32 console writes CR LF).
Result RunTool(const std::string& command) {
  Result r = Shell(command);
  std::string text;
  for (std::size_t i = 0; i < r.output.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\nb\r" becomes "a\nb\r". The size test comes before
    // the look at the next character, so a CR at the very end is kept and nothing is read past it.
    // The messages the tests look for over several lines are written with a bare LF and depend on
    // this.
    if (r.output[i] != '\r' || i + 1 >= r.output.size() || r.output[i + 1] != '\n') text += r.output[i];
  }
  r.output = text;
  return r;
}

// Binary mode, since the tests compare CR LF and archive bytes exactly. A file that cannot be
// opened reads as an empty string, the same as an empty file, so a test that must tell them apart
// asks fs::exists.
std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces the whole file and creates no folder, so the parent must exist. The stream closes on
// return, so a tool started next sees all the bytes.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// Every file below the folder with its bytes: a served release, to tell that nothing changed.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // Keys are paths relative to the folder, in sorted order, so two snapshots compare equal however
  // the folder lists its entries. Whatever is not a regular file gets "/" as its bytes, which
  // keeps an empty folder in the snapshot and tells it from an empty file.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[fs::relative(entry.path(), folder).generic_string()] = entry.is_regular_file() ? Read(entry.path()) : "/";
  return files;
}

// Gives each test its own scratch folder with an unsigned doc.txt, two small archives and two key
// pairs, "key" to sign with and "other" as the wrong one. Tool runs the program under test and
// Native the native build; both return the exit code and the output for the test to check.
class UpdateSignTest : public ::testing::Test {
 protected:
  // A failed ASSERT here is fatal, so gtest skips the test's body and no test runs on half a
  // set-up.
  void SetUp() override {
    dir_ = tarvo_test::ToNative(scratch_.Path());
    fs::create_directories(dir_ / "archives");
    // Real archives by Info-ZIP zip: the program's holds the COPY row's source b.
    fs::create_directories(dir_ / "files");
    Write(dir_ / "files" / "b", "program file");
    Write(dir_ / "files" / "o", "option file");
    // Zipping from inside "files" stores the entries as plain "b" and "o", without a folder before
    // them; the COPY row names its source as "b", so a prefix would make it a file no archive
    // brings. The archive names are the last path parts of the URLs in kDocument: prog.zip, and
    // opt.zip once "?v=2" is left off.
    ASSERT_EQ(Shell("cd " + P("files") + " && zip -q -X ../archives/prog.zip b && zip -q -X ../archives/opt.zip o").code,
              0);
    ASSERT_EQ(Tool("keygen " + P("key.pem") + " " + P("key.pub")).code, 0);
    ASSERT_EQ(Tool("keygen " + P("other.pem") + " " + P("other.pub")).code, 0);
    Write(dir_ / "doc.txt", kDocument);
  }

  // The result is already quoted for the shell and can be joined straight into a command. For C++
  // file access use dir_ / name instead, as the quotes would become part of the name.
  std::string P(const std::string& name) const { return ShellQuote((dir_ / name).string()); }
  // Static, like Native, so that a table of cases can hold either one as a plain function pointer.
  static Result Tool(const std::string& arguments) { return RunTool(ToolCommand() + " " + arguments); }
  static Result Native(const std::string& arguments) {
    return RunTool(ShellQuote(TARVO_UPDATE_SIGN) + " " + arguments);
  }
  // The extra text goes last on purpose: tests repeat --key or --signed-at in it and count on the
  // later one taking effect. The fixed time 1700000500 keeps the signed text predictable.
  Result Sign(const std::string& extra = "") {
    return Tool("sign " + P("doc.txt") + " --key " + P("key.pem") + " --archives " + P("archives") +
                " --signed-at 1700000500" + extra);
  }
  // Passes --archives as well, so the result covers the archives' hashes and not just the
  // signature. Exit code 0 therefore needs both to hold.
  Result Verify(const std::string& key = "key.pub") {
    return Tool("verify " + P("doc.txt") + " --key " + P(key) + " --archives " + P("archives"));
  }
  // As a maker checks it with the standard tools.
  std::string Fingerprint(const std::string& publicKey) {
    // The fingerprint is the SHA-256 of the public key in DER form, not of the PEM text, so line
    // ends in the key file do not matter. The first 64 characters are the hex digest; sha256sum's
    // file name follows them.
    Result r = Shell("openssl pkey -pubin -in " + P(publicKey) + " -outform DER | sha256sum");
    return r.output.substr(0, 64);
  }
  std::string Sha256Of(const std::string& name) {
    Result r = Shell("sha256sum " + P("archives/" + name));
    return r.output.substr(0, 64);
  }

  // Holds one hash key with an outdated value and no hash for the second URL, so that one signing
  // has to replace a value and also add a key. The [FILES] section at the end shows that new keys
  // go before it and not among its rows.
  static constexpr const char* kDocument =
      "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n"
      "DOWN_OPT_URL=http://127.0.0.1/opt.zip?v=2\r\nDOWNLOADURL_SHA256=stale\r\n[FILES]\r\nCOPY=a,b\r\n";
  tarvo_test::ScratchFolder scratch_;
  // A path into scratch_, set in SetUp; the folder lasts as long as the scratch_ member of the
  // same test object.
  fs::path dir_;
};

TEST_F(UpdateSignTest, HelpAndWrongArguments) {
  Result help = Tool("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"keygen PRIVATE PUBLIC", "pack --old OLD", "sign DOCUMENT", "--resign", "verify DOCUMENT"})
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  // Each command's own help, however it is asked for.
  const struct {
    const char* arguments;
    const char* shows;
    // A text of another command that must be absent, which shows that the help is cut down to the
    // one asked for and is not the whole of --help.
    const char* hides;
  } helps[] = {{"pack --help", "pack --old OLD", "verify DOCUMENT"},
               {"pack --old a -h", "string 102", "keygen PRIVATE"},
               {"sign --help", "sign DOCUMENT", "pack --old"},
               {"verify --help", "verify DOCUMENT", "sign DOCUMENT"},
               {"keygen --help", "keygen PRIVATE PUBLIC", "verify DOCUMENT"},
               {"help pack", "pack --old OLD", "sign DOCUMENT"}};
  // In "pack --old a -h" the other required options are absent and the folder need not exist: a
  // request for help is answered before the arguments are judged.
  for (const auto& h : helps) {
    Result r = Tool(h.arguments);
    EXPECT_EQ(r.code, 0) << h.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(h.shows), std::string::npos) << h.arguments << "\n" << r.output;
    EXPECT_EQ(r.output.find(h.hides), std::string::npos) << h.arguments << "\n" << r.output;
  }
  // Exit code 2 means a wrong command line, while 1 is a refusal of the work itself. No key k or
  // folder d is made by this test, so getting 2 for "--signed-at soon" also shows that the
  // arguments are judged before the files are opened.
  for (const char* arguments : {"", "frobnicate", "keygen only-one", "sign doc.txt --key k", "verify doc.txt",
                                "sign doc.txt --key k --archives d --signed-at soon", "verify d --key k --bogus"})
    EXPECT_EQ(Tool(arguments).code, 2) << arguments;
}

TEST_F(UpdateSignTest, KeygenWritesAPrivateKeyForItsOwnerOnly) {
  struct stat info {};
  // Fatal, because the mode checked below means nothing if the file is not there.
  ASSERT_EQ(::stat((dir_ / "key.pem").c_str(), &info), 0);
  // update-sign.exe gives the file an owner-only access list, which Wine does not show as the Unix mode.
  if (!UnderWine()) {
    // The mask leaves the nine permission bits and drops the file type that st_mode also carries.
    // 0600 is read and write for the owner and nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // openssl parses both files, which shows that they are standard PEM keys and not a format that
  // this tool alone can read.
  EXPECT_EQ(Shell("openssl pkey -pubin -in " + P("key.pub") + " -noout").code, 0);
  EXPECT_EQ(Shell("openssl pkey -in " + P("key.pem") + " -noout").code, 0);
  // Never over an existing key.
  std::string before = Read(dir_ / "key.pem");
  // The private file exists but the public name is new. The run must fail before it writes
  // new.pub; otherwise a public key would lie there whose private half was never stored.
  Result again = Tool("keygen " + P("key.pem") + " " + P("new.pub"));
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
  EXPECT_EQ(Read(dir_ / "key.pem"), before);
  EXPECT_FALSE(fs::exists(dir_ / "new.pub"));
}

TEST_F(UpdateSignTest, SignedDocumentVerifiesWithOpenssl) {
  Result sign = Sign();
  ASSERT_EQ(sign.code, 0) << sign.output;
  std::string signedText = Read(dir_ / "doc.txt");
  // If there is no signature line, rfind gives npos and adding 1 wraps it to 0, which the next
  // check catches. Otherwise the index is that of the first '/' of "//SIG:", just after the line
  // end before it.
  std::size_t line = signedText.rfind("\n//SIG:") + 1;
  ASSERT_NE(line, 0u) << signedText;
  // Everything before the signature line, compared in full: the stale hash is replaced where it
  // stood, the missing keys follow it ahead of [FILES], and the other lines and their CR LF ends
  // are unchanged.
  EXPECT_EQ(signedText.substr(0, line),
            "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n"
            "DOWN_OPT_URL=http://127.0.0.1/opt.zip?v=2\r\nDOWNLOADURL_SHA256=" +
                Sha256Of("prog.zip") + "\r\nDOWN_OPT_URL_SHA256=" + Sha256Of("opt.zip") +
                "\r\nSIGNED_AT=1700000500\r\nSIGNED_BY=" + Fingerprint("key.pub") + "\r\n[FILES]\r\nCOPY=a,b\r\n");
  // The base64 text is cut out below on the strength of this ending.
  EXPECT_EQ(signedText.substr(signedText.size() - 2), "\r\n");

  // openssl checks the same bytes: the r||s of the line, DER-encoded by openssl's asn1parse config.
  Write(dir_ / "signed.bin", signedText.substr(0, line));
  // Skips the 6 characters of "//SIG:" and leaves off the final CR LF: 6 + 2 = 8. With the line at
  // index 100 and a text of 196 bytes, 196 - 100 - 8 leaves 88 characters, the base64 length of 64
  // bytes.
  std::string base64 = signedText.substr(line + 6, signedText.size() - line - 8);
  // Turns the base64 into one unbroken run of hex digits. The -A lets openssl take the text as a
  // single line, and -v stops od from folding repeated rows into a '*', which would lose digits.
  // 64 bytes give the 128 digits checked next.
  Result raw = Shell("printf %s " + ShellQuote(base64) + " | openssl base64 -d -A | od -An -v -tx1 | tr -d ' \\n'");
  ASSERT_EQ(raw.output.size(), 128u) << raw.output;
  // The first 64 hex digits are r and the rest are s. openssl's dgst expects the two as a DER
  // sequence of integers, so they are rebuilt in that form; writing them as hex numbers leaves the
  // sign byte and the lengths to openssl.
  Write(dir_ / "sig.cnf", "asn1=SEQUENCE:sig\n[sig]\nr=INTEGER:0x" + raw.output.substr(0, 64) +
                              "\ns=INTEGER:0x" + raw.output.substr(64) + "\n");
  ASSERT_EQ(Shell("openssl asn1parse -genconf " + P("sig.cnf") + " -out " + P("sig.der") + " -noout").code, 0);
  // signed.bin ends with the line end just before "//SIG:", so success fixes exactly which bytes
  // the signature covers: all the text before its own line and nothing of that line.
  Result openssl = Shell("openssl dgst -sha256 -verify " + P("key.pub") + " -signature " + P("sig.der") + " " +
                       P("signed.bin"));
  EXPECT_EQ(openssl.code, 0) << openssl.output;
  EXPECT_NE(openssl.output.find("Verified OK"), std::string::npos) << openssl.output;

  // The tool's own check comes last, over the same doc.txt, so the signer and its verifier are
  // held to what openssl has already accepted.
  Result verify = Verify();
  EXPECT_EQ(verify.code, 0) << verify.output;
  EXPECT_NE(verify.output.find("document accepted (SIGNED_AT=1700000500)"), std::string::npos) << verify.output;
}

// What one build signs, the other accepts, and their keys are one format: the
// same document signed by both differs only in its signature line.
TEST_F(UpdateSignTest, EitherBuildAcceptsWhatTheOtherSigned) {
  // Makes a second pair with the native build; "key" came from the tool under test in SetUp.
  // Without TARVO_UPDATE_SIGN_COMMAND, Tool and Native run the same program and the cases below
  // compare it with itself.
  ASSERT_EQ(Native("keygen " + P("native.pem") + " " + P("native.pub")).code, 0);
  const std::string sign = " --archives " + P("archives") + " --signed-at 1700000500";
  const struct {
    const char* what;
    Result (*signer)(const std::string&);
    Result (*checker)(const std::string&);
    // The name without its ending: ".pem" is added for signing and ".pub" for checking.
    const char* key;
  } cases[] = {
      {"signed by the tool under test, checked natively", &Tool, &Native, "key"},
      {"signed natively, checked by the tool under test", &Native, &Tool, "native"},
      {"the tool under test with the native tool's key", &Tool, &Native, "native"},
      {"the native tool with the key of the tool under test", &Native, &Tool, "key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the unsigned text for each case, since a document that has a signature line is
    // refused without --resign.
    Write(dir_ / "doc.txt", kDocument);
    Result signing = c.signer("sign " + P("doc.txt") + " --key " + P(std::string(c.key) + ".pem") + sign);
    ASSERT_EQ(signing.code, 0) << signing.output;
    Result check = c.checker("verify " + P("doc.txt") + " --key " + P(std::string(c.key) + ".pub") + " --archives " +
                             P("archives"));
    EXPECT_EQ(check.code, 0) << check.output;
    EXPECT_NE(check.output.find("document accepted (SIGNED_AT=1700000500)"), std::string::npos) << check.output;
  }
  Write(dir_ / "doc.txt", kDocument);
  ASSERT_EQ(Tool("sign " + P("doc.txt") + " --key " + P("key.pem") + sign).code, 0);
  const std::string one = Read(dir_ / "doc.txt");
  Write(dir_ / "doc.txt", kDocument);
  ASSERT_EQ(Native("sign " + P("doc.txt") + " --key " + P("key.pem") + sign).code, 0);
  const std::string two = Read(dir_ / "doc.txt");
  // Only the text before the signature is compared. Both runs use the same key, archives and time,
  // so the hashes, SIGNED_AT and SIGNED_BY must agree to the byte, while the signature may differ
  // from run to run.
  EXPECT_EQ(one.substr(0, one.rfind("//SIG:")), two.substr(0, two.rfind("//SIG:")));
}

TEST_F(UpdateSignTest, RefusesAndWritesNothing) {
  // Each case breaks one thing and names the message that must say so. The document with
  // DOWNLOADURL inside [FILES] has one row there, so a "row 2" in the message can only be one that
  // signing would have added, and for that the tool refuses it.
  const struct {
    const char* what;
    std::string document;
    std::string removedArchive;
    std::string extra;
    const char* message;
  } cases[] = {
      {"an archive missing", kDocument, "opt.zip", "", "archives missing:\n  DOWN_OPT_URL"},
      {"no key to place the keys beside", "[UPDATE]\nPROJECT=x\n", "", "", "no download or version key"},
      {"download key in an install-script section", "[UPDATE]\nVERSION=1\n[FILES]\nDOWNLOADURL=http://h/p.zip\n",
       "", "", "would change what the document means ([FILES] row 2: \"(none)\" became \"SIGNED_AT="},
      {"signed already", std::string(kDocument) + "//SIG:AAAA\r\n", "", "", "signed already; give --resign"},
      {"not a private key", kDocument, "", " --key " + P("key.pub"), "holds no P-256 private key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir_ / "doc.txt", c.document);
    // Taken while both archives are in place and compared after the one moved aside is back, so
    // the snapshot can cover the whole scratch folder, keys and archives included.
    const auto before = Contents(dir_);
    if (!c.removedArchive.empty()) fs::rename(dir_ / "archives" / c.removedArchive, dir_ / "aside");
    Result sign = Sign(c.extra);
    // Must come before the checks: with the archive still aside, the comparison with the snapshot
    // would fail for a reason that has nothing to do with the tool.
    if (!c.removedArchive.empty()) fs::rename(dir_ / "aside", dir_ / "archives" / c.removedArchive);
    EXPECT_EQ(sign.code, 1) << sign.output;
    EXPECT_NE(sign.output.find(c.message), std::string::npos) << sign.output;
    EXPECT_EQ(Contents(dir_), before) << "nothing written, no temporary file left";
  }
}

TEST_F(UpdateSignTest, ResignReplacesHashesTimeAndSignature) {
  ASSERT_EQ(Sign().code, 0);
  Write(dir_ / "files" / "b", "a new program file");
  // zip replaces the entry b in the existing prog.zip. The archive's hash changes while the
  // document still carries the old one, so the Verify that follows must fail.
  ASSERT_EQ(Shell("cd " + P("files") + " && zip -q -X ../archives/prog.zip b").code, 0);
  EXPECT_EQ(Verify().code, 1);
  Result resign = Sign(" --resign");
  ASSERT_EQ(resign.code, 0) << resign.output;
  std::string text = Read(dir_ / "doc.txt");
  // The first and the last occurrence being the same means that there are not two. It would also
  // hold if there were none; the successful Verify at the end rules that out.
  EXPECT_EQ(text.find("//SIG:"), text.rfind("//SIG:")) << text;
  EXPECT_EQ(text.find("SIGNED_AT="), text.rfind("SIGNED_AT=")) << text;
  EXPECT_NE(text.find("DOWNLOADURL_SHA256=" + Sha256Of("prog.zip")), std::string::npos) << text;
  EXPECT_EQ(Verify().code, 0);
}

TEST_F(UpdateSignTest, VerifySaysWhyNot) {
  ASSERT_EQ(Sign().code, 0);
  const std::string signedText = Read(dir_ / "doc.txt");
  std::string changed = signedText;
  // The first "2.0" in the text is the value of VERSION, so this makes it "3.0". The length and
  // all other bytes stay, and SIGNED_BY still names the right key.
  changed[changed.find("2.0")] = '3';
  const struct {
    const char* what;
    std::string document;
    const char* key;
    // Null when the archives stay as they are; otherwise the archive to overwrite before the
    // check.
    const char* changedArchive;
    const char* message;
  } cases[] = {
      {"one byte changed", changed, "key.pub", nullptr, "document refused: changed after signing: SIGNED_BY names this key"},
      {"another key", signedText, "other.pub", nullptr, "document refused: signed by another key: SIGNED_BY is "},
      {"no signature line", signedText.substr(0, signedText.rfind("//SIG:")), "key.pub", nullptr,
       "document refused: no signature line"},
      {"a line after it", signedText + "VERSION=9\r\n", "key.pub", nullptr, "document refused: signature line not last"},
      {"an archive changed", signedText, "key.pub", "opt.zip", "DOWN_OPT_URL " },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir_ / "doc.txt", c.document);
    // The archive is not restored afterwards, so the case that changes one has to stay last in the
    // table. The checks after the loop use the changed opt.zip.
    if (c.changedArchive) Write(dir_ / "archives" / c.changedArchive, "changed");
    Result verify = Verify(c.key);
    EXPECT_EQ(verify.code, 1) << verify.output;
    EXPECT_NE(verify.output.find(c.message), std::string::npos) << verify.output;
  }
  // At this point doc.txt is the untouched signed text from the last case and opt.zip is still the
  // changed one, so the signature holds and the refusal comes from the archive alone.
  Result mismatch = Verify();
  EXPECT_NE(mismatch.output.find("opt.zip: refused: its SHA-256 differs from DOWN_OPT_URL_SHA256"), std::string::npos)
      << mismatch.output;
  fs::remove(dir_ / "archives" / "prog.zip");
  EXPECT_NE(Verify().output.find("prog.zip: refused: archive missing"), std::string::npos);
}

// What the updater's parser reads of a document, said as one text to compare.
std::string Meaning(const std::string& text) {
  UpdateInfo info;
  // Uses the updater's own parser, so a document counts as unchanged if the updater would read the
  // same from it, whatever its bytes are.
  info.ParseText(text);
  // The hash and signing-time fields are left out, because signing is meant to fill them and the
  // texts would then differ every time. The braces around each row keep two rows "a" and "b" apart
  // from a single row "ab".
  std::string m = "[" + info.m_strSection + "] V=" + info.m_strVersion + " O=" + info.m_strOptVersion +
                  " D=" + info.m_strDatVersion + " U=" + info.m_strDownloadUrl + " OU=" + info.m_strDownOptUrl +
                  " valid=" + std::to_string(info.m_bValid);
  for (const auto* rows : {&info.m_aFolder, &info.m_aFiles, &info.m_aRegistry}) {
    m += " |";
    for (const std::string& row : *rows) m += " {" + row + "}";
  }
  return m;
}

TEST_F(UpdateSignTest, SigningNeverChangesWhatTheDocumentMeans) {
  // Documents on the edge of the format: mixed or absent line ends, rows that look like keys,
  // section headers in odd places. In each of them a line added in the wrong place could be read
  // as a row or could join the line before it.
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"a lone = last in FILES, LF", "[UPDATE]\nVERSION=2.0\nDOWNLOADURL=http://h/prog.zip\n[FILES]\nCOPY=a,b\n=\n"},
      {"a hash key that a header reads", "DOWNLOADURL_SHA256=[]\r\nOPT_VERSION=[]\r\n[M]\r\nVERSION=2\r\n"
                                         "DOWNLOADURL=http://h/prog.zip\r\n[FILES]\r\nCOPY=a,b\r\n"},
      {"SIGNED_AT as a row", "[UPDATE]\r\nDOWNLOADURL=http://h/prog.zip\r\n[FILES]\r\nSIGNED_AT=5\r\nCOPY=a,b\r\n"},
      {"the last line ends in a bare CR", "[UPDATE]\nVERSION=2\nDOWNLOADURL=http://h/prog.zip\n[FILES]\nCOPY=a,b\r"},
      {"no end on the last line", "[UPDATE]\r\nDOWNLOADURL=http://h/prog.zip\r\n[FILES]\r\nCOPY=a,b"},
      {"a //SIG: comment in the middle", "[UPDATE]\n//SIG:old\nDOWNLOADURL=http://h/prog.zip\n[FILES]\nCOPY=a,b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir_ / "doc.txt", c.document);
    // A "//SIG:" line anywhere makes the tool treat the document as signed already, so this one
    // case needs --resign. The comparison goes through std::string to compare the text and not two
    // pointers.
    Result sign = Sign(c.what == std::string("a //SIG: comment in the middle") ? " --resign" : "");
    ASSERT_EQ(sign.code, 0) << sign.output;
    const std::string once = Read(dir_ / "doc.txt");
    const std::size_t line = once.rfind("//SIG:");
    // The signature line adds nothing, and what was there reads as before.
    EXPECT_EQ(Meaning(once), Meaning(once.substr(0, line)));
    // Compares with the document as it was before signing, so it covers the added hash, time and
    // key lines as well; the check before it covers just the signature line.
    EXPECT_EQ(Meaning(once), Meaning(c.document)) << once;
    // Signed again at the same time: the same bytes but the signature's own.
    ASSERT_EQ(Sign(" --resign").code, 0);
    const std::string twice = Read(dir_ / "doc.txt");
    EXPECT_EQ(twice.substr(0, twice.rfind("//SIG:")), once.substr(0, line));
    // Signatures may differ from run to run but not in length: r||s is 64 bytes, which makes 88
    // base64 characters each time.
    EXPECT_EQ(twice.size(), once.size());
    EXPECT_EQ(Verify().code, 0);
  }
}

TEST_F(UpdateSignTest, MistakesAreRefusedWhereTheyAreMade) {
  // Read once, so the documents, the arguments and the messages expected below all carry the same
  // number.
  const std::string now = std::to_string(std::time(nullptr));
  // Signed by openssl, as the tool would refuse to: SIGNED_AT in milliseconds, a COPY of nothing brought.
  auto signedByOpenssl = [&](const std::string& name, const std::string& text) {
    // The script signs the file under its own name, with the same key.pem, so the tool is later
    // given a document whose signature is good and whose contents it would not have signed itself.
    Write(dir_ / name, text);
    EXPECT_EQ(Shell("python3 " + ShellQuote(TARVO_SIGNING_SAMPLE) + " --sign-document " + P(name) + " " +
                    P("key.pem")).code, 0);
  };
  // The same head for the three documents; each adds its own time and rows after it.
  const std::string body = "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n";
  const std::string hashes = "DOWNLOADURL_SHA256=" + Sha256Of("prog.zip") + "\r\n";
  // The other key comes first, so a match with key.pub shows that reading goes on past the first
  // block of the file.
  Write(dir_ / "both.pub", Read(dir_ / "other.pub") + Read(dir_ / "key.pub"));
  // Three zeros appended turn seconds into milliseconds: 1700000000 becomes 1700000000000, far
  // more than a day ahead of the clock.
  signedByOpenssl("ms.txt", body + hashes + "SIGNED_AT=" + now + "000\r\n[FILES]\r\nCOPY=a,b\r\n");
  // The first row's source b is in prog.zip and must not be listed; notes.txt is in no archive.
  // Nor is the third row's source found, though it ends in "\B": a source is matched with its
  // whole path, not by its last part.
  signedByOpenssl("nocopy.txt", body + hashes + "SIGNED_AT=" + now + "\r\n[FILES]\r\nCOPY=<TARGETDIR>,b\r\n"
                                "COPY=<TARGETDIR>,notes.txt\r\nCOPY=x,Tarvo11\\B\r\n");
  // A good signature by key.pem but no SIGNED_BY line, so a failed check cannot tell a changed
  // text from another key, unless --known offers a key that fits.
  signedByOpenssl("unnamed.txt", body + hashes + "SIGNED_AT=" + now + "\r\n[FILES]\r\nCOPY=a,b\r\n");
  // In the case of a COPY that no archive brings, the row with source B is absent from the
  // expected message: "The second" follows right after the notes.txt row. So B is matched with the
  // entry b whatever its case.
  const struct {
    const char* what;
    std::string arguments;
    std::string document;  // written to doc.txt first, when not empty
    std::string message;
  } cases[] = {
      {"sign: milliseconds", "sign " + P("doc.txt") + " --key " + P("key.pem") + " --archives " + P("archives") +
                                 " --signed-at " + now + "000",
       kDocument, "is more than a day after this machine's clock"},
      {"sign: a COPY whose source no archive brings",
       "sign " + P("doc.txt") + " --key " + P("key.pem") + " --archives " + P("archives"),
       "[M]\r\nVERSION=1.1\r\nDOWNLOADURL=http://h/prog.zip\r\n[FILES]\r\nCOPY=<TARGETDIR>,notes.txt\r\n"
       "COPY=<TARGETDIR>,B\r\n",
       "COPY rows whose source is in none of the archives:\n  COPY=<TARGETDIR>,notes.txt\nThe second"},
      {"sign: the public key given", "sign " + P("doc.txt") + " --key " + P("key.pub") + " --archives " + P("archives"),
       kDocument, "it is a public key; sign takes the private one"},
      {"verify: the private key given", "verify " + P("ms.txt") + " --key " + P("key.pem"), "",
       "key.pem holds a private key; give the public key"},
      {"verify: milliseconds", "verify " + P("ms.txt") + " --key " + P("key.pub"), "",
       "document refused: SIGNED_AT=" + now + "000 is more than a day after"},
      {"verify: COPY rows of nothing", "verify " + P("nocopy.txt") + " --key " + P("key.pub") + " --archives " +
                                           P("archives"),
       "", "refused: COPY rows whose source is in none of the archives:\n  COPY=<TARGETDIR>,notes.txt\n"
           "  COPY=x,Tarvo11\\B\n"},
      {"verify: no SIGNED_BY, another key", "verify " + P("unnamed.txt") + " --key " + P("other.pub"), "",
       "changed after signing, or another key signed it (it has no SIGNED_BY to tell which); this key is "},
      {"verify: no SIGNED_BY, a known key signed",
       "verify " + P("unnamed.txt") + " --key " + P("other.pub") + " --known " + P("both.pub"), "",
       "signed by another key: " + Fingerprint("key.pub") + " of " + (dir_ / "both.pub").string() + " made it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The verify cases leave this empty and read ms.txt, nocopy.txt or unnamed.txt, which were
    // signed above.
    if (!c.document.empty()) Write(dir_ / "doc.txt", c.document);
    Result r = Tool(c.arguments);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (!c.document.empty()) {
      // A refused signing must leave the document as it was, to the byte.
      EXPECT_EQ(Read(dir_ / "doc.txt"), c.document);
    }
  }
  // A day ahead is still a clock's difference; the updater trusting two keys is verified with both.
  Write(dir_ / "doc.txt", kDocument);
  // 23 hours stays an hour below the one-day limit, which leaves room for the time the test takes.
  // This --signed-at comes after the fixed one in Sign and replaces it.
  EXPECT_EQ(Sign(" --signed-at " + std::to_string(std::time(nullptr) + 23 * 3600)).code, 0);
  EXPECT_EQ(Verify("both.pub").code, 0);
  // Key files are read as the updater reads its keys: a block cut off before
  // its end line is passed over.
  Write(dir_ / "cut.pub", "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQ\n" + Read(dir_ / "key.pub"));
  EXPECT_EQ(Verify("cut.pub").code, 0);
  // The same unnamed.txt that was refused twice above passes with the right key, so those refusals
  // came from the key and not from the document.
  Result unnamed = Tool("verify " + P("unnamed.txt") + " --key " + P("key.pub") + " --archives " + P("archives"));
  EXPECT_EQ(unnamed.code, 0) << unnamed.output;
}

// pack, from two folders built here; its archive read back by Python's zipfile
// (Info-ZIP unzip turns the UTF-8 names of entries made on MS-DOS into OEM text).
class UpdateSignPack : public UpdateSignTest {
 protected:
  // Appears below in two encodings: these UTF-8 bytes as the name of the zip entry, and code page
  // 949 bytes in the COPY row.
  static constexpr const char* kKorean = "\xEC\x84\xA4\xEC\xA0\x95.txt";
  void SetUp() override {
    UpdateSignTest::SetUp();
    // "data" is in both trees and needs no folder row. "data/new" and "emptynew" are only in the
    // new one and become CREATE rows; "emptyold" is only in the old one and becomes a DELETE row.
    for (const char* folder : {"old/data", "old/emptyold", "new/data/new", "new/emptynew"})
      fs::create_directories(dir_ / folder);
    // Random bytes do not compress. If this unchanged file were packed by mistake, the archive
    // would grow to about 3,000,000 bytes and break the size check in the first pack test.
    ASSERT_EQ(Shell("head -c 3000000 /dev/urandom > " + P("old/same.bin") + " && cp " + P("old/same.bin") + " " +
                    P("new/same.bin")).code, 0);
    Write(dir_ / "old/changed.txt", "1.0");
    Write(dir_ / "new/changed.txt", "2.0 and more");
    Write(dir_ / "old/data/servers.lst", "server a");  // the same size: told apart by its bytes
    Write(dir_ / "new/data/servers.lst", "server b");
    Write(dir_ / "new/data/new/added.dll", "added");
    Write(dir_ / "old/gone.txt", "gone");
    // The same bytes under names that differ only in case. That is enough for pack to write a
    // DELETE and a COPY row, so that clients get the new spelling.
    Write(dir_ / "old/Case.txt", "case");
    Write(dir_ / "new/CASE.txt", "case");
    // A Korean name, in UTF-8 as a maker's Linux folder holds it (the sources' texts are CP949).
    Write(dir_ / "new" / kKorean, "korean");
    Write(dir_ / "rows.txt", "// the maker's rows\nADDVAL=HKCU\\Software\\Tarvo,Path,<TARGETDIR>\\changed.txt\n\n"
                             "DELVAL=HKCU\\Software\\Tarvo,Old\n");
  }
  // As with Sign, the extra text goes last, so a repeated --version, --out or --key in it replaces
  // the one given here.
  Result Pack(const std::string& extra = "") {
    return Tool("pack --old " + P("old") + " --new " + P("new") + " --version 2.0 --url http://h/up/ --out " +
                P("out") + " --key " + P("key.pem") + " --signed-at 1700000600" + extra);
  }
};

TEST_F(UpdateSignPack, WritesWhatTurnsTheOldFolderIntoTheNewOne) {
  Result pack = Pack(" --registry " + P("rows.txt") + " --section Tarvo");
  ASSERT_EQ(pack.code, 0) << pack.output;
  UpdateInfo info;
  // Reads the document with the updater's parser, so the checks below are about what a client
  // would get from it and not about how the lines are laid out.
  info.ParseText(Read(dir_ / "out/UpdateInfo_279.php"));
  EXPECT_EQ(info.m_strSection, "Tarvo");
  EXPECT_EQ(info.m_strVersion, "2.0");
  // Without --archive, the archive is named after the version, and the URL is the --url folder
  // followed by that name.
  EXPECT_EQ(info.m_strDownloadUrl, "http://h/up/update-2.0.zip");
  EXPECT_EQ(info.m_strSignedAt, "1700000600");
  EXPECT_EQ(info.m_strDownloadUrlSha256, Shell("sha256sum " + P("out/update-2.0.zip")).output.substr(0, 64));
  EXPECT_EQ(info.m_aFolder, (std::vector<std::string>{"CREATE=<TARGETDIR>\\data\\new", "CREATE=<TARGETDIR>\\emptynew",
                                                      "DELETE=<TARGETDIR>\\emptyold"}));
  // The rows are code page 949, as the updater reads them.
  EXPECT_EQ(info.m_aFiles, (std::vector<std::string>{"DELETE=<TARGETDIR>,Case.txt", "DELETE=<TARGETDIR>,gone.txt",
                                                     "COPY=<TARGETDIR>,CASE.txt", "COPY=<TARGETDIR>,changed.txt",
                                                     "COPY=<TARGETDIR>,data\\new\\added.dll",
                                                     "COPY=<TARGETDIR>,data\\servers.lst",
                                                     "COPY=<TARGETDIR>,\xBC\xB3\xC1\xA4.txt"}));
  EXPECT_EQ(info.m_aRegistry, (std::vector<std::string>{"ADDVAL=HKCU\\Software\\Tarvo,Path,<TARGETDIR>\\changed.txt",
                                                        "DELVAL=HKCU\\Software\\Tarvo,Old"}));
  // The archive holds the changed and added files under the rows' paths, and nothing else.
  auto zipfile = [&](const std::string& code, const std::string& name = "") {
    // The code is one quoted argument and the entry name another, read as sys.argv[2], so names
    // with backslashes or non-ASCII bytes need no escaping inside the Python text.
    return Shell("python3 -c " + ShellQuote("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); " + code) + " " +
                 P("out/update-2.0.zip") + " " + ShellQuote(name));
  };
  Result names = zipfile("print('\\n'.join(sorted(i.filename for i in z.infolist())))");
  EXPECT_EQ(names.output, "CASE.txt\nchanged.txt\ndata/new/added.dll\ndata/servers.lst\n" + std::string(kKorean) + "\n");
  for (const char* name : {"CASE.txt", "changed.txt", "data/new/added.dll", "data/servers.lst", kKorean}) {
    // Writes to the binary stream, as print would add a line end and decode the bytes.
    Result bytes = zipfile("sys.stdout.buffer.write(z.read(sys.argv[2]))", name);
    EXPECT_EQ(bytes.output, Read(dir_ / "new" / name)) << name;
  }
  EXPECT_LT(fs::file_size(dir_ / "out/update-2.0.zip"), 2000u);
  // testzip reads every entry and returns None when the CRCs fit. The expression is then False,
  // which Python turns into exit code 0; a bad entry gives 1.
  EXPECT_EQ(zipfile("sys.exit(z.testzip() is not None)").code, 0);
  Result verify = Tool("verify " + P("out/UpdateInfo_279.php") + " --key " + P("key.pub") + " --archives " + P("out"));
  EXPECT_EQ(verify.code, 0) << verify.output;
  // Packed again, it is the same document: nothing depends on the order the folders list their files in.
  const std::string first = Read(dir_ / "out/UpdateInfo_279.php");
  // Also shows that packing into an --out folder that already holds the same release works and
  // replaces it.
  ASSERT_EQ(Pack(" --registry " + P("rows.txt") + " --section Tarvo").code, 0);
  const std::string second = Read(dir_ / "out/UpdateInfo_279.php");
  EXPECT_EQ(first.substr(0, first.rfind("//SIG:")), second.substr(0, second.rfind("//SIG:")));
}

// The maker's mistakes, each made while a release is served from --out: pack
// says what is wrong, and --out stays as it was, byte for byte.
TEST_F(UpdateSignPack, MistakesLeaveTheServedReleaseAsItWas) {
  // The later --version replaces Pack's 2.0, so the served release is 1.9. The failing runs below
  // pack 2.0 unless a case says otherwise, and anything they wrote would show up as a difference.
  ASSERT_EQ(Pack(" --version 1.9").code, 0);
  const auto served = Contents(dir_ / "out");
  // Exactly the archive and the document, so no temporary file is left in what all the cases are
  // compared with.
  ASSERT_EQ(served.size(), 2u);
  // This prefix is 27 characters long, which the column numbers in the last two cases rest on: a
  // bad byte right after it is at column 28, and one after "Smile," (6 more) is at column 34. The
  // byte order mark before the line is not counted.
  const std::string tarvo = "ADDVAL=HKCU\\Software\\Tarvo,";
  const struct {
    const char* what;
    // Its paths are relative to the scratch folder. Cases whose mistake lies in the arguments or
    // the rows use "true", which does nothing and succeeds.
    std::string command;  // shell, run in the scratch folder first
    std::string extra;
    // Written to its own file, bad-rows.txt, so rows.txt stays as it is for the other cases.
    std::string rows;     // when not empty, the rows file given with --registry
    const char* message;
    // Names no Windows folder holds, and a link: Wine shows a Unix folder's as
    // other names and follows the link, so update-sign.exe never sees them.
    bool linuxOnly = false;
  } cases[] = {
      {"a link", "ln -s changed.txt new/link.txt", "", "", "is a link or a special file", true},
      {"a file that becomes a folder", "rm new/changed.txt && mkdir new/changed.txt", "", "",
       "changed.txt is a file in"},
      {"two names that are one to Windows", "echo x > new/Changed.TXT", "", "", "which are one name to Windows"},
      {"a comma in a name", "echo x > new/a,b.txt", "", "", "a row cannot carry this name"},
      {"a device name", "echo x > new/data/CON", "", "", "a row cannot carry this name", true},
      {"a name ending in a space", "echo x > 'new/data/notes '", "", "", "a row cannot carry this name", true},
      {"a name outside code page 949", "echo x > new/$(printf '\\360\\237\\230\\200').txt", "", "",
       "a name outside code page 949"},
      {"a path no install folder holds", "mkdir -p new/" + std::string(200, 'd') + " && echo x > new/" +
       std::string(200, 'd') + "/" + std::string(60, 'f'), "", "", "too long to install"},
      {"the same folders", "rm -r new && cp -a old new", "", "", "hold the same files; nothing to ship"},
      {"the updater's own folder", "mkdir new/UpdateBackup", "", "", "holds UpdateBackup, the updater's own folder"},
      {"a line that is no registry row", "echo 'COPY=<TARGETDIR>,x' >> rows.txt", " --registry rows.txt", "",
       "rows.txt line 5: not a registry row"},
      {"an install-script section as the section", "true", " --section FILES", "", "--section takes a name"},
      {"a version the parser cuts", "true", " --version '2.0;beta'", "", "must be plain text"},
      {"SIGNED_AT in milliseconds", "true", " --signed-at 1700000600000", "", "more than a day after"},
      {"the public key given", "true", " --key " + P("key.pub"), "", "it is a public key; sign takes the private one"},
      {"no key file", "true", " --key " + P("nowhere.pem"), "", "cannot read the private key"},
      {"--out inside --new", "true", " --out " + P("new/www"), "", "lies inside"},
      {"--out the old folder itself", "true", " --out " + P("old/."), "", "lies inside"},
      {"a ';' in the data", "true", "", tarvo + "Note,a;b", "line 1: a ';' ends the row for the updater"},
      {"an '=' in the data", "true", "", "// paths\n" + tarvo + "Path,C:\\a=b", "line 2: an '=' ends a field"},
      {"a ',' in the data", "true", "", tarvo + "List,a,b", "ADDVAL takes ADDVAL=key,name,data"},
      {"a '\"' in the data", "true", "", tarvo + "Name,\"quoted\"", "a '\"' reaches the registry as written"},
      {"no data", "true", "", tarvo + "Empty,", "no data: the updater would write the number 0"},
      {"no data and no ','", "true", "", tarvo + "Empty", "no data"},
      {"an empty row", "true", "", "ADDVAL=", "an empty row"},
      {"no root", "true", "", "ADDKEY=Software\\Tarvo", "Software, which is no root"},
      {"a root deleted", "true", "", "DELKEY=HKLM", "DELKEY of a root key"},
      {"DELVAL without a name", "true", "", "DELVAL=HKCU\\Software\\Tarvo", "DELVAL takes DELVAL=key,name"},
      {"NUM that is no number", "true", "", tarvo + "Kind,NUMBERS", "is a number to the updater"},
      {"a trailing space", "true", "", tarvo + "Name,data ", "ends in a space or tab"},
      {"a character outside code page 949", "true", "", "\xEF\xBB\xBF" + tarvo + "Smile,\xF0\x9F\x98\x80",
       "line 1: column 34: \xF0\x9F\x98\x80 is not in code page 949"},
      {"a file in code page 949, not UTF-8", "true", "", tarvo + "\xC0\xCE\xBB\xE7,x", "line 1: column 28: not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before any copy or change is made, so a skipped case leaves nothing to undo.
    if (c.linuxOnly && UnderWine()) continue;
    // Sets copies of both trees and of the rows file aside, since a command may remove a file, add
    // one or replace the whole new tree. The leading rm matters: with "saved" still there, cp
    // would put the copy inside it instead of making it afresh.
    Shell("rm -rf " + P("saved") + " " + P("old.saved") + " && cp -a " + P("new") + " " + P("saved") + " && cp -a " +
          P("old") + " " + P("old.saved") + " && cp " + P("rows.txt") + " " + P("rows.saved"));
    ASSERT_EQ(Shell("cd " + ShellQuote(dir_.string()) + " && " + c.command).code, 0);
    std::string extra = c.extra;
    // The tool does not run in the scratch folder, so the bare file name from the table is
    // replaced by its full path.
    if (extra == " --registry rows.txt") extra = " --registry " + P("rows.txt");
    if (!c.rows.empty()) {
      Write(dir_ / "bad-rows.txt", c.rows + "\n");
      extra += " --registry " + P("bad-rows.txt");
    }
    // Taken after the command, so it holds the maker's mistake too. pack must leave the input
    // trees exactly as it found them, which for the --out cases inside them also means that no
    // output folder was created there.
    const auto folders = Contents(dir_ / "new");
    const auto oldFolder = Contents(dir_ / "old");
    Result pack = Pack(extra);
    EXPECT_EQ(pack.code, 1) << pack.output;
    EXPECT_NE(pack.output.find(c.message), std::string::npos) << pack.output;
    EXPECT_NE(pack.output.find("Nothing written."), std::string::npos) << pack.output;
    EXPECT_EQ(Contents(dir_ / "out"), served);
    EXPECT_EQ(Contents(dir_ / "new"), folders);
    EXPECT_EQ(Contents(dir_ / "old"), oldFolder);
    // Puts both trees and the rows file back, so each case starts from the same state and their
    // order does not matter.
    Shell("rm -rf " + P("new") + " " + P("old") + " && mv " + P("saved") + " " + P("new") + " && mv " +
          P("old.saved") + " " + P("old") + " && mv " + P("rows.saved") + " " + P("rows.txt"));
  }
}

// The rows file is UTF-8, and reaches the document, as the updater reads it, in code page 949.
TEST_F(UpdateSignPack, KoreanRowsReachTheDocumentInCodePage949) {
  // Begins with a byte order mark in front of a comment line: unless the mark is skipped, the line
  // does not begin with "//". The rows also show what is allowed at the edges: a negative NUM, an
  // empty value name, and a DELVAL with a ',' but no name after it, where a DELVAL without the ','
  // is refused.
  Write(dir_ / "rows.txt", "\xEF\xBB\xBF// \xEC\x9D\xB8\xEC\x82\xAC\r\n"
                           "ADDVAL=HKCU\\Software\\Tarvo\\Client,\xEC\x9D\xB8\xEC\x82\xAC,"
                           "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\r\n"
                           "ADDVAL=HKCU\\Software\\Tarvo\\Client,Count,NUM:-3\r\n"
                           "ADDVAL=HKCU\\Software\\Tarvo\\Client,,default?\r\n"
                           "DELVAL=HKCU\\Software\\Tarvo\\Client,\r\n");
  Result pack = Pack(" --registry " + P("rows.txt"));
  ASSERT_EQ(pack.code, 0) << pack.output;
  UpdateInfo info;
  info.ParseText(Read(dir_ / "out/UpdateInfo_279.php"));
  // As iconv gives the same text in code page 949.
  Result cp949 = Shell("printf '%s' '\xEC\x9D\xB8\xEC\x82\xAC,\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8"
                       "\xEC\x9A\x94' | iconv -f UTF-8 -t CP949");
  // Fatal, because a failed iconv would leave the expected row without its text and the comparison
  // would mislead.
  ASSERT_EQ(cp949.code, 0);
  EXPECT_EQ(info.m_aRegistry,
            (std::vector<std::string>{"ADDVAL=HKCU\\Software\\Tarvo\\Client," + cp949.output,
                                      "ADDVAL=HKCU\\Software\\Tarvo\\Client,Count,NUM:-3",
                                      "ADDVAL=HKCU\\Software\\Tarvo\\Client,,default?",
                                      "DELVAL=HKCU\\Software\\Tarvo\\Client,"}));
}

// The same folders, rows and --signed-at give the same bytes, whatever the
// files' times, the order the folder lists them in, or the packer's time zone.
TEST_F(UpdateSignPack, PackIsReproducible) {
  const std::string rows = " --registry " + P("rows.txt");
  // Here --url has no '/' at its end and the second run gives one. The two documents must still
  // agree, so pack has to join the folder and the archive name the same way in both cases.
  ASSERT_EQ(Tool("pack --old " + P("old") + " --new " + P("new") + " --version 2.0 --url http://h/up --out " +
                 P("first") + " --key " + P("key.pem") + " --signed-at 1700000600" + rows).code, 0);
  // A copy made file by file in the reverse order, with other times, packed in another time zone.
  ASSERT_EQ(Shell("cd " + P("new") + " && find . -type d | sort | while read d; do mkdir -p ../copy/\"$d\"; done && "
                  "find . -type f | sort -r | while read f; do cp \"$f\" ../copy/\"$f\"; done && "
                  "find ../copy -exec touch -d '2001-02-03 04:05:06' {} +").code, 0);
  // Goes through Shell because the TZ setting must stand before the command; it holds for this one
  // run and leaves the test's own environment alone.
  ASSERT_EQ(Shell("TZ=Asia/Seoul " + ToolCommand() + " pack --old " + P("old") + " --new " +
                  P("copy") + " --version 2.0 --url http://h/up/ --out " + P("second") + " --key " + P("key.pem") +
                  " --signed-at 1700000600" + rows).code, 0);
  // The archives are compared whole, while the documents are compared up to the signature line, as
  // the signature may differ between runs.
  EXPECT_EQ(Read(dir_ / "first/update-2.0.zip"), Read(dir_ / "second/update-2.0.zip"));
  const std::string one = Read(dir_ / "first/UpdateInfo_279.php"), two = Read(dir_ / "second/UpdateInfo_279.php");
  EXPECT_EQ(one.substr(0, one.rfind("//SIG:")), two.substr(0, two.rfind("//SIG:")));
  // Every entry carries the signing time, in UTC: 2023-11-14 22:23:20.
  Result times = Shell("python3 -c " + ShellQuote("import sys, zipfile; print(set(i.date_time for i in "
                                                  "zipfile.ZipFile(sys.argv[1]).infolist()))") + " " +
                       P("first/update-2.0.zip"));
  // A set with one element means that all entries share one time. Zip times count in steps of two
  // seconds, and 1700000600 falls on an even one, so it comes back exactly.
  EXPECT_EQ(times.output, "{(2023, 11, 14, 22, 23, 20)}\n");
}

// No row renames a folder: a folder renamed only by case keeps its spelling on
// clients, pack says so, and the files in it are compared as any other.
TEST_F(UpdateSignPack, AFolderRenamedByCaseIsNamedAsKept) {
  // Renames the folder in the new tree only; the old one still has "data".
  fs::rename(dir_ / "new/data", dir_ / "new/Data");
  Result pack = Pack();
  ASSERT_EQ(pack.code, 0) << pack.output;
  EXPECT_NE(pack.output.find("note: the folder Data differs from the old one only in case; no row renames a folder"),
            std::string::npos)
      << pack.output;
  UpdateInfo info;
  info.ParseText(Read(dir_ / "out/UpdateInfo_279.php"));
  // The rows use the new spelling, Data. The old data\servers.lst gets no DELETE row, so its path
  // was matched with the new one despite the case, and it is copied because its bytes differ. A
  // file whose own name changes case, like Case.txt, still gets a DELETE and a COPY.
  EXPECT_EQ(info.m_aFiles, (std::vector<std::string>{"DELETE=<TARGETDIR>,Case.txt", "DELETE=<TARGETDIR>,gone.txt",
                                                     "COPY=<TARGETDIR>,CASE.txt",
                                                     "COPY=<TARGETDIR>,Data\\new\\added.dll",
                                                     "COPY=<TARGETDIR>,Data\\servers.lst",
                                                     "COPY=<TARGETDIR>,changed.txt",
                                                     "COPY=<TARGETDIR>,\xBC\xB3\xC1\xA4.txt"}));
  EXPECT_NE(pack.output.find("the updater's address (string 102, TARVO_UPDATE_URL), with the document served beside "
                             "the archive: http://h/up/UpdateInfo_279.php\n"),
            std::string::npos)
      << pack.output;
}

// A disk that fills while the new release is written: the one served stays whole.
TEST_F(UpdateSignPack, AFullDiskLeavesTheServedReleaseAsItWas) {
  // Skips the test where such a volume cannot be had.
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  const std::string www = tarvo_test::ToNative(volume).string() + "/www";
  auto pack = [&](const std::string& version) {
    // --archive gives both releases the same archive name, the hardest case: version 2.0 must
    // replace both served files, so writing straight over either of them would spoil the release
    // when the space runs out.
    return Tool("pack --old " + P("old") + " --new " + P("new") + " --version " + version + " --url http://h/ --out " +
                ShellQuote(www) + " --key " + P("key.pem") + " --signed-at 1700000600 --archive update.zip");
  };
  // Succeeds while the files to ship are small, which shows that the later failure comes from the
  // big file and not from the volume or the arguments.
  ASSERT_EQ(pack("1.9").code, 0);
  const auto served = Contents(www);
  // Two MiB that do not compress: more than the volume holds.
  ASSERT_EQ(Shell("head -c 2097152 /dev/urandom > " + P("new/big.bin")).code, 0);
  Result full = pack("2.0");
  EXPECT_EQ(full.code, 1) << full.output;
  EXPECT_NE(full.output.find("Nothing written."), std::string::npos) << full.output;
  EXPECT_EQ(Contents(www), served) << "the same archive name, the same document, and no temporary file left";
}

}  // namespace
