// Drives the real update-sign program and checks its work with the openssl tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <string>

#include "support/scratch.h"
#include "update/document/update_info.h"
#include "support/shell_posix.h"

namespace {

namespace fs = std::filesystem;

using Result = tarvo_test::ShellResult;
using tarvo_test::ShellQuote;

Result Shell(const std::string& command) { return tarvo_test::RunShell(command); }

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

class UpdateSignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tarvo_test::ToNative(scratch_.Path());
    fs::create_directories(dir_ / "archives");
    // Real archives by Info-ZIP zip: the program's holds the COPY row's source b.
    fs::create_directories(dir_ / "files");
    Write(dir_ / "files" / "b", "program file");
    Write(dir_ / "files" / "o", "option file");
    ASSERT_EQ(Shell("cd " + P("files") + " && zip -q -X ../archives/prog.zip b && zip -q -X ../archives/opt.zip o").code,
              0);
    ASSERT_EQ(Tool("keygen " + P("key.pem") + " " + P("key.pub")).code, 0);
    ASSERT_EQ(Tool("keygen " + P("other.pem") + " " + P("other.pub")).code, 0);
    Write(dir_ / "doc.txt", kDocument);
  }

  std::string P(const std::string& name) const { return ShellQuote((dir_ / name).string()); }
  static Result Tool(const std::string& arguments) { return Shell(ShellQuote(TARVO_UPDATE_SIGN) + " " + arguments); }
  Result Sign(const std::string& extra = "") {
    return Tool("sign " + P("doc.txt") + " --key " + P("key.pem") + " --archives " + P("archives") +
                " --signed-at 1700000500" + extra);
  }
  Result Verify(const std::string& key = "key.pub") {
    return Tool("verify " + P("doc.txt") + " --key " + P(key) + " --archives " + P("archives"));
  }
  // As a maker checks it with the standard tools.
  std::string Fingerprint(const std::string& publicKey) {
    Result r = Shell("openssl pkey -pubin -in " + P(publicKey) + " -outform DER | sha256sum");
    return r.output.substr(0, 64);
  }
  std::string Sha256Of(const std::string& name) {
    Result r = Shell("sha256sum " + P("archives/" + name));
    return r.output.substr(0, 64);
  }

  static constexpr const char* kDocument =
      "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n"
      "DOWN_OPT_URL=http://127.0.0.1/opt.zip?v=2\r\nDOWNLOADURL_SHA256=stale\r\n[FILES]\r\nCOPY=a,b\r\n";
  tarvo_test::ScratchFolder scratch_;
  fs::path dir_;
};

TEST_F(UpdateSignTest, HelpAndWrongArguments) {
  Result help = Tool("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"keygen PRIVATE PUBLIC", "pack --old OLD", "sign DOCUMENT", "--resign", "verify DOCUMENT"})
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  for (const char* arguments : {"", "frobnicate", "keygen only-one", "sign doc.txt --key k", "verify doc.txt",
                                "sign doc.txt --key k --archives d --signed-at soon", "verify d --key k --bogus"})
    EXPECT_EQ(Tool(arguments).code, 2) << arguments;
}

TEST_F(UpdateSignTest, KeygenWritesAPrivateKeyForItsOwnerOnly) {
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "key.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Shell("openssl pkey -pubin -in " + P("key.pub") + " -noout").code, 0);
  EXPECT_EQ(Shell("openssl pkey -in " + P("key.pem") + " -noout").code, 0);
  // Never over an existing key.
  std::string before = Read(dir_ / "key.pem");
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
  std::size_t line = signedText.rfind("\n//SIG:") + 1;
  ASSERT_NE(line, 0u) << signedText;
  EXPECT_EQ(signedText.substr(0, line),
            "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n"
            "DOWN_OPT_URL=http://127.0.0.1/opt.zip?v=2\r\nDOWNLOADURL_SHA256=" +
                Sha256Of("prog.zip") + "\r\nDOWN_OPT_URL_SHA256=" + Sha256Of("opt.zip") +
                "\r\nSIGNED_AT=1700000500\r\nSIGNED_BY=" + Fingerprint("key.pub") + "\r\n[FILES]\r\nCOPY=a,b\r\n");
  EXPECT_EQ(signedText.substr(signedText.size() - 2), "\r\n");

  // openssl checks the same bytes: the r||s of the line, DER-encoded by openssl's asn1parse config.
  Write(dir_ / "signed.bin", signedText.substr(0, line));
  std::string base64 = signedText.substr(line + 6, signedText.size() - line - 8);
  Result raw = Shell("printf %s " + ShellQuote(base64) + " | openssl base64 -d -A | od -An -v -tx1 | tr -d ' \\n'");
  ASSERT_EQ(raw.output.size(), 128u) << raw.output;
  Write(dir_ / "sig.cnf", "asn1=SEQUENCE:sig\n[sig]\nr=INTEGER:0x" + raw.output.substr(0, 64) +
                              "\ns=INTEGER:0x" + raw.output.substr(64) + "\n");
  ASSERT_EQ(Shell("openssl asn1parse -genconf " + P("sig.cnf") + " -out " + P("sig.der") + " -noout").code, 0);
  Result openssl = Shell("openssl dgst -sha256 -verify " + P("key.pub") + " -signature " + P("sig.der") + " " +
                       P("signed.bin"));
  EXPECT_EQ(openssl.code, 0) << openssl.output;
  EXPECT_NE(openssl.output.find("Verified OK"), std::string::npos) << openssl.output;

  Result verify = Verify();
  EXPECT_EQ(verify.code, 0) << verify.output;
  EXPECT_NE(verify.output.find("document accepted (SIGNED_AT=1700000500)"), std::string::npos) << verify.output;
}

TEST_F(UpdateSignTest, RefusesAndWritesNothing) {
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
    if (!c.removedArchive.empty()) fs::rename(dir_ / "archives" / c.removedArchive, dir_ / "aside");
    Result sign = Sign(c.extra);
    if (!c.removedArchive.empty()) fs::rename(dir_ / "aside", dir_ / "archives" / c.removedArchive);
    EXPECT_EQ(sign.code, 1) << sign.output;
    EXPECT_NE(sign.output.find(c.message), std::string::npos) << sign.output;
    EXPECT_EQ(Read(dir_ / "doc.txt"), c.document);
    EXPECT_FALSE(fs::exists(dir_ / "doc.txt.signing"));
  }
}

