// The start-up pass in-process, natively: a real probe listener on port 80 of
// a loopback address, the test HTTP server, the headless window runtime for
// the dialog and the message boxes, and a real program as the client. Only
// the pass's waits and its early end are replaced (see TestApp), so that
// eleven 7-second retries take no time and an early end comes back here.
#include "update/app/update_app.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "platform/headless.h"
#include "platform/instance_guard.h"
#include "platform/resources.h"
#include "support/folder_alias.h"
#include "support/scoped_env.h"
#include "support/scratch.h"
#include "support/shell_posix.h"
#include "support/test_server.h"
#include "support/trace_capture.h"
#include "support/ui_driver.h"
#include "update/app/update_strings.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/install/install_settings.h"
#include "update/res/resource.h"
#include "update/retrieval/info_request.h"

namespace {

using tarvo_test::TestServer;

const std::string kProbeHost = APP_TEST_NET ".2";
const std::string kDeadHost = APP_TEST_NET ".5";  // nothing listens there
const std::string kNoConnection = "인터넷 연결에 실패";
const std::string kNoServer = "타르바 서버에 접속할 수 없습니다. 잠시후에 다시 실행하여 주십시요.";

// Accepts on port 80 of the probe host and closes, counting.
class ProbeListener {
 public:
  bool Start() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    inet_pton(AF_INET, kProbeHost.c_str(), &address.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) return false;
    thread_ = std::thread([this] {
      for (int peer; (peer = accept(fd_, nullptr, nullptr)) >= 0;) {
        ++accepted_;
        close(peer);
      }
    });
    return true;
  }
  ~ProbeListener() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  int Accepted() const { return accepted_.load(); }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::atomic<int> accepted_{0};
};

// Records the waits and the early ends instead of sleeping and exiting.
class TestApp : public UpdateApp {
 public:
  TestApp() {
    m_fnWait = [this](unsigned milliseconds) {
      waits.push_back(milliseconds);
      if (onWait) onWait(waits.size());
    };
    m_fnEndProcess = [this](int exitCode) { exits.push_back(exitCode); };
  }
  std::vector<unsigned> waits;
  std::vector<int> exits;
  std::function<void(std::size_t)> onWait;  // given the number of waits so far
};

class StartUp : public testing::Test {
 protected:
  void SetUp() override {
    if (TestServer::Get().Port() == 0) GTEST_SKIP() << "no test server (run through ctest)";
    platform::headless::ClearMessageBoxes();
    tag_ = tarvo_test::UniqueName("startup");
    // The client: a script that writes its arguments to a file.
    client_ = scratch_.Join("Tarvo.exe");
    marker_ = scratch_.Join("client.started");
    std::string native = tarvo_test::ToNative(marker_).string();
    tarvo_test::WriteFile(client_, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + native + "'\n");
    chmod(tarvo_test::ToNative(client_).c_str(), 0755);
    // The program's table once, then this test's addresses over it.
    RegisterUpdateStrings();
    SetStrings(kProbeHost, "/" + tag_ + "/UpdateInfo_279.php");
  }

  void SetStrings(const std::string& probeHost, const std::string& documentPath) {
    probeHost_ = probeHost;
    address_ = TestServer::Get().Url(documentPath);
    const platform::ResourceString strings[] = {
        {kUpdateAddressString, address_.c_str()},
        {kClientPathString, client_.c_str()},
        {kProbeHostString, probeHost_.c_str()},
    };
    platform::RegisterResourceStrings(strings, 3);
  }

