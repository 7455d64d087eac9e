// Resumed archive downloads against the test server: a body that breaks off
// (the server closes after part of it) is continued from the kept part by the
// next transfer, with a Range request, and checked by its signed hash.
#include <gtest/gtest.h>

#include <string>

#include "downloader_fixture.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "update/common/file_helpers.h"
#include "update/retrieval/http_downloader.h"

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;
using tarvo_test::ReadFile;
using tarvo_test::SeenRequest;
using tarvo_test::TestServer;

constexpr std::size_t kSize = 300000;
constexpr std::size_t kBreak = 120000;

std::string Sha256Of(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

class ResumeTest : public DownloaderTest {
 protected:
  void SetUp() override {
    DownloaderTest::SetUp();
    downloader_.SetFolder(Folder());
    downloader_.m_bHashFiles = true;
    downloader_.m_strResumeSha256 = Sha256Of(Pattern(kSize));
  }
  // An address of the pattern body with these settings; its tag is new for
  // each test, so that the server's "break once" is this test's.
  std::string Address(const std::string& settings) {
    tag_ = tarvo_test::UniqueName("resume");
    return Url("/body/" + tag_ + "/size=" + std::to_string(kSize) + "," + settings + "/archive.zip");
  }
  std::string Partial() const { return PartialFolderFor(Folder()) + downloader_.m_strResumeSha256 + ".part"; }
  std::vector<SeenRequest> Requests() const { return TestServer::Get().RequestsWith(tag_); }
  // The whole archive came to its place, hashed whole, and no part is left.
  void ExpectWhole() {
    EXPECT_EQ(Folder() + "archive.zip", result_.path);
    EXPECT_TRUE(ReadFile(Folder() + "archive.zip").value_or("") == Pattern(kSize));
    EXPECT_EQ(downloader_.m_strResumeSha256, result_.sha256);
    EXPECT_FALSE(platform::QueryPath(Partial()).exists) << "the part stayed behind";
  }

  // A body that breaks off once, then the next transfer: the file comes
  // whole, and that transfer asks for no range (no part was kept).
  void BreakThenWhole() {
    const std::string url = Address("range=yes,break_once=" + std::to_string(kBreak));
    Transfer(downloader_, url);
    EXPECT_EQ("", result_.path);
    Transfer(downloader_, url);
    EXPECT_EQ(Folder() + "archive.zip", result_.path);
    EXPECT_TRUE(ReadFile(Folder() + "archive.zip").value_or("") == Pattern(kSize));
    std::vector<SeenRequest> requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_FALSE(requests[1].HasHeader("Range"));
  }

  HttpDownloader downloader_;
  std::string tag_;
};

TEST_F(ResumeTest, ABrokenDownloadIsContinuedWhereItBrokeOff) {
  const std::string url = Address("range=yes,break_once=" + std::to_string(kBreak));
  Transfer(downloader_, url);
  EXPECT_EQ("", result_.path);
  EXPECT_FALSE(platform::QueryPath(Folder() + "archive.zip").exists) << "a broken body reached the download folder";
  EXPECT_TRUE(ReadFile(Partial()).value_or("") == Pattern(kBreak)) << "the part kept is not what came";
  EXPECT_NE(std::string::npos, result_.outcome.find("broke off after 120000 of 300000 bytes"))
      << result_.outcome;

  Transfer(downloader_, url);
  ExpectWhole();
  std::vector<SeenRequest> requests = Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[0].HasHeader("Range"));
  EXPECT_EQ("bytes=120000-", requests[1].Header("Range"));
  EXPECT_EQ("resumed from 120000 bytes (206); complete", result_.outcome);
}

TEST_F(ResumeTest, AServerThatIgnoresTheRangeSendsTheWholeFileAgain) {
  const std::string url = Address("range=ignore,break_once=" + std::to_string(kBreak));
  Transfer(downloader_, url);
  EXPECT_EQ("", result_.path);
  Transfer(downloader_, url);
  ExpectWhole();
  std::vector<SeenRequest> requests = Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=120000-", requests[1].Header("Range"));
  EXPECT_EQ("the server sent the whole file again (200, no range); complete", result_.outcome);
}

