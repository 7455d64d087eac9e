// The reader against archives that Info-ZIP zip, 7z and Python's zipfile made
// at build time (tests/zip/make_archives.py), and broken copies of them.
#include "update/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_folder.h"
#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "support/scratch.h"

namespace {

using tarvo_test::ScratchFolder;

// The test helpers of support/scratch.h go through std::filesystem, which the
// MinGW runtime cannot hand CP949 names; these go through the file layer.
std::optional<std::string> ReadFile(const std::string& path) {
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::int64_t got;
  while ((got = file.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  if (got < 0) return std::nullopt;
  return bytes;
}
bool Exists(const std::string& path) { return platform::QueryPath(path).exists; }
bool IsFolder(const std::string& path) { return platform::QueryPath(path).folder; }

std::string Archive(const std::string& name) { return std::string(TARVO_ZIP_ARCHIVES) + "\\" + name; }
// The file an entry was made from.
std::string Source(const std::string& entryName) { return Archive("src\\" + entryName); }

// The time make_archives.py gives every file: 2019-07-14 09:30:42, local.
void ExpectStampTime(const std::string& path) {
  // Both runtimes take '/' as a separator; a CP949 trail byte is never '\\'.
  std::string slashed = path;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  struct stat st {};
  ASSERT_EQ(stat(slashed.c_str(), &st), 0) << path;
  std::time_t seconds = st.st_mtime;
  std::tm local = *std::localtime(&seconds);
  EXPECT_EQ(local.tm_year + 1900, 2019) << path;
  EXPECT_EQ(local.tm_mon + 1, 7) << path;
  EXPECT_EQ(local.tm_mday, 14) << path;
  EXPECT_EQ(local.tm_hour, 9) << path;
  EXPECT_EQ(local.tm_min, 30) << path;
  EXPECT_EQ(local.tm_sec, 42) << path;
}

int FindEntry(const ZipArchive& archive, const std::string& name) {
  ZipEntryInfo info;
  for (int i = 0; i < archive.GetCount(); ++i) {
    if (archive.GetEntryInfo(i, info) && info.name == name) return i;
  }
  return -1;
}

TEST(ZipArchive, RefusesWhatHoldsNoValidCentralDirectory) {
  const char* names[] = {
      "missing.zip",          "empty_file.zip",         "not_a_zip.zip", "truncated.zip",
      "truncated_tail.zip",   "bad_offset.zip",         "bad_count.zip", "bad_central_size.zip",
      "bad_name_length.zip",  "split.zip",
  };
  for (const char* name : names) {
    ZipArchive archive;
    EXPECT_FALSE(archive.Open(Archive(name))) << name;
    EXPECT_FALSE(archive.IsOpen()) << name;
    EXPECT_EQ(archive.GetCount(), 0) << name;
    ScratchFolder target;
    EXPECT_EQ(archive.ExtractEntry(0, target.Path()), ZipExtractResult::CannotOpen) << name;
  }
}

// One compressed block under fifty names (a small file that would unpack to
// fifty times its size), or an entry hidden in another one's data: nothing of
// such an archive is unpacked.
TEST(ZipArchive, RefusesEntriesThatShareTheirBytes) {
  for (const char* name : {"overlap_same.zip", "overlap_inside.zip"}) {
    ZipArchive archive;
    EXPECT_FALSE(archive.Open(Archive(name))) << name;
    EXPECT_EQ(archive.GetCount(), 0) << name;
  }
}

TEST(ZipArchive, ClosedArchiveHasNothingToGive) {
  ZipArchive archive;
  ZipEntryInfo info;
  EXPECT_EQ(archive.GetCount(), 0);
  EXPECT_FALSE(archive.GetEntryInfo(0, info));
  ASSERT_TRUE(archive.Open(Archive("infozip.zip")));
  EXPECT_FALSE(archive.GetEntryInfo(-1, info));
  EXPECT_FALSE(archive.GetEntryInfo(archive.GetCount(), info));
  ScratchFolder target;
  EXPECT_EQ(archive.ExtractEntry(archive.GetCount(), target.Path()), ZipExtractResult::CannotOpen);
  archive.Close();
  EXPECT_EQ(archive.GetCount(), 0);
  EXPECT_EQ(archive.ExtractEntry(0, target.Path()), ZipExtractResult::CannotOpen);
}

TEST(ZipArchive, ArchiveWithoutEntriesOpens) {
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("py_empty.zip")));
  EXPECT_EQ(archive.GetCount(), 0);
}

struct GoodArchive {
  const char* file;
  int entries;
  bool descriptors;        // every file entry has a data descriptor
  const char* readOnlyName;  // an entry that carries the read-only attribute, or ""
};

// Every entry comes out with the source's bytes, time and read-only attribute.
TEST(ZipArchive, ExtractsEveryEntryAsMade) {
  const GoodArchive archives[] = {
      {"infozip.zip", 10, false, "locked.dll"},       // stored and deflated, folders, OEM name
      {"7z.zip", 10, false, "locked.dll"},            // 7z's own deflate, folders, OEM name
      {"py_stream.zip", 2, true, ""},                 // data descriptors, stored and deflated
      {"infozip_stream.zip", 2, true, ""},            // zip writing to a pipe
      {"py_zip64.zip", 2, false, ""},                 // Zip64 records
      {"py_utf8.zip", 2, false, "한글폴더\\파일.txt"},  // names flagged UTF-8
  };
  for (const auto& a : archives) {
    SCOPED_TRACE(a.file);
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(Archive(a.file)));
    ASSERT_EQ(archive.GetCount(), a.entries);
    ScratchFolder target;
    const std::string folder = target.Path() + "\\";
    for (int i = 0; i < archive.GetCount(); ++i) {
      ZipEntryInfo info;
      ASSERT_TRUE(archive.GetEntryInfo(i, info));
      SCOPED_TRACE(info.name);
      EXPECT_EQ(info.name.find('/'), std::string::npos);
      ASSERT_EQ(archive.ExtractEntry(i, folder), ZipExtractResult::Extracted);
      std::string written = archive.TargetPath(i, folder);
      if (info.folder) {
        EXPECT_TRUE(IsFolder(written));
        continue;
      }
      EXPECT_EQ(written, folder + info.name);
      EXPECT_EQ(info.flags & 0x08 ? true : false, a.descriptors);
      auto expected = ReadFile(Source(info.name));
      ASSERT_TRUE(expected.has_value());
      auto got = ReadFile(written);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->size(), expected->size());
      EXPECT_TRUE(*got == *expected);
      ExpectStampTime(written);
      bool readOnly = info.name == a.readOnlyName;
      EXPECT_EQ(info.readOnly, readOnly);
      EXPECT_EQ(platform::QueryPath(written).readOnly, readOnly);
    }
  }
}