TEST_F(UpdateSignTest, ResignReplacesHashesTimeAndSignature) {
  ASSERT_EQ(Sign().code, 0);
  Write(dir_ / "files" / "b", "a new program file");
  ASSERT_EQ(Shell("cd " + P("files") + " && zip -q -X ../archives/prog.zip b").code, 0);
  EXPECT_EQ(Verify().code, 1);
  Result resign = Sign(" --resign");
  ASSERT_EQ(resign.code, 0) << resign.output;
  std::string text = Read(dir_ / "doc.txt");
  EXPECT_EQ(text.find("//SIG:"), text.rfind("//SIG:")) << text;
  EXPECT_EQ(text.find("SIGNED_AT="), text.rfind("SIGNED_AT=")) << text;
  EXPECT_NE(text.find("DOWNLOADURL_SHA256=" + Sha256Of("prog.zip")), std::string::npos) << text;
  EXPECT_EQ(Verify().code, 0);
}

TEST_F(UpdateSignTest, VerifySaysWhyNot) {
  ASSERT_EQ(Sign().code, 0);
  const std::string signedText = Read(dir_ / "doc.txt");
  std::string changed = signedText;
  changed[changed.find("2.0")] = '3';
  const struct {
    const char* what;
    std::string document;
    const char* key;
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
    if (c.changedArchive) Write(dir_ / "archives" / c.changedArchive, "changed");
    Result verify = Verify(c.key);
    EXPECT_EQ(verify.code, 1) << verify.output;
    EXPECT_NE(verify.output.find(c.message), std::string::npos) << verify.output;
  }
  Result mismatch = Verify();
  EXPECT_NE(mismatch.output.find("opt.zip: refused: its SHA-256 differs from DOWN_OPT_URL_SHA256"), std::string::npos)
      << mismatch.output;
  fs::remove(dir_ / "archives" / "prog.zip");
  EXPECT_NE(Verify().output.find("prog.zip: refused: archive missing"), std::string::npos);
}

// What the updater's parser reads of a document, said as one text to compare.
std::string Meaning(const std::string& text) {
  UpdateInfo info;
  info.ParseText(text);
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
    Result sign = Sign(c.what == std::string("a //SIG: comment in the middle") ? " --resign" : "");
    ASSERT_EQ(sign.code, 0) << sign.output;
    const std::string once = Read(dir_ / "doc.txt");
    const std::size_t line = once.rfind("//SIG:");
    // The signature line adds nothing, and what was there reads as before.
    EXPECT_EQ(Meaning(once), Meaning(once.substr(0, line)));
    EXPECT_EQ(Meaning(once), Meaning(c.document)) << once;
    // Signed again at the same time: the same bytes but the signature's own.
    ASSERT_EQ(Sign(" --resign").code, 0);
    const std::string twice = Read(dir_ / "doc.txt");
    EXPECT_EQ(twice.substr(0, twice.rfind("//SIG:")), once.substr(0, line));
    EXPECT_EQ(twice.size(), once.size());
    EXPECT_EQ(Verify().code, 0);
  }
}

