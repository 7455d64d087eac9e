#include "update/common/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "support/scratch.h"

namespace {

using tarvo_test::Exists;
using tarvo_test::IsFolder;
using tarvo_test::ReadFile;
using tarvo_test::ScratchFolder;
using tarvo_test::WriteFile;

// Makes a tree below root from entries written relative to it: a trailing
// backslash makes a folder, a leading '!' marks the entry read-only.
void BuildTree(const std::string& root, const std::vector<std::string>& entries) {
  // The entry is a copy because its '!' is cut off here. At least one character must remain after
  // that, since back() decides between folder and file.
  for (std::string entry : entries) {
    bool readOnly = !entry.empty() && entry[0] == '!';
    if (readOnly) entry.erase(0, 1);
    std::string path = root + "\\" + entry;
    if (entry.back() == '\\') {
      path.pop_back();
      std::error_code ec;
      // Makes absent parents too, so "y\\z\\" needs no entry for y.
      std::filesystem::create_directories(tarvo_test::ToNative(path), ec);
    } else {
      // The content is the entry's own relative name, which lets a test tell later which file it
      // is looking at.
      WriteFile(path, entry);
    }
    // Marked last: a file has to be written before it becomes read-only.
    if (readOnly) platform::SetReadOnly(path, true);
  }
}

// What lies below root, relative, sorted; folders with a trailing backslash.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  std::filesystem::path base = tarvo_test::ToNative(root);
  // Errors in starting or advancing the walk end it instead of throwing, so a root that is not
  // there gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string relative = tarvo_test::FromNative(std::filesystem::relative(it->path(), base));
    found.push_back(it->is_directory() ? relative + "\\" : relative);
  }
  // The walk's order is up to the file system; sorting makes lists comparable, so expected lists
  // must be written in the same byte order.
  std::sort(found.begin(), found.end());
  return found;
}

// The reset sits in the destructor so that it also runs when an assertion ends the test early; an
// armed fault would otherwise hit the next test.
class FaultReset : public ::testing::Test {
 protected:
  ~FaultReset() override { platform::ResetFileFaults(); }
};

using MakeFolderPathTest = FaultReset;

TEST_F(MakeFolderPathTest, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string path;  // relative to the scratch folder; "" is the empty path
    bool result;
    std::vector<std::string> after;
  };
  // The last case passes x with two backslashes: one is dropped, the other stays, and the call
  // returns false although x was made. A false result therefore does not mean that the disk is
  // unchanged.
  const Case cases[] = {
      {"one level", {}, "new", true, {"new\\"}},
      {"trailing backslash makes the same folder", {}, "new\\", true, {"new\\"}},
      {"three levels, all made", {"top\\"}, "top\\a\\b\\c", true, {"top\\", "top\\a\\", "top\\a\\b\\", "top\\a\\b\\c\\"}},
      {"Korean names", {}, "업데이트\\폴더", true, {"업데이트\\", "업데이트\\폴더\\"}},
      {"existing folder", {"there\\"}, "there", true, {"there\\"}},
      {"existing file counts as success", {"file.txt"}, "file.txt", true, {"file.txt"}},
      {"a file in the way of a parent", {"file.txt"}, "file.txt\\sub", false, {"file.txt"}},
      {"only one trailing backslash is dropped", {}, "x\\\\", false, {"x\\"}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    BuildTree(scratch.Path(), c.before);
    EXPECT_EQ(MakeFolderPath(scratch.Join(c.path)), c.result) << c.name;
    EXPECT_EQ(Tree(scratch.Path()), c.after) << c.name;
  }
  // Passed bare, because Join would put the scratch folder in front of it.
  EXPECT_FALSE(MakeFolderPath(""));
}

TEST_F(MakeFolderPathTest, ExistingPathMakesNothingAndFoldersAreMadeTopDown) {
  ScratchFolder scratch;
  // The number is how many calls get through first; with 0 the very first create would fail.
  // Success here means that the path was found to exist before any create.
  platform::FailFileCallsAfter(platform::FileCall::CreateFolder, 0);
  EXPECT_TRUE(MakeFolderPath(scratch.Path()));
  EXPECT_EQ(platform::FailedFileCalls(platform::FileCall::CreateFolder), 0u) << "no create was tried";

  // The second create fails: the top folder is there, nothing below it.
  platform::FailFileCallsAfter(platform::FileCall::CreateFolder, 1, false);
  // The folder a stays behind: folders made before the failure are not taken back.
  EXPECT_FALSE(MakeFolderPath(scratch.Join("a\\b\\c")));
  EXPECT_EQ(Tree(scratch.Path()), std::vector<std::string>{"a\\"});
}