// Tools that store folders also store an empty one, and the Hangul name
// arrives in the ANSI code page whether stored as OEM or as UTF-8.
TEST(ZipArchive, NamesArriveInTheAnsiCodePage) {
  const char* files[] = {"infozip.zip", "7z.zip", "py_utf8.zip"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(Archive(file)));
    int folderEntry = FindEntry(archive, "한글폴더\\");
    ASSERT_GE(folderEntry, 0);
    ZipEntryInfo info;
    ASSERT_TRUE(archive.GetEntryInfo(folderEntry, info));
    EXPECT_TRUE(info.folder);
    EXPECT_GE(FindEntry(archive, "한글폴더\\파일.txt"), 0);
  }
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("infozip.zip")));
  ScratchFolder target;
  int empty = FindEntry(archive, "sub\\nothing\\");
  ASSERT_GE(empty, 0);
  EXPECT_EQ(archive.ExtractEntry(empty, target.Path()), ZipExtractResult::Extracted);
  EXPECT_TRUE(IsFolder(target.Join("sub\\nothing")));
}

struct BufferCase {
  const char* file;
  const char* entry;
  std::uint32_t bufferSize;
};

TEST(ZipArchive, AnyBufferSizeGivesTheSameBytes) {
  const BufferCase cases[] = {
      {"7z.zip", "readme.txt", 1},              // deflated, one byte at a time
      {"py_stream.zip", "readme.txt", 1},       // stored
      {"infozip.zip", "sub\\deep\\data.bin", 4096},
      {"py_stream.zip", "sub\\deep\\data.bin", 1u << 20},
      {"infozip.zip", "sub\\noise.bin", 0},     // 0 means the default
      {"infozip.zip", "sub\\empty.dat", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.entry + " " + std::to_string(c.bufferSize));
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(Archive(c.file)));
    int index = FindEntry(archive, c.entry);
    ASSERT_GE(index, 0);
    ScratchFolder target;
    ASSERT_EQ(archive.ExtractEntry(index, target.Path(), c.bufferSize), ZipExtractResult::Extracted);
    EXPECT_TRUE(ReadFile(target.Join(c.entry)) == ReadFile(Source(c.entry)));
  }
}

struct FailureCase {
  const char* file;
  const char* entry;
  ZipExtractResult result;
};

