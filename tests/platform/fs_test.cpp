/*
 * Runs the platform file layer against real files in scratch folders, and for moves and renames
 * also against a folder on a second volume. Results are checked from two sides: through the
 * platform calls themselves and through the test support's own reading, writing and existence
 * checks. An open `File` can keep others out by its share mode, so a test that reads a written
 * path again first ends the writer, with an inner block or a `Close`. The fault tests arm failures
 * per kind of call, not per `File`, so whatever is armed stays in force for later calls until
 * `ResetFileFaults`.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "support/scratch.h"

namespace {

using platform::File;
using platform::FileCall;
using tarvo_test::Exists;
using tarvo_test::ReadFile;
using tarvo_test::ScratchFolder;
using tarvo_test::WriteFile;

// Reads from the file's current position, not from its start, until a read returns 0. A negative
// count is an error: it fails the test, ends the loop and still hands back the bytes read so far.
std::string ReadAll(File& file) {
  std::string out;
  char buffer[7];  // small on purpose: several reads per file
  for (;;) {
    std::int64_t n = file.Read(buffer, sizeof buffer);
    if (n <= 0) {
      EXPECT_EQ(n, 0);
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// The length comes from the string's size, so zero bytes inside the text are written like any
// others.
bool WriteText(File& file, const std::string& text) {
  return file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

// Sorted by byte value, so that a comparison does not depend on the order in which the folder was
// listed.
std::vector<std::string> SortedNames(const std::vector<platform::FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The last-write time as the C runtime reports it, in seconds since 1970.
long long ModificationTime(const std::string& path) {
  struct stat st;
  // -1 equals none of the times the tests expect, so a file that is missing shows up as a failed
  // comparison.
  if (stat(tarvo_test::ToNative(path).string().c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtime);
}

// Walks one folder through its life: absent, made, holding a file, emptied, removed. Each step
// needs the state that the one before it left.
TEST(Folders, MakeQueryAndRemove) {
  ScratchFolder scratch;
  std::string folder = scratch.Join("made");
  EXPECT_FALSE(platform::QueryPath(folder).exists);
  ASSERT_TRUE(platform::MakeFolder(folder));
  platform::PathInfo info = platform::QueryPath(folder);
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.folder);
  EXPECT_FALSE(info.readOnly);
  EXPECT_FALSE(platform::MakeFolder(folder)) << "an existing folder is not made again";
  EXPECT_FALSE(platform::MakeFolder(scratch.Join("missing\\child"))) << "the parent must exist";

  WriteFile(folder + "\\a.txt", "x");
  EXPECT_FALSE(platform::RemoveEmptyFolder(folder)) << "a folder with a file is not empty";
  EXPECT_TRUE(Exists(folder + "\\a.txt"));
  ASSERT_EQ(platform::RemoveFile(folder + "\\a.txt"), platform::RemoveResult::Removed);
  EXPECT_TRUE(platform::RemoveEmptyFolder(folder));
  EXPECT_FALSE(platform::QueryPath(folder).exists);
  // Removing a folder that is already gone counts as a failure, not as work already done.
  EXPECT_FALSE(platform::RemoveEmptyFolder(folder));
}

// Past MAX_PATH (and past the 248 bytes of a folder to make) every call works
// as on a short path; a long path the system would have tidied (a "..", a
// name ending in a dot) is not taken literally: it fails as before.
TEST(Folders, PathsPastMaxPathWorkAsShortOnes) {
  ScratchFolder scratch;
  // The folder `second` is 242 characters longer than the scratch path (1 + 120 + 1 + 120), so a
  // scratch path of seven or more puts it past 248. The file adds another 65 (1 + 60 + 4), which
  // makes 307 beyond the scratch path and well past the 260 of MAX_PATH.
  const std::string first = scratch.Join(std::string(120, 'a'));
  const std::string second = first + "\\" + std::string(120, 'b');
  const std::string file = second + "\\" + std::string(60, 'c') + ".txt";
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(platform::MakeFolder(first));
  ASSERT_TRUE(platform::MakeFolder(second));
  EXPECT_TRUE(platform::QueryPath(second).folder);
  {
    // The block ends the writer before the file is opened again: with `Share::None` it would keep
    // the reader out.
    File written = File::CreateWrite(file, File::Share::None);
    ASSERT_TRUE(written.IsOpen());
    EXPECT_TRUE(WriteText(written, "long"));
  }
  File read = File::OpenRead(file, File::Share::All);
  EXPECT_EQ("long", ReadAll(read));
  // On Windows a deleted file keeps its name until its last handle is closed, and the folders can
  // be removed at the end only when they are empty.
  read.Close();
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(second, entries));
  EXPECT_EQ(std::vector<std::string>{std::string(60, 'c') + ".txt"}, SortedNames(entries));
  EXPECT_TRUE(platform::SetReadOnly(file, true));
  EXPECT_TRUE(platform::QueryPath(file).readOnly);
  // Normal takes away the read-only mark set just above, so that the copy, the moves and the
  // removals work on an ordinary file.
  EXPECT_TRUE(platform::SetAttribute(file, platform::FileAttribute::Normal));
  EXPECT_TRUE(platform::CopyFileOver(file, file + ".copy"));
  // One move leads from a long path to a short one and the next leads back, so both the source and
  // the target are tried past the limit.
  EXPECT_TRUE(platform::MovePath(file + ".copy", scratch.Join("short.txt")));
  EXPECT_EQ("long", ReadFile(scratch.Join("short.txt")).value_or(""));
  EXPECT_TRUE(platform::MovePath(scratch.Join("short.txt"), file + ".back"));
  EXPECT_FALSE(platform::QueryPath(second + "\\..\\" + std::string(120, 'b') + "\\x.").exists);
  // Two files are left by now: the `.copy` became `short.txt` and then `.back`. They go first,
  // then the inner folder, then the outer one, since a folder with anything in it is not removed.
  EXPECT_EQ(platform::RemoveResult::Removed, platform::RemoveFile(file + ".back"));
  EXPECT_EQ(platform::RemoveResult::Removed, platform::RemoveFile(file));
  EXPECT_TRUE(platform::RemoveEmptyFolder(second));
  EXPECT_TRUE(platform::RemoveEmptyFolder(first));
}

// An empty path is answered as one that does not exist.
TEST(Folders, QueryOfFileAndEmptyPath) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("f.bin"), "abc");
  platform::PathInfo file = platform::QueryPath(scratch.Join("f.bin"));
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.folder);
  EXPECT_FALSE(platform::QueryPath("").exists);
}

TEST(Files, WriteThenReadBack) {
  ScratchFolder scratch;
  std::string path = scratch.Join("data.bin");
  // Bytes that a text mode or a C string would spoil: a CR LF pair, a zero in the middle and two
  // bytes above 0x7F.
  const char raw[] = "line one\r\n\0\xff\x80 tail";
  // The length is given because the zero byte would otherwise end the string after ten characters;
  // the 1 taken off is the literal's own terminator.
  std::string bytes(raw, sizeof raw - 1);
  {
    File out = File::CreateWrite(path, File::Share::ReadersOnly);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(WriteText(out, bytes));
    EXPECT_EQ(out.Size(), static_cast<std::int64_t>(bytes.size()));
  }
  File in = File::OpenRead(path, File::Share::ReadersOnly);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.Size(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(ReadAll(in), bytes);
  // The reads above left the position at the end; `Seek` counts from the start of the file. "line
  // one" fills offsets 0 to 7 and CR LF 8 and 9, so offset 10 is the zero byte.
  ASSERT_TRUE(in.Seek(10));
  char c = 0;
  ASSERT_EQ(in.Read(&c, 1), 1);
  EXPECT_EQ(c, '\0');
  EXPECT_FALSE(in.Write("x", 1)) << "a file opened for reading takes no writes";
}

// Opening an existing file for writing keeps its contents and stands at offset 0. "0123456789"
// becomes "ab23456789" by the first write, `SeekToEnd` reports 10, and the second write makes it
// "ab23456789XY". A file being resumed would lose what it already holds if the open truncated it.
TEST(Files, OpenWriteExistingStartsAtTheBeginningAndAppends) {
  ScratchFolder scratch;
  std::string path = scratch.Join("resume.part");
  WriteFile(path, "0123456789");
  File file = File::OpenWriteExisting(path, File::Share::None);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(WriteText(file, "ab"));
  std::uint64_t end = 0;
  ASSERT_TRUE(file.SeekToEnd(&end));
  EXPECT_EQ(end, 10u);
  ASSERT_TRUE(WriteText(file, "XY"));
  // Closed before the read below, because `Share::None` keeps other opens out for as long as the
  // file is held.
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFile(path).value_or("?"), "ab23456789XY");
}

TEST(Files, OpenOfMissingOrFolderFailsAndCreateTruncates) {
  ScratchFolder scratch;
  std::string missing = scratch.Join("none.txt");
  EXPECT_FALSE(File::OpenRead(missing, File::Share::All).IsOpen());
  EXPECT_FALSE(File::OpenWriteExisting(missing, File::Share::All).IsOpen());
  EXPECT_FALSE(Exists(missing)) << "opening an existing file never creates one";
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("dir")));
  // A folder at the path is no file to truncate, so the create fails too.
  EXPECT_FALSE(File::CreateWrite(scratch.Join("dir"), File::Share::None).IsOpen());

  std::string path = scratch.Join("old.txt");
  WriteFile(path, "old contents");
  {
    File file = File::CreateWrite(path, File::Share::None);
    ASSERT_TRUE(file.IsOpen());
    // The size is 0 before anything has been written: the old contents go at the open, not at the
    // first write.
    EXPECT_EQ(file.Size(), 0);
  }
  EXPECT_EQ(ReadFile(path).value_or("?"), "");
}

// One handle passes from `first` to `second` by construction and on to `third` by assignment. Each
// source is left closed, so that a single object owns the handle at a time.
TEST(Files, MovedFileKeepsItsHandle) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("a"), "moved handle");
  File first = File::OpenRead(scratch.Join("a"), File::Share::All);
  File second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  File third;
  third = std::move(second);
  EXPECT_EQ(ReadAll(third), "moved handle");
  // A `File` without a handle answers -1, which differs from the 0 of the end of a file, so a
  // caller cannot take it for an empty one.
  EXPECT_EQ(first.Read(nullptr, 0), -1);
}

// The share mode given at an open decides what later opens of the same path may do while it lasts,
// even within one process.
TEST(Files, ShareModesKeepOtherOpensOut) {
  ScratchFolder scratch;
  std::string path = scratch.Join("held.bin");
  WriteFile(path, "held");
  {
    File holder = File::OpenWriteExisting(path, File::Share::None);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_FALSE(File::OpenRead(path, File::Share::ReadersOnly).IsOpen());
    EXPECT_FALSE(File::OpenWriteExisting(path, File::Share::None).IsOpen());
    WriteFile(scratch.Join("other"), "other");
    EXPECT_FALSE(platform::CopyFileOver(scratch.Join("other"), path)) << "the target is in use";
  }
  // Read once the holder is gone: the refused copy must not have truncated or changed the target
  // before it failed.
  EXPECT_EQ(ReadFile(path).value_or("?"), "held");
  // Two readers that each allow further readers can hold the file together, but a writer is still
  // refused while they do.
  File reader1 = File::OpenRead(path, File::Share::ReadersOnly);
  File reader2 = File::OpenRead(path, File::Share::ReadersOnly);
  EXPECT_TRUE(reader1.IsOpen());
  EXPECT_TRUE(reader2.IsOpen());
  EXPECT_FALSE(File::OpenWriteExisting(path, File::Share::None).IsOpen());
}

TEST(Files, SetModificationTime) {
  ScratchFolder scratch;
  std::string path = scratch.Join("stamped.txt");
  {
    File file = File::CreateWrite(path, File::Share::None);
    ASSERT_TRUE(WriteText(file, "x"));
    // The time is set after the write and before the close, so it must outlast both; it is checked
    // once the file is closed.
    ASSERT_TRUE(file.SetModificationTime(1234567890));
  }
  EXPECT_EQ(ModificationTime(path), 1234567890);
  // The second stamp goes on an existing file without any write to it, and moves the time
  // backwards.
  File writer = File::OpenWriteExisting(path, File::Share::All);
  ASSERT_TRUE(writer.SetModificationTime(315532800));  // 1980-01-01, the oldest ZIP time
  writer.Close();
  EXPECT_EQ(ModificationTime(path), 315532800);
}

TEST(Attributes, ReadOnlySetAndCleared) {
  ScratchFolder scratch;
  std::string path = scratch.Join("locked.dll");
  WriteFile(path, "original");
  WriteFile(scratch.Join("new.dll"), "new");
  // One change to the same file, with the read-only state expected after it.
  struct Step {
    const char* name;
    std::function<bool()> change;
    bool readOnlyAfter;
  };
  // The rows run in order on one file, each from the state the last one left. `SetAttribute` takes
  // the read-only mark away whether it sets Temporary or Normal, so the mark is set again before
  // each of the two; without that their rows would pass with nothing to clear.
  const Step steps[] = {
      {"set", [&] { return platform::SetReadOnly(path, true); }, true},
      {"set again", [&] { return platform::SetReadOnly(path, true); }, true},
      {"cleared", [&] { return platform::SetReadOnly(path, false); }, false},
      {"set before Temporary", [&] { return platform::SetReadOnly(path, true); }, true},
      {"Temporary", [&] { return platform::SetAttribute(path, platform::FileAttribute::Temporary); }, false},
      {"set before Normal", [&] { return platform::SetReadOnly(path, true); }, true},
      {"Normal", [&] { return platform::SetAttribute(path, platform::FileAttribute::Normal); }, false},
  };
  for (const Step& step : steps) {
    // An assertion rather than an expectation, since the rows after a failed change would start
    // from the wrong state.
    ASSERT_TRUE(step.change()) << step.name;
    EXPECT_EQ(platform::QueryPath(path).readOnly, step.readOnlyAfter) << step.name;
  }
  // The last row left the file writable, so it can be replaced.
  EXPECT_TRUE(platform::CopyFileOver(scratch.Join("new.dll"), path));
  EXPECT_EQ(ReadFile(path).value_or("?"), "new");

  EXPECT_FALSE(platform::SetAttribute(scratch.Join("missing"), platform::FileAttribute::Normal));
  // Clearing a mark on a missing file is a failure too, although there would be nothing to change.
  EXPECT_FALSE(platform::SetReadOnly(scratch.Join("missing"), false));
}

TEST(RemoveFile, Results) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("here.txt"), "x");
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("sub")));
  struct Case {
    const char* path;
    platform::RemoveResult expected;
  };
  // `NotFound` is kept for a name missing from a folder that exists. When the folder itself is
  // missing the result is `Failed`, so a caller can tell a file that is already gone from a path
  // that leads nowhere.
  const Case cases[] = {
      {"here.txt", platform::RemoveResult::Removed},
      {"here.txt", platform::RemoveResult::NotFound},  // removed by the row above
      {"never.txt", platform::RemoveResult::NotFound},
      {"no-folder\\never.txt", platform::RemoveResult::Failed},
      {"sub", platform::RemoveResult::Failed},  // a folder is no file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RemoveFile(scratch.Join(c.path)), c.expected) << c.path;
  }
  EXPECT_TRUE(tarvo_test::IsFolder(scratch.Join("sub")));
}

TEST(CopyFileOver, CopiesReplacesAndKeepsTheTime) {
  ScratchFolder scratch;
  std::string source = scratch.Join("src.bin");
  // The different ending makes a copy that stops short, or loses its last block, differ from the
  // source.
  WriteFile(source, std::string(100000, 'q') + "end");
  {
    // Gives the source a time well in the past; a target stamped with the moment of the copy would
    // not match it.
    File stamp = File::OpenWriteExisting(source, File::Share::None);
    ASSERT_TRUE(stamp.SetModificationTime(1300000000));
  }
  std::string target = scratch.Join("dst.bin");
  ASSERT_TRUE(platform::CopyFileOver(source, target));
  EXPECT_EQ(ReadFile(target), ReadFile(source));
  EXPECT_EQ(ModificationTime(target), 1300000000);

  // The old target is longer than the new source, so any of its tail left behind after "short"
  // would be seen.
  WriteFile(target, "an older, different copy that is longer than nothing");
  WriteFile(source, "short");
  ASSERT_TRUE(platform::CopyFileOver(source, target));
  EXPECT_EQ(ReadFile(target).value_or("?"), "short");

  EXPECT_FALSE(platform::CopyFileOver(scratch.Join("missing"), scratch.Join("dst2")));
  // A failed copy must not leave an empty target behind either.
  EXPECT_FALSE(Exists(scratch.Join("dst2")));
  EXPECT_FALSE(platform::CopyFileOver(source, scratch.Join("no-folder\\dst")));
  EXPECT_FALSE(platform::CopyFileOver(source, source));
  EXPECT_EQ(ReadFile(source).value_or("?"), "short") << "a copy onto itself loses nothing";
}

TEST(MovePath, MovesFilesAndFoldersButNeverReplaces) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("a.txt"), "a");
  WriteFile(scratch.Join("b.txt"), "b");
  // No line here makes `dir`; the test relies on `WriteFile` to make the missing parent folder.
  WriteFile(scratch.Join("dir\\inner.txt"), "inner");
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("other")));

  // A plain POSIX rename would replace an existing file, and an empty folder as well, so the
  // refusals here and below have to come from `MovePath` itself. After a refusal both sides must
  // be as they were.
  EXPECT_FALSE(platform::MovePath(scratch.Join("a.txt"), scratch.Join("b.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("a.txt")).value_or("?"), "a");
  EXPECT_EQ(ReadFile(scratch.Join("b.txt")).value_or("?"), "b");
  EXPECT_FALSE(platform::MovePath(scratch.Join("dir"), scratch.Join("other")));
  // A folder as the target is not taken as a place to move into: the new name has to be spelled
  // out, as in `other\c.txt` below.
  EXPECT_FALSE(platform::MovePath(scratch.Join("a.txt"), scratch.Join("other")));
  EXPECT_FALSE(platform::MovePath(scratch.Join("missing"), scratch.Join("c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("c.txt")));

  ASSERT_TRUE(platform::MovePath(scratch.Join("a.txt"), scratch.Join("other\\c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("a.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("other\\c.txt")).value_or("?"), "a");
  ASSERT_TRUE(platform::MovePath(scratch.Join("dir"), scratch.Join("moved")));
  EXPECT_FALSE(Exists(scratch.Join("dir")));
  EXPECT_EQ(ReadFile(scratch.Join("moved\\inner.txt")).value_or("?"), "inner");
}

// A folder on another volume than the scratch folders, named by the build
// (tmpfs on Linux, its drive letter under Wine).
std::string OtherVolume() {
  const char* value = std::getenv("TARVO_OTHER_VOLUME");
  // Unset, empty and naming no existing folder all give the empty string, so callers have one
  // thing to test.
  if (!value || !*value) return std::string();
  std::string path = value;
  // The setting may be written with forward slashes, while the paths in these tests are joined
  // with backslashes.
  std::replace(path.begin(), path.end(), '/', '\\');
  return platform::QueryPath(path).folder ? path : std::string();
}

TEST(MovePath, FileMovesToAnotherVolumeFolderDoesNot) {
  std::string volume = OtherVolume();
  if (volume.empty()) GTEST_SKIP() << "no second volume here";
  ScratchFolder scratch;
  // This folder lies outside the scratch folder, so the test has to remove it itself; the unique
  // name keeps runs from meeting each other's files.
  std::string away = volume + "\\" + tarvo_test::UniqueName("tarvo-move");
  ASSERT_TRUE(platform::MakeFolder(away));
  std::string content(70000, 'z');
  WriteFile(scratch.Join("big.bin"), content);
  WriteFile(away + "\\taken.bin", "taken");
  WriteFile(scratch.Join("folder\\f.txt"), "f");

  // The results are first gathered in variables and judged after the clean-up. The order counts:
  // `big.bin` must have arrived before it can be tried against `taken.bin` on its own volume, and
  // it must still be there after that refusal, which the contents read into `arrived` show.
  bool moved = platform::MovePath(scratch.Join("big.bin"), away + "\\big.bin");
  bool replaced = platform::MovePath(away + "\\big.bin", away + "\\taken.bin");
  WriteFile(scratch.Join("again.bin"), "again");
  bool replacedAcross = platform::MovePath(scratch.Join("again.bin"), away + "\\taken.bin");
  bool folderMoved = platform::MovePath(scratch.Join("folder"), away + "\\folder");
  std::optional<std::string> arrived = ReadFile(away + "\\big.bin");
  std::optional<std::string> taken = ReadFile(away + "\\taken.bin");
  bool sourceLeft = Exists(scratch.Join("big.bin"));
  bool folderLeft = Exists(scratch.Join("folder\\f.txt"));
  // Clean up the other volume before any assertion can end the test.
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(away, entries);
  for (const auto& e : entries) {
    if (!e.folder) platform::RemoveFile(away + "\\" + e.name);
  }
  // There is a folder to remove here only if the refused move had made one and left it behind.
  platform::RemoveEmptyFolder(away + "\\folder");
  platform::RemoveEmptyFolder(away);

  EXPECT_TRUE(moved);
  EXPECT_FALSE(sourceLeft);
  EXPECT_EQ(arrived.value_or("?"), content);
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(replacedAcross);
  EXPECT_EQ(taken.value_or("?"), "taken");
  EXPECT_TRUE(Exists(scratch.Join("again.bin")));
  EXPECT_FALSE(folderMoved);
  EXPECT_TRUE(folderLeft);
}

// The listing covers one level: `sub` appears as a folder, while `deep.txt` inside it does not,
// nor do the "." and ".." entries of the system.
TEST(ListFolder, EntriesWithKindAndReadOnly) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("list\\plain.txt"), "p");
  WriteFile(scratch.Join("list\\locked.txt"), "l");
  WriteFile(scratch.Join("list\\sub\\deep.txt"), "d");
  ASSERT_TRUE(platform::SetReadOnly(scratch.Join("list\\locked.txt"), true));

  // A trailing backslash on the folder's path must make no difference.
  for (const std::string& folder : {scratch.Join("list"), scratch.Join("list\\")}) {
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(folder, entries)) << folder;
    EXPECT_EQ(SortedNames(entries), (std::vector<std::string>{"locked.txt", "plain.txt", "sub"}));
    for (const auto& e : entries) {
      EXPECT_EQ(e.folder, e.name == "sub") << e.name;
      EXPECT_EQ(e.readOnly, e.name == "locked.txt") << e.name;
    }
  }

  // The vector starts with an entry of its own to show that a listing replaces what was there and
  // does not add to it.
  std::vector<platform::FolderEntry> entries{{"stale", false, false}};
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("empty")));
  EXPECT_TRUE(platform::ListFolder(scratch.Join("empty"), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(platform::ListFolder(scratch.Join("missing"), entries));
  EXPECT_FALSE(platform::ListFolder(scratch.Join("list\\plain.txt"), entries));
}

TEST(KoreanNames, Cp949NamesRoundTrip) {
  ScratchFolder scratch;
  const std::string folderName = "업데이트 폴더";
  const std::string fileName = "한글 파일.txt";
  // In CP949 the first syllable is the two bytes C7 D1; in UTF-8 it would be the three bytes ED 95
  // 9C. The test stops here if the source was compiled to another encoding, since the checks below
  // would then prove nothing about CP949 names.
  ASSERT_EQ(fileName.substr(0, 2), "\xc7\xd1") << "the literal must be CP949";
  std::string folder = scratch.Join(folderName);
  ASSERT_TRUE(platform::MakeFolder(folder));
  {
    File file = File::CreateWrite(folder + "\\" + fileName, File::Share::None);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteText(file, "내용"));
  }
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(scratch.Path(), entries));
  // Compared byte for byte, so the name has to come back from the system in the encoding it was
  // given in.
  EXPECT_EQ(SortedNames(entries), std::vector<std::string>{folderName});
  ASSERT_TRUE(platform::ListFolder(folder, entries));
  EXPECT_EQ(SortedNames(entries), std::vector<std::string>{fileName});

  std::string renamed = folder + "\\받은 파일.txt";
  ASSERT_TRUE(platform::MovePath(folder + "\\" + fileName, renamed));
  File in = File::OpenRead(renamed, File::Share::ReadersOnly);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(ReadAll(in), "내용");
  EXPECT_TRUE(platform::QueryPath(renamed).exists);
  EXPECT_FALSE(platform::QueryPath(folder + "\\" + fileName).exists);
}

TEST(ProgramPaths, ExecutableAndSystemFolders) {
  std::string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.find('/'), std::string::npos) << exe;
  // The part after the last backslash. It must be the test program's own name, so renaming the
  // program means changing the names expected here.
  std::string base = exe.substr(exe.find_last_of('\\') + 1);
  EXPECT_TRUE(base == "fs_test" || base == "fs_test.exe") << exe;
  platform::PathInfo info = platform::QueryPath(exe);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.folder);

  // The build points the POSIX settings at real folders, so both builds check
  // the same: two existing folders, the system folder inside the Windows one.
  std::string windows = platform::WindowsFolder();
  std::string system = platform::SystemFolder();
  EXPECT_TRUE(platform::QueryPath(windows).folder) << windows;
  EXPECT_TRUE(platform::QueryPath(system).folder) << system;
  EXPECT_NE(windows.back(), '\\');
  EXPECT_EQ(system.find('/'), std::string::npos) << system;
  ASSERT_GT(system.size(), windows.size());
  // With no backslash at its end, the Windows folder's length is also the offset of the separator
  // in the system folder: `C:\Windows` has 10 characters, and in `C:\Windows\system32` the
  // character at offset 10 is the backslash.
  EXPECT_EQ(system.substr(windows.size(), 1), "\\");
}

// One kind of file call together with an action that depends on it. An action may prepare its
// files with calls of other kinds, which go on working while its own kind is made to fail.
struct FaultCase {
  FileCall kind;
  const char* name;
  // Runs the call once in a fresh scratch folder; true when it succeeded.
  std::function<bool(const ScratchFolder&)> call;
};

TEST(FaultInjection, EachKindFailsItsCallsAndResetRestoresThem) {
  const FaultCase cases[] = {
      {FileCall::Open, "Open",
       [](const ScratchFolder& s) { return File::CreateWrite(s.Join("o"), File::Share::None).IsOpen(); }},
      {FileCall::Read, "Read",
       [](const ScratchFolder& s) {
         WriteFile(s.Join("r"), "abc");
         File f = File::OpenRead(s.Join("r"), File::Share::None);
         // One byte more than the file holds, so a count of 3 is the file's real length and not
         // the size of the buffer.
         char b[4];
         return f.Read(b, sizeof b) == 3;
       }},
      {FileCall::Write, "Write",
       [](const ScratchFolder& s) {
         File f = File::CreateWrite(s.Join("w"), File::Share::None);
         return f.Write("abc", 3) && f.Size() == 3;
       }},
      {FileCall::CreateFolder, "CreateFolder", [](const ScratchFolder& s) { return platform::MakeFolder(s.Join("d")); }},
      {FileCall::RemoveFolder, "RemoveFolder",
       [](const ScratchFolder& s) {
         // Making the folder counts as `CreateFolder`, so this preparation still succeeds while
         // `RemoveFolder` is armed, and the failure falls on the removal.
         platform::MakeFolder(s.Join("e"));
         return platform::RemoveEmptyFolder(s.Join("e"));
       }},
      {FileCall::RemoveFile, "RemoveFile",
       [](const ScratchFolder& s) {
         WriteFile(s.Join("x"), "x");
         return platform::RemoveFile(s.Join("x")) == platform::RemoveResult::Removed;
       }},
      {FileCall::Copy, "Copy",
       [](const ScratchFolder& s) {
         WriteFile(s.Join("c"), "c");
         return platform::CopyFileOver(s.Join("c"), s.Join("c2"));
       }},
      {FileCall::Move, "Move",
       [](const ScratchFolder& s) {
         WriteFile(s.Join("m"), "m");
         return platform::MovePath(s.Join("m"), s.Join("m2"));
       }},
      {FileCall::List, "List",
       [](const ScratchFolder& s) {
         std::vector<platform::FolderEntry> entries;
         return platform::ListFolder(s.Path(), entries);
       }},
      {FileCall::SetAttributes, "SetAttributes",
       [](const ScratchFolder& s) {
         WriteFile(s.Join("a"), "a");
         return platform::SetReadOnly(s.Join("a"), true);
       }},
  };
  for (const FaultCase& c : cases) {
    // With 0 calls let through, the very next call of the kind fails. The scratch folder is made
    // while the fault is armed, so its own preparation must not use up the failure meant for the
    // action.
    platform::FailFileCallsAfter(c.kind, 0);
    {
      ScratchFolder s;
      EXPECT_FALSE(c.call(s)) << c.name;
    }
    // Exactly one failure: the action must reach the armed kind, and must not try again after it
    // failed.
    EXPECT_EQ(platform::FailedFileCalls(c.kind), 1u) << c.name;
    platform::ResetFileFaults();
    // A new folder for the second run, since the actions use fixed names and the first run may
    // have left files under them.
    ScratchFolder s;
    EXPECT_TRUE(c.call(s)) << c.name;
    // The reset clears the count as well as the fault, so the 1 from the first run must be gone.
    EXPECT_EQ(platform::FailedFileCalls(c.kind), 0u) << c.name;
  }
}

// Two writes pass and the third fails. A persistent fault also stops the fourth, which leaves "12"
// and a size of 2; a single one lets it through, which leaves "124" and a size of 3.
TEST(FaultInjection, NthWriteFailsOnceOrForGood) {
  ScratchFolder scratch;
  for (bool persistent : {true, false}) {
    File file = File::CreateWrite(scratch.Join("disk-full"), File::Share::None);
    ASSERT_TRUE(file.IsOpen());
    // Armed after the open, and it counts writes alone: the folder made between the first two does
    // not use up one of them.
    platform::FailFileCallsAfter(FileCall::Write, 2, persistent);
    EXPECT_TRUE(file.Write("1", 1));
    // Each pass takes a name of its own, because a folder that exists is not made again.
    EXPECT_TRUE(platform::MakeFolder(scratch.Join(persistent ? "k1" : "k2"))) << "other kinds go on";
    EXPECT_TRUE(file.Write("2", 1));
    EXPECT_FALSE(file.Write("3", 1));
    EXPECT_EQ(file.Write("4", 1), !persistent);
    EXPECT_EQ(file.Size(), persistent ? 2 : 3) << "a failed write moves no bytes";
    // Without the reset, the persistent fault of the first pass would still be in force when later
    // code writes.
    platform::ResetFileFaults();
  }
}

// RenameWithinVolume: the one-call rename the install puts a file in place
// with. It renames files and folders, never replaces, and never copies: a
// target on another volume fails and leaves the source where it was.
TEST(RenameWithinVolume, RenamesFilesAndFoldersButNeverReplaces) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("a.txt"), "a");
  WriteFile(scratch.Join("b.txt"), "b");
  WriteFile(scratch.Join("dir\\inner.txt"), "inner");
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("other")));
  // The target of the refused rename is read-only as well, and the same file is later renamed
  // itself.
  ASSERT_TRUE(platform::SetReadOnly(scratch.Join("b.txt"), true));

  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("a.txt"), scratch.Join("b.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("a.txt")).value_or("?"), "a");
  EXPECT_EQ(ReadFile(scratch.Join("b.txt")).value_or("?"), "b");
  // `other` is empty, which is the case in which a plain POSIX rename would replace it.
  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("dir"), scratch.Join("other")));
  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("missing"), scratch.Join("c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("c.txt")));

  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("a.txt"), scratch.Join("other\\c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("a.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("other\\c.txt")).value_or("?"), "a");
  // A read-only file is renamed as it is, and stays read-only.
  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("b.txt"), scratch.Join("other\\b.txt")));
  EXPECT_TRUE(platform::QueryPath(scratch.Join("other\\b.txt")).readOnly);
  EXPECT_TRUE(platform::SetReadOnly(scratch.Join("other\\b.txt"), false));
  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("dir"), scratch.Join("moved")));
  EXPECT_FALSE(Exists(scratch.Join("dir")));
  EXPECT_EQ(ReadFile(scratch.Join("moved\\inner.txt")).value_or("?"), "inner");
}

TEST(RenameWithinVolume, ATargetOnAnotherVolumeFailsAndNothingIsCopied) {
  const std::string volume = OtherVolume();
  // Here a missing second volume is a failure and not a skip, so the rule that nothing is copied
  // cannot go unchecked unnoticed.
  ASSERT_FALSE(volume.empty()) << "the build names a second volume (TARVO_OTHER_VOLUME)";
  ScratchFolder scratch;
  const std::string away = volume + "\\" + tarvo_test::UniqueName("tarvo-rename");
  ASSERT_TRUE(platform::MakeFolder(away));
  WriteFile(scratch.Join("big.bin"), std::string(70000, 'z'));

  const bool renamed = platform::RenameWithinVolume(scratch.Join("big.bin"), away + "\\big.bin");
  // Looked up before the clean-up, which would remove a copy and with it the evidence.
  const bool copied = Exists(away + "\\big.bin");
  platform::RemoveFile(away + "\\big.bin");
  platform::RemoveEmptyFolder(away);

  EXPECT_FALSE(renamed);
  EXPECT_FALSE(copied);
  // The same size of file does cross volumes with `MovePath`; here the source must stay whole
  // under its old name.
  EXPECT_EQ(ReadFile(scratch.Join("big.bin")).value_or("?"), std::string(70000, 'z'));
}

}  // namespace