TEST(FileHelpers, PathsTooLongForTheFileCallsFail) {
  ScratchFolder scratch;
  std::string longName(platform::kLongestPath, 'n');
  WriteFile(scratch.Join("short.txt"), "s");
  EXPECT_FALSE(MakeFolderPath(scratch.Join(longName)));
  EXPECT_FALSE(MakeFolderPath(scratch.Join("a\\" + longName)));
  EXPECT_FALSE(DeleteFolderTree(scratch.Join(longName), true));
  EXPECT_FALSE(RenamePath(scratch.Join("short.txt"), scratch.Join(longName)));
  EXPECT_FALSE(RenamePath(scratch.Join(longName), scratch.Join("other.txt")));
  EXPECT_EQ(Tree(scratch.Path()), std::vector<std::string>{"short.txt"});
}

TEST(DeleteFolderTree, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> tree;  // below the folder "t"
    // Covers only files directly in t. In the second case a.txt and b.txt go, but sub\f.txt stays,
    // which keeps sub and then t, and the result is false.
    bool deleteFiles;
    bool result;
    std::vector<std::string> left;  // below the scratch folder
  };
  const Case cases[] = {
      {"file and empty sub-folder, files deleted", {"a.txt", "sub\\"}, true, true, {}},
      {"a file in a sub-folder stays, and so do its folders",
       {"a.txt", "b.txt", "sub\\f.txt"}, true, false, {"t\\", "t\\sub\\", "t\\sub\\f.txt"}},
      {"only empty sub-folders, files kept", {"x\\", "y\\z\\", "y\\w\\v\\"}, false, true, {}},
      {"a file, files kept", {"keep.txt"}, false, false, {"t\\", "t\\keep.txt"}},
      {"empty folder", {}, false, true, {}},
      {"read-only file and folders, files deleted", {"!ro.txt", "!sub\\", "d\\!e\\"}, true, true, {}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    // Made separately because the empty-folder case has no entries from which BuildTree could
    // create it.
    ASSERT_TRUE(platform::MakeFolder(scratch.Join("t")));
    BuildTree(scratch.Join("t"), c.tree);
    EXPECT_EQ(DeleteFolderTree(scratch.Join("t"), c.deleteFiles), c.result) << c.name;
    // Listed from above t, so an empty list means that t itself is gone too.
    EXPECT_EQ(Tree(scratch.Path()), c.left) << c.name;
  }
}

TEST(DeleteFolderTree, MissingFolderOrAFileGivesFalse) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("file.txt"), "f");
  EXPECT_FALSE(DeleteFolderTree(scratch.Join("missing"), true));
  EXPECT_FALSE(DeleteFolderTree(scratch.Join("file.txt"), true));
  EXPECT_FALSE(DeleteFolderTree("", true));
  // A file named in place of a folder is refused, not deleted.
  EXPECT_EQ(Tree(scratch.Path()), std::vector<std::string>{"file.txt"});
}

TEST(DeleteFolderTree, TrailingBackslashIsSearchedWithTwo) {
  ScratchFolder scratch;
  BuildTree(scratch.Join("Update"), {"update.zip", "sub\\"});
  EXPECT_TRUE(DeleteFolderTree(scratch.Join("Update\\"), true));
  EXPECT_FALSE(Exists(scratch.Join("Update")));
}

TEST(DeleteFolderTree, KeptFileLosesItsReadOnlyMark) {
  ScratchFolder scratch;
  BuildTree(scratch.Join("t"), {"!kept.dll"});
  // The read-only mark is cleared even though the file is then kept, so a false result can still
  // leave attributes changed.
  EXPECT_FALSE(DeleteFolderTree(scratch.Join("t"), false));
  platform::PathInfo kept = platform::QueryPath(scratch.Join("t\\kept.dll"));
  EXPECT_TRUE(kept.exists);
  EXPECT_FALSE(kept.readOnly);
}