TEST_F(UpdateSignTest, MistakesAreRefusedWhereTheyAreMade) {
  const std::string now = std::to_string(std::time(nullptr));
  // Signed by openssl, as the tool would refuse to: SIGNED_AT in milliseconds, a COPY of nothing brought.
  auto signedByOpenssl = [&](const std::string& name, const std::string& text) {
    Write(dir_ / name, text);
    EXPECT_EQ(Shell("python3 " + ShellQuote(TARVO_SIGNING_SAMPLE) + " --sign-document " + P(name) + " " +
                    P("key.pem")).code, 0);
  };
  const std::string body = "[UPDATE]\r\nVERSION=2.0\r\nDOWNLOADURL=http://127.0.0.1/a/prog.zip\r\n";
  const std::string hashes = "DOWNLOADURL_SHA256=" + Sha256Of("prog.zip") + "\r\n";
  Write(dir_ / "both.pub", Read(dir_ / "other.pub") + Read(dir_ / "key.pub"));
  signedByOpenssl("ms.txt", body + hashes + "SIGNED_AT=" + now + "000\r\n[FILES]\r\nCOPY=a,b\r\n");
  signedByOpenssl("nocopy.txt", body + hashes + "SIGNED_AT=" + now + "\r\n[FILES]\r\nCOPY=<TARGETDIR>,b\r\n"
                                "COPY=<TARGETDIR>,notes.txt\r\nCOPY=x,Tarvo11\\B\r\n");
  signedByOpenssl("unnamed.txt", body + hashes + "SIGNED_AT=" + now + "\r\n[FILES]\r\nCOPY=a,b\r\n");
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
    if (!c.document.empty()) Write(dir_ / "doc.txt", c.document);
    Result r = Tool(c.arguments);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (!c.document.empty()) {
      EXPECT_EQ(Read(dir_ / "doc.txt"), c.document);
    }
  }
  // A day ahead is still a clock's difference; the updater trusting two keys is verified with both.
  Write(dir_ / "doc.txt", kDocument);
  EXPECT_EQ(Sign(" --signed-at " + std::to_string(std::time(nullptr) + 23 * 3600)).code, 0);
  EXPECT_EQ(Verify("both.pub").code, 0);
  // Key files are read as the updater reads its keys: a block cut off before
  // its end line is passed over.
  Write(dir_ / "cut.pub", "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQ\n" + Read(dir_ / "key.pub"));
  EXPECT_EQ(Verify("cut.pub").code, 0);
  Result unnamed = Tool("verify " + P("unnamed.txt") + " --key " + P("key.pub") + " --archives " + P("archives"));
  EXPECT_EQ(unnamed.code, 0) << unnamed.output;
}

// pack, from two folders built here; its archive read back by Python's zipfile
// (Info-ZIP unzip turns the UTF-8 names of entries made on MS-DOS into OEM text).
class UpdateSignPack : public UpdateSignTest {
 protected:
  static constexpr const char* kKorean = "\xEC\x84\xA4\xEC\xA0\x95.txt";
  void SetUp() override {
    UpdateSignTest::SetUp();
    for (const char* folder : {"old/data", "old/emptyold", "new/data/new", "new/emptynew"})
      fs::create_directories(dir_ / folder);
    ASSERT_EQ(Shell("head -c 3000000 /dev/urandom > " + P("old/same.bin") + " && cp " + P("old/same.bin") + " " +
                    P("new/same.bin")).code, 0);
    Write(dir_ / "old/changed.txt", "1.0");
    Write(dir_ / "new/changed.txt", "2.0 and more");
    Write(dir_ / "old/data/servers.lst", "server a");  // the same size: told apart by its bytes
    Write(dir_ / "new/data/servers.lst", "server b");
    Write(dir_ / "new/data/new/added.dll", "added");
    Write(dir_ / "old/gone.txt", "gone");
    Write(dir_ / "old/Case.txt", "case");
    Write(dir_ / "new/CASE.txt", "case");
    // A Korean name, in UTF-8 as a maker's Linux folder holds it (the sources' texts are CP949).
    Write(dir_ / "new" / kKorean, "korean");
    Write(dir_ / "rows.txt", "// the maker's rows\nADDVAL=HKCU\\Software\\Tarvo,Path,<TARGETDIR>\\changed.txt\n\n"
                             "DELVAL=HKCU\\Software\\Tarvo,Old\n");
  }
  Result Pack(const std::string& extra = "") {
    return Tool("pack --old " + P("old") + " --new " + P("new") + " --version 2.0 --url http://h/up/ --out " +
                P("out") + " --key " + P("key.pem") + " --signed-at 1700000600" + extra);
  }
};