// A kept part that is not the start of this file (same length, other bytes)
// is found out by the hash of the whole, and the file comes once more, whole.
TEST_F(ResumeTest, AResumedFileWithTheWrongHashIsFetchedAgainWhole) {
  const std::string url = Address("range=yes");
  tarvo_test::WriteFile(Partial(), std::string(kBreak, 'x'));
  Transfer(downloader_, url);
  ExpectWhole();
  std::vector<SeenRequest> requests = Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=120000-", requests[0].Header("Range"));
  EXPECT_FALSE(requests[1].HasHeader("Range"));
}

// A part the server will not continue (416: it is as long as the file or
// longer) goes, and the file comes whole in the same transfer.
TEST_F(ResumeTest, APartTheServerRefusesIsDroppedAndTheFileFetchedWhole) {
  const std::string url = Address("range=yes");
  tarvo_test::WriteFile(Partial(), Pattern(kSize) + "more");
  Transfer(downloader_, url);
  ExpectWhole();
  std::vector<SeenRequest> requests = Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("bytes=300004-", requests[0].Header("Range"));
  EXPECT_FALSE(requests[1].HasHeader("Range"));
}

// A 206 is kept only as the answer to the range asked for: a part that does
// not run from the kept part's end to the file's end is refused, and so is a
// 206 to the whole fetch that follows. Nothing is placed, nor called complete.
TEST_F(ResumeTest, A206ThatIsNotTheAskedRangeFinishesNothing) {
  struct Case {
    std::string settings;
    std::string kept;
    std::string outcome;
  };
  const Case cases[] = {
      {"range=yes,status=206", std::string(kBreak, 'x'),
       "resumed from 120000 bytes (206) but the hash did not match; HTTP 206 to a request for the whole file"},
      {"status=206,content_range=bytes%20120000-120009%2F300000", Pattern(kBreak),
       "kept part of 120000 bytes refused by the server (HTTP 206 with another range than bytes 120000-); "
       "HTTP 206 to a request for the whole file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::string url = Address(c.settings);
    tarvo_test::WriteFile(Partial(), c.kept);
    Transfer(downloader_, url);
    EXPECT_EQ("", result_.path);
    EXPECT_EQ("", result_.sha256);
    EXPECT_EQ(c.outcome, result_.outcome);
    EXPECT_FALSE(platform::QueryPath(Folder() + "archive.zip").exists);
    ASSERT_EQ(2u, Requests().size());
    EXPECT_FALSE(Requests()[1].HasHeader("Range"));
  }
}

// A folder at the part's name, or a file at the partial folder's: neither is
// the downloader's, so neither is opened, kept in or removed; the file comes
// whole straight to its place, and a broken body is fetched whole again.
TEST_F(ResumeTest, WhatIsNotAPartWhereTheDownloaderKeepsPartsIsLeftAlone) {
  struct Case {
    const char* what;
    std::string blocked;  // made a folder (with a file in it) or a file
    bool folder;
  };
  const Case cases[] = {
      {"a folder at the part's name", Partial(), true},
      {"a file at the partial folder's name", Folder().substr(0, Folder().size() - 1) + ".partial", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarvo_test::RemoveTree(Folder().substr(0, Folder().size() - 1) + ".partial");
    if (c.folder) {
      ASSERT_TRUE(MakeFolderPath(c.blocked));
      tarvo_test::WriteFile(c.blocked + "\\mine.txt", "mine");
    } else {
      tarvo_test::WriteFile(c.blocked, "mine");
    }
    BreakThenWhole();
    EXPECT_EQ(downloader_.m_strResumeSha256, result_.sha256);
    EXPECT_EQ("complete", result_.outcome);
    EXPECT_EQ("mine", ReadFile(c.folder ? c.blocked + "\\mine.txt" : c.blocked).value_or("(gone)"));
    tarvo_test::RemoveTree(c.blocked);
  }
}

// Without a signed hash nothing could vouch for a kept part: nothing is kept
// apart, and the next transfer asks for the whole body.
TEST_F(ResumeTest, WithoutASignedHashNothingIsResumed) {
  for (const std::string& hash : {std::string(), std::string("..\\..\\evil"), std::string(64, 'A')}) {
    SCOPED_TRACE(hash);
    downloader_.m_strResumeSha256 = hash;
    BreakThenWhole();
  }
  EXPECT_FALSE(platform::QueryPath(PartialFolderFor(Folder())).exists);
}

}  // namespace