TEST(DeleteFolderTree, FilesKeptTheFirstFileEndsTheWalk) {
  ScratchFolder scratch;
  std::vector<std::string> tree = {"a-file.txt"};
  // Eight empty folders beside one file make it likely that some come after the file in the walk.
  for (char c = 'a'; c <= 'h'; ++c) tree.push_back(std::string("empty-") + c + "\\");
  BuildTree(scratch.Join("t"), tree);
  // The walk meets the entries in the file system's order; learn it first.
  std::vector<platform::FolderEntry> order;
  ASSERT_TRUE(platform::ListFolder(scratch.Join("t"), order));
  std::vector<std::string> expected = {"t\\"};
  bool afterFile = false;
  for (const auto& entry : order) {
    // Turns true at the file itself, so the file is expected too. For the order empty-b,
    // a-file.txt, empty-c the result is t\, t\a-file.txt and t\empty-c\.
    afterFile = afterFile || !entry.folder;
    if (afterFile) expected.push_back("t\\" + entry.name + (entry.folder ? "\\" : ""));
  }
  // Only t and the file would be left, which cannot tell a walk that stopped from one that went
  // on.
  if (expected.size() < 3) GTEST_SKIP() << "the file comes last here";
  std::sort(expected.begin(), expected.end());

  EXPECT_FALSE(DeleteFolderTree(scratch.Join("t"), false));
  EXPECT_EQ(Tree(scratch.Path()), expected) << "empty folders before the file go, those after it stay";
}

// Past MAX_PATH (the copies in the update folder are longer than their
// installed paths) the walk still reaches every entry.
TEST(DeleteFolderTree, EntriesPastMaxPathGoToo) {
  ScratchFolder scratch;
  std::string folder = scratch.Join(std::string(240 - scratch.Path().size(), 'd'));
  std::string name(30, 'f');
  ASSERT_TRUE(MakeFolderPath(folder + "\\" + std::string(20, 's')));
  for (const std::string& file : {name, std::string("short")}) {
    platform::File written = platform::File::CreateWrite(folder + "\\" + file, platform::File::Share::None);
    ASSERT_TRUE(written.IsOpen() && written.Write("x", 1)) << file;
  }
  EXPECT_TRUE(DeleteFolderTree(folder, true));
  EXPECT_FALSE(Exists(folder));
}

TEST(RenamePath, Cases) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    bool result;
    std::vector<std::string> after;
  };
  // Doubles as the expected result of each refused rename, so it has to be in Tree's sorted order.
  const std::vector<std::string> start = {"a.txt", "b.txt", "dir\\", "dir\\in.txt", "other\\"};
  const Case cases[] = {
      {"file to a free name", "a.txt", "c.txt", true, {"b.txt", "c.txt", "dir\\", "dir\\in.txt", "other\\"}},
      {"file into another folder", "a.txt", "other\\a.txt", true,
       {"b.txt", "dir\\", "dir\\in.txt", "other\\", "other\\a.txt"}},
      {"folder with its contents", "dir", "moved", true, {"a.txt", "b.txt", "moved\\", "moved\\in.txt", "other\\"}},
      {"onto an existing file", "a.txt", "b.txt", false, start},
      {"onto an existing folder", "dir", "other", false, start},
      {"missing source", "none.txt", "c.txt", false, start},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    BuildTree(scratch.Path(), start);
    EXPECT_EQ(RenamePath(scratch.Join(c.from), scratch.Join(c.to)), c.result) << c.name;
    EXPECT_EQ(Tree(scratch.Path()), c.after) << c.name;
  }
  // Names alone would not show an overwritten target. BuildTree wrote each file's own name into
  // it, so the contents prove that both files are untouched.
  ScratchFolder scratch;
  BuildTree(scratch.Path(), {"a.txt", "b.txt"});
  ASSERT_FALSE(RenamePath(scratch.Join("a.txt"), scratch.Join("b.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("a.txt")).value_or("?"), "a.txt");
  EXPECT_EQ(ReadFile(scratch.Join("b.txt")).value_or("?"), "b.txt");
}

}  // namespace