  void Serve(const std::string& document) {
    tarvo_test::WriteFile(TestServer::Get().RootFile(tag_ + "\\UpdateInfo_279.php"), document);
  }
  // Runs the start-up with a user who, when an offer is expected, looks at
  // it (see, when given) and closes it with Cancel; whether the offer came.
  static bool RunAndCancelTheOffer(TestApp& app, bool offered,
                                   const std::function<void(platform::WindowHandle)>& see = nullptr) {
    std::atomic<bool> sawDialog{false};
    std::thread user;
    if (offered) {
      user = std::thread([&] {
        platform::WindowHandle dialog = platform::headless::WaitForDialog(102);
        if (!dialog) return;
        sawDialog = true;
        if (see) see(dialog);
        tarvo_test::ui::PressButton(dialog, 2);
      });
    }
    app.InitInstance();
    if (user.joinable()) user.join();
    return sawDialog;
  }
  std::size_t Requests() const { return TestServer::Get().RequestsWith(tag_).size(); }
  // The client's arguments, once per start (a start is waited for only when asked).
  std::string ClientStarts(bool wait) const {
    // The shell creates the file before it writes the line: wait for the whole line.
    if (wait) {
      tarvo_test::ui::WaitUntil([&] {
        auto text = tarvo_test::ReadFile(marker_);
        return text && !text->empty() && text->back() == '\n';
      });
    }
    auto text = tarvo_test::ReadFile(marker_);
    return text ? *text : std::string();
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : platform::headless::MessageBoxes()) {
      EXPECT_EQ("Update", box.caption);
      texts.push_back(box.text);
    }
    return texts;
  }

  tarvo_test::ScratchFolder scratch_;
  std::string lockFile_ = tarvo_test::ToNative(scratch_.Join("background.lock")).string();
  tarvo_test::ScopedEnv lockEnv_{"TARVO_INSTANCE_LOCK_FILE", lockFile_.c_str()};
  std::string tag_, client_, marker_, address_, probeHost_;
  ProbeListener probe_;
};

const char kNothingNew[] = "[Main]\r\nVERSION=\r\nDOWNLOADURL=http://127.0.0.1/x.zip\r\n";

TEST_F(StartUp, TheSwitchIsAPlainCaseSensitiveSubstring) {
  ASSERT_TRUE(probe_.Start());
  Serve(kNothingNew);
  struct {
    const char* line;
    bool background;
  } cases[] = {{"", false},           {"/background", true},   {"-x /background -y", true},
               {"x/backgroundy", true}, {"/BACKGROUND", false}, {"/back ground", false}};
  for (const auto& c : cases) {
    TestApp app;
    app.m_strCmdLine = c.line;
    EXPECT_EQ(0, app.InitInstance()) << c.line;
    EXPECT_EQ(c.background, app.m_bBackground) << c.line;
    EXPECT_TRUE(app.exits.empty()) << c.line;
    EXPECT_EQ(0, app.ExitInstance());
    EXPECT_EQ(0, platform::BackgroundInstanceCount()) << c.line;
  }
}

TEST_F(StartUp, ForegroundProbeGivesUpAfterFourAttempts) {
  SetStrings(kDeadHost, "/" + tag_ + "/UpdateInfo_279.php");
  Serve(kNothingNew);
  TestApp app;
  EXPECT_EQ(0, app.InitInstance());
  EXPECT_EQ((std::vector<unsigned>{1000, 1000, 1000}), app.waits);
  EXPECT_EQ(std::vector<int>{1}, app.exits);
  EXPECT_EQ(std::vector<std::string>{kNoConnection}, MessageTexts());
  EXPECT_EQ(0u, Requests());
  EXPECT_EQ("", ClientStarts(false));
}

TEST_F(StartUp, BackgroundProbeRetriesUntilTheNetworkIsThere) {
  Serve(kNothingNew);
  TestApp app;
  app.m_strCmdLine = "/background";
  app.onWait = [&](std::size_t waits) {
    if (waits == 6) {
      ASSERT_TRUE(probe_.Start());
    }
  };
  EXPECT_EQ(0, app.InitInstance());
  EXPECT_EQ(std::vector<unsigned>(6, 7000), app.waits);
  EXPECT_TRUE(app.exits.empty());
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(1, probe_.Accepted());
  EXPECT_EQ(1u, Requests());
  EXPECT_EQ("tarvo\n", ClientStarts(true));
  EXPECT_GT(platform::BackgroundInstanceCount(), 0);
  app.ExitInstance();
  EXPECT_EQ(0, platform::BackgroundInstanceCount());
}