// An entry that fails leaves no file of its own behind; the others still come out.
TEST(ZipArchive, ReportsWhyAnEntryDoesNotComeOut) {
  const FailureCase cases[] = {
      {"bad_crc.zip", "readme.txt", ZipExtractResult::CrcMismatch},
      {"bad_deflate.zip", "sub\\deep\\data.bin", ZipExtractResult::BadData},
      {"infozip_bzip2.zip", "sub\\deep\\data.bin", ZipExtractResult::UnsupportedMethod},
      {"7z_lzma.zip", "readme.txt", ZipExtractResult::UnsupportedMethod},
      {"infozip_password.zip", "readme.txt", ZipExtractResult::Encrypted},
      {"7z_aes.zip", "readme.txt", ZipExtractResult::Encrypted},
      {"bad_local.zip", "sub\\deep\\data.bin", ZipExtractResult::CannotOpen},
      {"bad_local_offset.zip", "sub\\deep\\data.bin", ZipExtractResult::CannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.entry);
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(Archive(c.file)));
    ScratchFolder target;
    int index = FindEntry(archive, c.entry);
    ASSERT_GE(index, 0);
    EXPECT_EQ(archive.ExtractEntry(index, target.Path()), c.result);
    EXPECT_FALSE(Exists(target.Join(c.entry)));
    for (int i = 0; i < archive.GetCount(); ++i) {
      if (i == index) continue;
      ZipEntryInfo info;
      ASSERT_TRUE(archive.GetEntryInfo(i, info));
      EXPECT_EQ(archive.ExtractEntry(i, target.Path()), ZipExtractResult::Extracted) << info.name;
    }
  }
}

struct NameCase {
  const char* stored;  // as the archive holds it, with '/' turned into '\'
  ZipExtractResult result;
  const char* written;  // below the target folder; "" when nothing is written
};

// An installed path may be as long as the system allows, and its copy in the
// update folder is longer: a target past MAX_PATH unpacks, with its folders.
TEST(ZipArchive, ATargetPastMaxPathUnpacks) {
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("py_names.zip")));
  ScratchFolder scratch;
  const std::string folder = scratch.Join(std::string(259 - scratch.Path().size(), 'u'));
  ASSERT_TRUE(platform::MakeFolder(folder));
  const int index = FindEntry(archive, "a\\.\\b\\\\c.txt");
  ASSERT_GE(index, 0);
  const std::string target = archive.TargetPath(index, folder);
  EXPECT_EQ(folder + "\\a\\b\\c.txt", target);
  EXPECT_GT(target.size(), 260u);
  EXPECT_EQ(ZipExtractResult::Extracted, archive.ExtractEntry(index, folder));
  platform::File file = platform::File::OpenRead(target, platform::File::Share::All);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(ReadFile(Source("readme.txt")).value_or("").size(), static_cast<std::size_t>(file.Size()));
}

TEST(ZipArchive, WritesNothingOutsideTheTargetFolder) {
  const std::string longName = "long\\" + std::string(300, 'n') + ".txt";
  const NameCase cases[] = {
      {"..\\escaped.txt", ZipExtractResult::CannotOpen, ""},
      {"sub\\..\\..\\escaped.txt", ZipExtractResult::CannotOpen, ""},
      {"sub\\.. \\x.txt", ZipExtractResult::CannotOpen, ""},
      {"\\rooted.txt", ZipExtractResult::Extracted, "rooted.txt"},
      {"C:\\drive.txt", ZipExtractResult::Extracted, "drive.txt"},
      {"\\\\server\\share.txt", ZipExtractResult::Extracted, "server\\share.txt"},
      {"a\\.\\b\\\\c.txt", ZipExtractResult::Extracted, "a\\b\\c.txt"},
      {longName.c_str(), ZipExtractResult::CannotOpen, ""},
      {"\\", ZipExtractResult::Extracted, ""},
  };
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("py_names.zip")));
  ScratchFolder scratch;
  // One level down, so that a name climbing out once would land in scratch.
  const std::string folder = scratch.Join("out") + "\\";
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("out")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    int index = FindEntry(archive, c.stored);
    ASSERT_GE(index, 0);
    EXPECT_EQ(archive.ExtractEntry(index, folder), c.result);
    std::string target = archive.TargetPath(index, folder);
    if (c.result == ZipExtractResult::CannotOpen) {
      EXPECT_EQ(target, "");
    } else if (*c.written) {
      EXPECT_EQ(target, folder + c.written);
      EXPECT_TRUE(ReadFile(target) == ReadFile(Source("readme.txt")));
    }
  }
  // The one name given twice ("..\\escaped.txt" is stored once with '/', once with '\\').
  int backslashed = 0;
  ZipEntryInfo info;
  for (int i = 0; i < archive.GetCount(); ++i) {
    ASSERT_TRUE(archive.GetEntryInfo(i, info));
    if (info.name == "..\\escaped.txt") {
      ++backslashed;
      EXPECT_EQ(archive.ExtractEntry(i, folder), ZipExtractResult::CannotOpen);
    }
  }
  EXPECT_EQ(backslashed, 2);
  EXPECT_FALSE(Exists(scratch.Join("escaped.txt")));
  EXPECT_FALSE(Exists(scratch.Join("x.txt")));
  std::error_code ec;
  int outside = 0;
  for (const auto& e : std::filesystem::directory_iterator(tarvo_test::ToNative(scratch.Path()), ec)) {
    if (e.path().filename() != "out") ++outside;
  }
  EXPECT_EQ(outside, 0);
}