TEST_F(UpdateSignPack, WritesWhatTurnsTheOldFolderIntoTheNewOne) {
  Result pack = Pack(" --registry " + P("rows.txt") + " --section Tarvo");
  ASSERT_EQ(pack.code, 0) << pack.output;
  UpdateInfo info;
  info.ParseText(Read(dir_ / "out/UpdateInfo_279.php"));
  EXPECT_EQ(info.m_strSection, "Tarvo");
  EXPECT_EQ(info.m_strVersion, "2.0");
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
    return Shell("python3 -c " + ShellQuote("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); " + code) + " " +
                 P("out/update-2.0.zip") + " " + ShellQuote(name));
  };
  Result names = zipfile("print('\\n'.join(sorted(i.filename for i in z.infolist())))");
  EXPECT_EQ(names.output, "CASE.txt\nchanged.txt\ndata/new/added.dll\ndata/servers.lst\n" + std::string(kKorean) + "\n");
  for (const char* name : {"CASE.txt", "changed.txt", "data/new/added.dll", "data/servers.lst", kKorean}) {
    Result bytes = zipfile("sys.stdout.buffer.write(z.read(sys.argv[2]))", name);
    EXPECT_EQ(bytes.output, Read(dir_ / "new" / name)) << name;
  }
  EXPECT_LT(fs::file_size(dir_ / "out/update-2.0.zip"), 2000u);
  EXPECT_EQ(zipfile("sys.exit(z.testzip() is not None)").code, 0);
  Result verify = Tool("verify " + P("out/UpdateInfo_279.php") + " --key " + P("key.pub") + " --archives " + P("out"));
  EXPECT_EQ(verify.code, 0) << verify.output;
  // Packed again, it is the same document: nothing depends on the order the folders list their files in.
  const std::string first = Read(dir_ / "out/UpdateInfo_279.php");
  ASSERT_EQ(Pack(" --registry " + P("rows.txt") + " --section Tarvo").code, 0);
  const std::string second = Read(dir_ / "out/UpdateInfo_279.php");
  EXPECT_EQ(first.substr(0, first.rfind("//SIG:")), second.substr(0, second.rfind("//SIG:")));
}

TEST_F(UpdateSignPack, RefusesWhatTheRowsCannotSayAndWritesNothing) {
  const struct {
    const char* what;
    std::string command;  // shell, run in the scratch folder first
    std::string extra;
    const char* message;
  } cases[] = {
      {"a link", "ln -s changed.txt new/link.txt", "", "is a link or a special file"},
      {"a file that becomes a folder", "rm new/changed.txt && mkdir new/changed.txt", "",
       "changed.txt is a file in"},
      {"two names that are one to Windows", "echo x > new/Changed.TXT", "", "which are one name to Windows"},
      {"a comma in a name", "echo x > new/a,b.txt", "", "a row cannot carry this name"},
      {"a device name", "echo x > new/data/CON", "", "a row cannot carry this name"},
      {"a name ending in a space", "echo x > 'new/data/notes '", "", "a row cannot carry this name"},
      {"a name outside code page 949", "echo x > new/$(printf '\\360\\237\\230\\200').txt", "",
       "a name outside code page 949"},
      {"a path no install folder holds", "mkdir -p new/" + std::string(200, 'd') + " && echo x > new/" +
       std::string(200, 'd') + "/" + std::string(60, 'f'), "", "too long to install"},
      {"the same folders", "rm -r new && cp -a old new", "", "hold the same files; nothing to ship"},
      {"the updater's own folder", "mkdir new/UpdateBackup", "", "holds UpdateBackup, the updater's own folder"},
      {"a line that is no registry row", "echo 'COPY=<TARGETDIR>,x' >> rows.txt", " --registry rows.txt",
       "rows.txt line 5: not a registry row"},
      {"an install-script section as the section", "true", " --section FILES", "--section takes a name"},
      {"a version the parser cuts", "true", " --version '2.0;beta'", "must be plain text"},
      {"SIGNED_AT in milliseconds", "true", " --signed-at 1700000600000", "more than a day after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shell("rm -rf " + P("saved") + " && cp -a " + P("new") + " " + P("saved") + " && cp " + P("rows.txt") + " " +
          P("rows.saved"));
    ASSERT_EQ(Shell("cd " + ShellQuote(dir_.string()) + " && " + c.command).code, 0);
    std::string extra = c.extra;
    if (extra == " --registry rows.txt") extra = " --registry " + P("rows.txt");
    Result pack = Pack(extra);
    EXPECT_NE(pack.code, 0) << pack.output;
    EXPECT_NE(pack.output.find(c.message), std::string::npos) << pack.output;
    EXPECT_FALSE(fs::exists(dir_ / "out/UpdateInfo_279.php"));
    EXPECT_FALSE(fs::exists(dir_ / "out/update-2.0.zip"));
    Shell("rm -rf " + P("new") + " && mv " + P("saved") + " " + P("new") + " && mv " + P("rows.saved") + " " +
          P("rows.txt"));
  }
}

}  // namespace
