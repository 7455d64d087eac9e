// The update information request against the test server on loopback.
#include "update/retrieval/info_request.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/os_version.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "support/scratch.h"
#ifdef _WIN32
#include "support/process_windows.h"
#endif
#include "support/test_server.h"

namespace {

using tarvo_test::TestServer;

// String 102 of this test program: the document's address on the test server.
void SetUpdateAddress(const std::string& address) {
  // The static string keeps the address alive after this function returns, because the table entry
  // is given only a pointer to its text. A second call replaces the text and registers the entry
  // again.
  static std::string kept;
  kept = address;
  const platform::ResourceString strings[] = {{kUpdateAddressString, kept.c_str()}};
  platform::RegisterResourceStrings(strings, 1);
}

// The WinOS value expected in a request, built from the same query the platform layer offers:
// major 6 and minor 1 give "6.1".
std::string OsTag() {
  platform::OsVersion v = platform::QueryOsVersion();
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// The expected texts come from the running system's own version, so the test holds on any machine.
// A mask of 0 selects no part and gives an empty text, and the check of the major number catches a
// query that filled in nothing.
TEST(FormatOsVersion, JoinsTheSelectedParts) {
  platform::OsVersion v = platform::QueryOsVersion();
  EXPECT_EQ(OsTag(), FormatOsVersion(kOsVersionMajor | kOsVersionMinor));
  EXPECT_EQ(std::to_string(v.major), FormatOsVersion(kOsVersionMajor));
  EXPECT_EQ(std::to_string(v.minor), FormatOsVersion(kOsVersionMinor));
  EXPECT_EQ("", FormatOsVersion(0));
  EXPECT_NE(0u, v.major);
}

class InfoRequestTest : public testing::Test {
 protected:
  // Port 0 means that no server was started for this run, so the tests of this fixture are skipped
  // rather than failed.
  void SetUp() override {
    if (TestServer::Get().Port() == 0) GTEST_SKIP() << "no test server (run through ctest)";
  }
};

TEST_F(InfoRequestTest, FetchesTheDocumentForThisSystem) {
  // The unique tag is part of the path, so RequestsWith(tag) below finds the requests of this test
  // and not those of its neighbours on the shared server.
  std::string tag = tarvo_test::UniqueName("info");
  std::string document = "[UPDATE]\r\nVERSION=1.2\r\nDOWNLOADURL=http://127.0.0.1/x.zip\r\n";
  tarvo_test::WriteFile(TestServer::Get().RootFile(tag + "\\UpdateInfo_279.php"), document);
  SetUpdateAddress(TestServer::Get().Url("/" + tag + "/UpdateInfo_279.php"));
  EXPECT_EQ(document, RequestUpdateInfo(false));
  auto seen = TestServer::Get().RequestsWith(tag);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("GET /" + tag + "/UpdateInfo_279.php?WinOS=" + OsTag() + " HTTP/1.1", seen[0].line);
}

// The file exists but holds no bytes, and the caller gets the same empty string as after a
// time-out.
TEST_F(InfoRequestTest, AnEmptyAnswerIsNoAnswer) {
  std::string tag = tarvo_test::UniqueName("empty");
  tarvo_test::WriteFile(TestServer::Get().RootFile(tag + "\\UpdateInfo_279.php"), "");
  SetUpdateAddress(TestServer::Get().Url("/" + tag + "/UpdateInfo_279.php"));
  EXPECT_EQ("", RequestUpdateInfo(false));
}

// An answer that takes 11 seconds: beyond the foreground's patience, within
// the background's.
TEST_F(InfoRequestTest, BackgroundModeWaitsLonger) {
  SetUpdateAddress(TestServer::Get().Url("/body/patience/size=20,headers_delay=11000/UpdateInfo_279.php"));
  std::string foreground;
  std::string background;
  // Both modes wait at the same time, so the test costs one delay and not two. The address is
  // registered before the threads start, and each thread writes a string of its own that is read
  // after the join.
  std::thread first([&foreground] { foreground = RequestUpdateInfo(false); });
  std::thread second([&background] { background = RequestUpdateInfo(true); });
  first.join();
  second.join();
  EXPECT_EQ("", foreground);
  EXPECT_EQ(20u, background.size());
}

#ifdef _WIN32
// Sets the Windows version that Wine reports to programs started afterwards,
// and puts the old setting back.
class WineVersion {
 public:
  explicit WineVersion(const std::string& version) {
    platform::RegistryHandle root(platform::RegistryRoot::CurrentUser);
    root.Create("Software\\Wine", key_);
    char buffer[64];
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = 0;
    // The old setting has to be read before the new one overwrites it. Only a string value counts
    // as one to put back.
    had_ = key_.QueryValue("Version", buffer, size, type) == platform::kErrorSuccess && type == platform::kRegTypeString;
    // A stored terminator is cut off: "win7" with its zero byte has size 5 and gives 4 characters.
    // The test of size comes first so that an empty value does not index before the buffer.
    if (had_) old_.assign(buffer, size && buffer[size - 1] == '\0' ? size - 1 : size);
    key_.SetString("Version", version);
  }
  ~WineVersion() {
    if (had_) {
      key_.SetString("Version", old_);
    } else {
      // There was no string setting before, so the value goes away altogether instead of staying
      // behind empty.
      key_.DeleteValue("Version");
    }
  }

 private:
  platform::RegistryHandle key_;
  bool had_ = false;
  std::string old_;
};

// A program of its own asks: Wine reads the version it reports at a
// program's start.
TEST_F(InfoRequestTest, WindowsXpIsTold) {
  std::string tag = tarvo_test::UniqueName("xp");
  // A document to answer with: after an error answer, Wine's WinINet holds
  // the program's exit for about 10 s.
  tarvo_test::WriteFile(TestServer::Get().RootFile(tag + "\\UpdateInfo_279.php"), "[UPDATE]\r\nVERSION=1.2\r\n");
  std::string address = TestServer::Get().Url("/" + tag + "/UpdateInfo_279.php");
  const std::string exe = platform::ExecutablePath();
  {
    // The block bounds the changed setting: it is put back when the block is left, also when an
    // ASSERT returns early. The child is declared later and so is destroyed first.
    WineVersion xp("winxp");
    // The child lies beside this test program: the path is cut just after its last backslash and
    // the child's name is appended.
    tarvo_test::ChildProcess child(exe.substr(0, exe.find_last_of('\\') + 1) + TARVO_INFO_REQUEST_CHILD, address);
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.Handle(), 60000));
  }
  const std::vector<tarvo_test::SeenRequest> seen = TestServer::Get().RequestsWith(tag);
  ASSERT_EQ(1u, seen.size());
  // The text is spelled out because OsTag() would give the version of this process, which started
  // before the setting changed.
  EXPECT_EQ("GET /" + tag + "/UpdateInfo_279.php?WinOS=5.1 HTTP/1.1", seen[0].line);
}
#endif

}  // namespace