TEST(ZipArchive, ReplacesAFileAndReportsOneInTheWay) {
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("infozip.zip")));
  int index = FindEntry(archive, "readme.txt");
  ASSERT_GE(index, 0);
  ScratchFolder target;
  tarvo_test::WriteFile(target.Join("readme.txt"), "old");
  EXPECT_EQ(archive.ExtractEntry(index, target.Path()), ZipExtractResult::Extracted);
  EXPECT_TRUE(ReadFile(target.Join("readme.txt")) == ReadFile(Source("readme.txt")));
  // A file where a folder of the path must go.
  int nested = FindEntry(archive, "sub\\deep\\data.bin");
  tarvo_test::WriteFile(target.Join("sub"), "in the way");
  EXPECT_EQ(archive.ExtractEntry(nested, target.Path()), ZipExtractResult::WriteFailed);
}

// Every byte of the first local header and of the records at the end of small
// archives changed in turn (cut archives are the truncated ones above):
// whatever the reader makes of it, it stays inside the file (the sanitizers
// of the native build watch) and inside the target folder.
TEST(ZipArchive, BrokenBytesNeverLeadOutside) {
  const char* files[] = {"py_utf8.zip", "py_zip64.zip"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    auto good = ReadFile(Archive(file));
    ASSERT_TRUE(good.has_value());
    ScratchFolder scratch;
    const std::string copy = scratch.Join("copy.zip");
    const std::string folder = scratch.Join("out");
    ASSERT_TRUE(platform::MakeFolder(folder));
    int opened = 0;
    const std::size_t tail = good->size() > 300 ? good->size() - 300 : 0;
    for (std::size_t at = 0; at < good->size(); ++at) {
      if (at >= 64 && at < tail) continue;
      std::string broken = *good;
      broken[at] = static_cast<char>(broken[at] ^ 0xFF);
      tarvo_test::WriteFile(copy, broken);
      ZipArchive archive;
      if (!archive.Open(copy)) continue;
      ++opened;
      for (int i = 0; i < archive.GetCount(); ++i) archive.ExtractEntry(i, folder);
    }
    // Most single changes hit data or fields the reader does not need.
    EXPECT_GT(opened, 0);
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(scratch.Path(), entries));
    for (const auto& e : entries) EXPECT_TRUE(e.name == "copy.zip" || e.name == "out") << e.name;
  }
}

struct FaultCase {
  platform::FileCall kind;
  unsigned succeeding;
  ZipExtractResult result;
};

// The system's own failures (a full disk, a read error) through the file
// layer's seam, which a real disk cannot be made to show on demand.
TEST(ZipArchive, FileFailuresEndTheEntryAndLeaveNoPartialFile) {
  const FaultCase cases[] = {
      {platform::FileCall::Write, 0, ZipExtractResult::WriteFailed},
      {platform::FileCall::Write, 3, ZipExtractResult::WriteFailed},  // full after a few blocks
      {platform::FileCall::Read, 1, ZipExtractResult::ReadFailed},    // the header read, then the data fails
      {platform::FileCall::Read, 0, ZipExtractResult::CannotOpen},    // not even the local header
      {platform::FileCall::Open, 0, ZipExtractResult::WriteFailed},
      {platform::FileCall::CreateFolder, 0, ZipExtractResult::WriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SCOPED_TRACE(c.succeeding);
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(Archive("infozip.zip")));
    int index = FindEntry(archive, "sub\\deep\\data.bin");
    ASSERT_GE(index, 0);
    ScratchFolder target;
    platform::FailFileCallsAfter(c.kind, c.succeeding);
    ZipExtractResult result = archive.ExtractEntry(index, target.Path());
    unsigned failed = platform::FailedFileCalls(c.kind);
    platform::ResetFileFaults();
    EXPECT_EQ(result, c.result);
    EXPECT_GT(failed, 0u);
    EXPECT_FALSE(Exists(target.Join("sub\\deep\\data.bin")));
    // Once the disk has room again the same archive object extracts the entry.
    EXPECT_EQ(archive.ExtractEntry(index, target.Path()), ZipExtractResult::Extracted);
  }
}

}  // namespace