// Without a probe host the probe asks the update server itself, on its port
// (the test server's is not 80); "host:port" names the port.
TEST_F(StartUp, TheProbeFollowsTheUpdateAddressWhenNoHostIsGiven) {
  Serve(kNothingNew);
  const std::string port = std::to_string(TestServer::Get().Port());
  const struct {
    const char* what;
    std::string probeHost;
    bool reached;
  } cases[] = {
      {"no probe host: the address's host and port", "", true},
      {"host:port of the server", "127.0.0.1:" + port, true},
      {"a host alone means port 80, where nothing listens", kDeadHost, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::headless::ClearMessageBoxes();
    SetStrings(c.probeHost, "/" + tag_ + "/UpdateInfo_279.php");
    const std::size_t before = Requests();
    TestApp app;
    app.InitInstance();
    EXPECT_EQ(c.reached, app.exits.empty());
    EXPECT_EQ(c.reached ? 1u : 0u, Requests() - before);
    EXPECT_EQ(c.reached ? std::vector<std::string>{} : std::vector<std::string>{kNoConnection}, MessageTexts());
  }
}

// An empty answer comes back at once, so the retries cost nothing but the waits.
TEST_F(StartUp, AnEmptyAnswerEndsTheForegroundAtOnceAndTheBackgroundAfterElevenCalls) {
  ASSERT_TRUE(probe_.Start());
  Serve("");
  TestApp foreground;
  foreground.InitInstance();
  EXPECT_TRUE(foreground.waits.empty());
  EXPECT_EQ(std::vector<int>{1}, foreground.exits);
  EXPECT_EQ(std::vector<std::string>{kNoServer}, MessageTexts());
  EXPECT_EQ(1u, Requests());

  platform::headless::ClearMessageBoxes();
  TestApp background;
  background.m_strCmdLine = "/background";
  background.InitInstance();
  EXPECT_EQ(std::vector<unsigned>(10, 7000), background.waits);
  EXPECT_EQ(std::vector<int>{1}, background.exits);
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(1u + 11u, Requests());
  EXPECT_EQ(0, platform::BackgroundInstanceCount()) << "the count was not given back";
  EXPECT_EQ("", ClientStarts(false));
}

TEST_F(StartUp, ASecondBackgroundInstanceEndsBeforeItsProbe) {
  ASSERT_TRUE(probe_.Start());
  Serve(kNothingNew);
  platform::AddBackgroundInstance();  // the one already running
  TestApp second;
  second.m_strCmdLine = "/background";
  second.InitInstance();
  EXPECT_EQ(std::vector<int>{1}, second.exits);
  EXPECT_EQ(0, probe_.Accepted());

  TestApp foreground;  // runs beside it all the same
  foreground.InitInstance();
  EXPECT_TRUE(foreground.exits.empty());
  EXPECT_EQ(1, probe_.Accepted());
  platform::RemoveBackgroundInstance();
}

// What the pass does after the document, with the user pressing Cancel when the dialog comes.
TEST_F(StartUp, TheClientComesBackUnlessTheUserCancels) {
  ASSERT_TRUE(probe_.Start());
  struct {
    const char* name;
    std::string document;
    bool dialog;
    bool restarted;
  } cases[] = {
      {"nothing new", kNothingNew, false, true},
      {"no download address", "[Main]\r\nVERSION=9.9\r\nOPT_VERSION=9\r\n", false, true},
      {"program offered, cancelled", "[Main]\r\nVERSION=9.9\r\nDOWNLOADURL=http://127.0.0.1/x.zip\r\n", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::RemoveTree(marker_);
    Serve(c.document);
    TestApp app;
    EXPECT_EQ(c.dialog, RunAndCancelTheOffer(app, c.dialog, [](platform::WindowHandle dialog) {
                EXPECT_EQ("타르보를 v9.9 로 업데이트 합니다.", platform::headless::ControlText(dialog, 1007));
              }));
    EXPECT_TRUE(app.exits.empty());
    EXPECT_EQ(c.restarted ? "tarvo\n" : "", ClientStarts(c.restarted));
  }
}

// The publisher's key pairs, made by the real update-sign tool, and documents it
// signs. While the object lives the pass holds the first key (string 106).
class SigningWorld {
 public:
  explicit SigningWorld(const tarvo_test::ScratchFolder& scratch)
      : folder_(tarvo_test::ToNative(scratch.Join("signing")).string()) {
    tarvo_test::RunShell("mkdir -p " + Q("archives"));
    tarvo_test::WriteFile(scratch.Join("signing\\archives\\prog.zip"), "program archive");
    for (const char* name : {"key", "other"}) {
      auto made = Tool(std::string("keygen ") + Q(std::string(name) + ".pem") + " " + Q(std::string(name) + ".pub"));
      EXPECT_EQ(made.code, 0) << made.output;
    }
    key_ = tarvo_test::ReadFile(scratch.Join("signing\\key.pub")).value_or("");
    const platform::ResourceString strings[] = {{IDS_PUBLIC_KEY, key_.c_str()}};
    platform::RegisterResourceStrings(strings, 1);
    WriteNewestSignedAt("");
  }
  ~SigningWorld() {
    // Later tests of this program run a build without a key.
    const platform::ResourceString strings[] = {{IDS_PUBLIC_KEY, ""}};
    platform::RegisterResourceStrings(strings, 1);
    WriteNewestSignedAt("");
  }

  // The document as the tool signs it with the key pair's private half.
  std::string Sign(const std::string& document, const char* keyName, const char* signedAt) {
    std::string path = folder_ + "/document.txt";
    tarvo_test::RunShell("rm -f " + Q("document.txt"));
    tarvo_test::WriteFile(tarvo_test::FromNative(path), document);
    auto signedByTool = Tool("sign " + Q("document.txt") + " --key " + Q(std::string(keyName) + ".pem") +
                             " --archives " + Q("archives") + " --signed-at " + signedAt);
    EXPECT_EQ(signedByTool.code, 0) << signedByTool.output;
    return tarvo_test::ReadFile(tarvo_test::FromNative(path)).value_or("");
  }
  // The document with its SIGNED_AT, signed by openssl with the first key: for
  // times that the tool refuses to sign.
  std::string SignByHand(const std::string& document, std::uint64_t signedAt) {
    std::string path = folder_ + "/by_hand.txt";
    tarvo_test::WriteFile(tarvo_test::FromNative(path), document + "SIGNED_AT=" + std::to_string(signedAt) + "\r\n");
    auto made = tarvo_test::RunShell("python3 " + tarvo_test::ShellQuote(SIGNING_SAMPLE_TOOL) +
                                     " --sign-document " + Q("by_hand.txt") + " " + Q("key.pem"));
    EXPECT_EQ(made.code, 0) << made.output;
    return tarvo_test::ReadFile(tarvo_test::FromNative(path)).value_or("");
  }

 private:
  std::string Q(const std::string& name) const { return tarvo_test::ShellQuote(folder_ + "/" + name); }
  static tarvo_test::ShellResult Tool(const std::string& arguments) {
    return tarvo_test::RunShell(tarvo_test::ShellQuote(UPDATE_SIGN_TOOL) + " " + arguments);
  }
  std::string folder_;
  std::string key_;
};

// A build holding the publisher's key acts only on a document signed with it,
// no older than the newest one acted on; any other is taken as one without
// download keys: no dialog, the client started again, a trace line saying why.
TEST_F(StartUp, ABuildWithAKeyActsOnlyOnDocumentsSignedWithIt) {
  ASSERT_TRUE(probe_.Start());
  SigningWorld signing(scratch_);
  const std::string offer = "[Main]\r\nVERSION=9.9\r\nDOWNLOADURL=http://127.0.0.1/x/prog.zip\r\n";
  const std::string newer = signing.Sign(offer, "key", "1700000200");
  const std::string older = signing.Sign(offer, "key", "1700000100");
  const std::string line = newer.substr(newer.rfind("//SIG:"));
  std::string changed = newer;
  changed[changed.find("9.9")] = '8';
  struct {
    const char* name;
    std::string document;
    const char* refusal;  // null: the dialog comes
  } cases[] = {
      {"signed with the key", newer, nullptr},
      {"changed by one byte after signing", changed, "signature not made by the built-in key over these bytes"},
      {"signed by another key", signing.Sign(offer, "other", "1700000300"),
       "signature not made by the built-in key over these bytes"},
      {"no signature line", newer.substr(0, newer.size() - line.size()), "no signature line"},
      {"a truncated signature", newer.substr(0, newer.size() - 10) + "\r\n", "malformed signature line"},
      {"the signature line not last", newer + "VERSION=9.9\r\n", "signature line not last"},
      {"an older document replayed", older, "older than the newest document acted on"},
      {"the newest document again", newer, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::RemoveTree(marker_);
    Serve(c.document);
    tarvo_test::TraceCapture traces;
    TestApp app;
    EXPECT_EQ(!c.refusal, RunAndCancelTheOffer(app, !c.refusal));
    EXPECT_TRUE(app.exits.empty());
    if (c.refusal) {
      EXPECT_TRUE(traces.Has(std::string("Update document refused: ") + c.refusal + "\n"));
      EXPECT_EQ("tarvo\n", ClientStarts(true));
    }
    // The newest signing time acted on is kept beside the versions.
    EXPECT_EQ("1700000200", ReadNewestSignedAt());
  }
}

// A recorded SignedAt that is no good value neither lets an older document in
// nor locks later ones out: only a document signed within a day of the clock
// is acted on, and its time becomes the record. A document signed more than a
// day ahead of the clock is never acted on, so never recorded.
TEST_F(StartUp, ABadSignedAtRecordNeitherLetsOldDocumentsInNorLocksOut) {
  ASSERT_TRUE(probe_.Start());
  SigningWorld signing(scratch_);
  const std::string offer = "[Main]\r\nVERSION=9.9\r\nDOWNLOADURL=http://127.0.0.1/x/prog.zip\r\n";
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t day = 24 * 60 * 60;
  const std::string old = signing.Sign(offer, "key", "1700000200");
  const std::string current = signing.SignByHand(offer, now);
  const std::string ahead = signing.SignByHand(offer, now + 3 * day);
  const std::string nowText = std::to_string(now);
  const char* outside =
      "the recorded SignedAt is not a good value and the document was not signed within a day of this machine's "
      "clock";
  const char* future = "signed more than a day after this machine's clock";
  struct {
    const char* name;
    std::string recorded;
    std::string document;
    const char* refusal;  // null: the dialog comes
    std::string after;    // the record after the pass
  } cases[] = {
      {"not a number, an old document", "x", old, outside, "x"},
      {"20 digits, an old document", "12345678901234567890", old, outside, "12345678901234567890"},
      {"not a number, a document signed now", "x", current, nullptr, nowText},
      {"milliseconds recorded, a document signed now", "1797837405000000", current, nullptr, nowText},
      {"no record, a document signed three days ahead", "", ahead, future, "<none>"},
      {"a good record, a document signed three days ahead", "1700000200", ahead, future, "1700000200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::RemoveTree(marker_);
    WriteNewestSignedAt(c.recorded);
    Serve(c.document);
    tarvo_test::TraceCapture traces;
    TestApp app;
    EXPECT_EQ(!c.refusal, RunAndCancelTheOffer(app, !c.refusal));
    if (c.refusal) {
      EXPECT_TRUE(traces.Has(std::string("Update document refused: ") + c.refusal + "\n"));
    }
    const std::string recorded = ReadNewestSignedAt();
    EXPECT_EQ(c.after, recorded.empty() ? "<none>" : recorded);
  }
}

}  // namespace

// A build with the outcome report (string 107) writes beside the program what
// each pass did and why it stopped, replacing the last pass's report.
TEST_F(StartUp, TheOutcomeReportTellsWhyThePassEnded) {
  ASSERT_TRUE(probe_.Start());
  const platform::ResourceString on[] = {{IDS_OUTCOME_FILE, "UpdateOutcome.txt"}};
  platform::RegisterResourceStrings(on, 1);
  const std::string report = platform::ExecutablePath().substr(0, platform::ExecutablePath().rfind('\\')) +
                             "\\UpdateOutcome.txt";
  struct Case {
    const char* name;
    std::string probeHost;
    std::string document;
    bool signedBuild;
    std::vector<std::string> lines;  // each in the report, in this order
  };
  const Case cases[] = {
      {"probe not reached", kDeadHost, kNothingNew, false,
       {"probe: " + kDeadHost + ":80 not reached", "result: ended early, exit code 1"}},
      {"empty answer", kProbeHost, "", false,
       {"probe: " + kProbeHost + ":80 reached", "document request: no document", "result: ended early, exit code 1"}},
      {"nothing new", kProbeHost, kNothingNew, false,
       {"document request: HTTP 200, ", "document: acted on unchecked: this build holds no public key",
        "decision: mode 0", "result: nothing to install"}},
      {"unsigned document, signed build", kProbeHost, kNothingNew, true,
       {"document: refused: no signature line", "result: nothing to install"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStrings(c.probeHost, "/" + tag_ + "/UpdateInfo_279.php");
    Serve(c.document);
    std::unique_ptr<SigningWorld> signing(c.signedBuild ? new SigningWorld(scratch_) : nullptr);
    TestApp app;
    app.InitInstance();
    const std::string text = tarvo_test::ReadFile(report).value_or("");
    EXPECT_EQ(0u, text.find("time: ")) << text;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      std::size_t found = text.find("\r\n" + line, at);
      EXPECT_NE(std::string::npos, found) << line << " in\n" << text;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(std::string::npos, text.find("time: ", 1)) << "the report grew:\n" << text;
  }
  const platform::ResourceString off[] = {{IDS_OUTCOME_FILE, ""}};
  platform::RegisterResourceStrings(off, 1);
  tarvo_test::RemoveTree(report);
}

// A document that covers installed versions from MIN_VERSION on: one below is
// refused with its reason in the report, offered nothing, and its recorded
// version stays; one at the lowest covered version is offered the update.
TEST_F(StartUp, AVersionBelowTheLowestCoveredIsRefusedAndStaysRecorded) {
  ASSERT_TRUE(probe_.Start());
  const platform::ResourceString on[] = {{IDS_OUTCOME_FILE, "UpdateOutcome.txt"}};
  platform::RegisterResourceStrings(on, 1);
  const std::string report = platform::ExecutablePath().substr(0, platform::ExecutablePath().rfind('\\')) +
                             "\\UpdateOutcome.txt";
  Serve("[Main]\r\nVERSION=1.3\r\nMIN_VERSION=1.1\r\nDOWNLOADURL=http://127.0.0.1/x.zip\r\n");
  const struct {
    const char* installed;
    bool offered;
    const char* line;  // in the report
  } cases[] = {
      {"1.0", false, "decision: refused: installed program 1.0 is below 1.1, the lowest version this update covers"},
      {"", false, "result: refused: installed program - is below 1.1, the lowest version this update covers"},
      {"1.1", true, "decision: mode 1: program 1.1 -> 1.3"},
      {"1.2", true, "result: cancelled by the user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    WriteProgramVersion("Main", c.installed);
    TestApp app;
    EXPECT_EQ(RunAndCancelTheOffer(app, c.offered), c.offered);
    const std::string text = tarvo_test::ReadFile(report).value_or("");
    EXPECT_NE(std::string::npos, text.find("\r\n" + std::string(c.line))) << text;
    EXPECT_EQ(c.offered, text.find("refused") == std::string::npos) << text;
    EXPECT_EQ(ReadProgramVersion("Main"), c.installed);
  }
  WriteProgramVersion("Main", "");
  const platform::ResourceString off[] = {{IDS_OUTCOME_FILE, ""}};
  platform::RegisterResourceStrings(off, 1);
  tarvo_test::RemoveTree(report);
}

namespace {

// Cancel in the middle of a download that would take hours: the transfer is
// abandoned, the pass waits for its job to end, nothing is installed, and the
// client is not started.
TEST_F(StartUp, CancelWhileDownloadingStopsTheJobBeforeThePassEnds) {
  ASSERT_TRUE(probe_.Start());
  const std::string slow = TestServer::Get().Url("/body/" + tag_ + "/size=100000000,piece=1000,piece_delay=100/update.zip");
  Serve("[" + tag_ + "]\r\nVERSION=9.9\r\nDOWNLOADURL=" + slow + "\r\n[FILES]\r\nCOPY=<TARGETDIR>,update.zip\r\n");
  TestApp app;
  std::thread user([&] {
    platform::WindowHandle dialog = platform::headless::WaitForDialog(102);
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(tarvo_test::ui::PressButton(dialog, 1011));
    EXPECT_TRUE(tarvo_test::ui::WaitUntil([&] { return Requests() >= 2; })) << "the download never started";
    EXPECT_EQ("업데이트 파일을 다운로드 합니다.", platform::headless::ControlText(dialog, 1007));
    tarvo_test::ui::PressButton(dialog, 2);
  });
  app.InitInstance();
  user.join();
  EXPECT_TRUE(app.exits.empty());
  EXPECT_EQ("", ClientStarts(false));
  EXPECT_EQ("", ReadProgramVersion(tag_));
}

}  // namespace

namespace {

// While one updater works, a foreground one tells the user and ends, a
// background one ends silently; once the first has ended, the next one runs.
TEST_F(StartUp, OneUpdaterAtATime) {
  Serve(kNothingNew);
  TestApp first, foreground, background, later;
  first.m_strCmdLine = "/background";
  background.m_strCmdLine = "/background";
  // The first waits between probes (nothing listens yet): the others start then.
  first.onWait = [&](std::size_t waits) {
    if (waits != 1) return;
    foreground.InitInstance();
    background.InitInstance();
    EXPECT_TRUE(probe_.Start());
  };
  first.InitInstance();
  EXPECT_TRUE(first.exits.empty());
  EXPECT_EQ(std::vector<int>{1}, foreground.exits);
  EXPECT_EQ(std::vector<int>{1}, background.exits);
  EXPECT_EQ(std::vector<std::string>{"이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요."}, MessageTexts());
  EXPECT_EQ(1, probe_.Accepted()) << "another updater probed";
  first.ExitInstance();

  later.InitInstance();
  EXPECT_TRUE(later.exits.empty());
  EXPECT_EQ(2, probe_.Accepted());
}

// The lock is the install folder's own: a holder that reached the folder by
// another path (here a symbolic link) keeps every updater of it out.
TEST_F(StartUp, AHolderOfTheFolderByAnotherPathKeepsUpdatersOut) {
  Serve(kNothingNew);
  ASSERT_TRUE(probe_.Start());
  tarvo_test::FolderAlias alias(ProgramFolder());
  ASSERT_FALSE(alias.Path().empty());
  platform::FolderLock holder;
  ASSERT_EQ(platform::FolderLock::Outcome::kHeld, holder.TryAcquire(alias.Path(), kFolderLockName));
  TestApp foreground, background, later;
  background.m_strCmdLine = "/background";
  foreground.InitInstance();
  background.InitInstance();
  EXPECT_EQ(std::vector<int>{1}, foreground.exits);
  EXPECT_EQ(std::vector<int>{1}, background.exits);
  EXPECT_EQ(std::vector<std::string>{"이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요."}, MessageTexts());
  EXPECT_EQ(0, probe_.Accepted()) << "an updater went on beside the holder";
  holder.Release();

  later.InitInstance();
  EXPECT_TRUE(later.exits.empty());
  EXPECT_EQ(1, probe_.Accepted());
}

// Something that is not the lock file at its name (a folder any process can
// make, a user's own file) is no lock to run on and nothing to delete: the
// pass stops and names it, and once it is moved away the next start runs.
TEST_F(StartUp, WhatIsNotALockFileAtTheLocksNameStopsThePassAndStays) {
  Serve(kNothingNew);
  ASSERT_TRUE(probe_.Start());
  const std::string at = ProgramFolder() + "\\" + kFolderLockName;
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a user's file");
    const std::size_t boxes = MessageTexts().size();
    if (folder) {
      ASSERT_TRUE(platform::MakeFolder(at));
    } else {
      tarvo_test::WriteFile(at, "mine");
    }
    TestApp foreground;
    foreground.InitInstance();
    EXPECT_EQ(std::vector<int>{1}, foreground.exits);
    ASSERT_EQ(boxes + 1, MessageTexts().size());
    EXPECT_NE(std::string::npos, MessageTexts().back().find(at)) << MessageTexts().back();
    EXPECT_EQ(0, probe_.Accepted()) << "an updater ran without the folder's lock";
    bool named = false;
    for (const std::string& line : OutcomeLines()) named = named || line.find("lock: " + at + " is not") == 0;
    EXPECT_TRUE(named);
    if (folder) {
      EXPECT_TRUE(tarvo_test::IsFolder(at));
    } else {
      EXPECT_EQ("mine", tarvo_test::ReadFile(at).value_or("(gone)"));
    }
    tarvo_test::RemoveTree(at);
  }
  TestApp later;
  later.InitInstance();
  EXPECT_TRUE(later.exits.empty());
  EXPECT_EQ(1, probe_.Accepted());
}

}  // namespace
