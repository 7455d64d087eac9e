/*
 * Writes a ZIP archive front to back, going back only to complete each local header. Open creates
 * the file and fixes the one timestamp, AddFile streams a source through DeflateData and remembers
 * an Entry, and Finish turns those entries into the central directory. The calls must come in that
 * order, and after a failed AddFile the archive has to be abandoned, as it may hold half an entry.
 * Until Finish closes the file, the destructor deletes it.
 */
#include "update/sign/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "update/sign/durable_file.h"

namespace {

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;  // without Zip64 records
constexpr std::size_t kBuffer = 1 << 16;

// ZIP numbers are stored low byte first: 0x1234 becomes the bytes 34 12.
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// Bits above the 32nd are dropped silently, so sizes and offsets are checked against kLimit before
// they are written here.
void Put32(std::string& out, std::uint64_t v) {
  Put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint32_t>((v >> 16) & 0xFFFF));
}

bool NeedsUtf8Flag(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Bit 11 marks the name as UTF-8; a plain ASCII name reads the same without it.
std::uint16_t Flags(const std::string& name) { return NeedsUtf8Flag(name) ? 0x0800 : 0; }

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// Offsets past 2 GiB, in the 32-bit build too.
std::int64_t Tell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ::ftello(file);
#endif
}
bool Seek(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

File OpenSource(const std::filesystem::path& path) {
#ifdef _WIN32
  // The path's native form is wide on Windows, so names outside the current code page open too.
  return File(_wfopen(path.c_str(), L"rb"), std::fclose);
#else
  return File(std::fopen(path.c_str(), "rb"), std::fclose);
#endif
}

// The MS-DOS date and time of a moment, in UTC: the same on every packer's
// machine, whatever its time zone. Before 1980, the first MS-DOS day.
void DosTime(std::uint64_t seconds, std::uint16_t& time, std::uint16_t& date) {
  // 1980-01-01 00:00:00 UTC, the earliest moment the format can hold.
  constexpr std::uint64_t k1980 = 315532800;
  if (seconds < k1980) seconds = k1980;
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const std::uint64_t rest = seconds % 86400;
  // Days to a civil date (proleptic Gregorian), as in H. Hinnant's days_from_civil inverse.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which belong to the next
  // calendar year. For 1980-01-01, days is 3652, doy 306 and mp 10, giving day 1, month 1 and year
  // 1980.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The year has seven bits, so dates after 2107 keep that year.
  const std::int64_t dosYear = std::min<std::int64_t>(year - 1980, 127);
  // Seconds are stored halved, so an odd one is lost: 13:45:31 becomes 13, 45 and 15, packed as
  // 0x6DAF.
  time = static_cast<std::uint16_t>(rest / 3600 << 11 | (rest / 60 % 60) << 5 | rest % 60 / 2);
  date = static_cast<std::uint16_t>(dosYear << 9 | month << 5 | day);
}

// A local file header with the sizes and the CRC left zero, for AddFile to
// fill in once the data is written.
std::string LocalHeader(const std::string& name, std::uint16_t time, std::uint16_t date) {
  std::string header;
  Put32(header, 0x04034b50);
  // Version 2.0 of the format, the lowest that knows deflate (method 8 below).
  Put16(header, 20);
  Put16(header, Flags(name));
  Put16(header, 8);
  Put16(header, time);
  Put16(header, date);
  // The CRC and the two sizes start here, 14 bytes into the header; AddFile seeks to that offset,
  // so the fields before it must keep their widths.
  Put32(header, 0);
  Put32(header, 0);
  Put32(header, 0);
  Put16(header, static_cast<std::uint32_t>(name.size()));
  Put16(header, 0);
  header += name;
  return header;
}

}  // namespace

ZipWriter::~ZipWriter() {
  // m_file is still set only when Finish did not get to close the archive, so what is deleted here
  // is incomplete.
  if (m_file) {
    std::fclose(m_file);
    std::remove(m_path.c_str());
  }
}

bool ZipWriter::Write(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

bool ZipWriter::Open(const std::string& path, std::uint64_t modifiedAt, std::string& error) {
  DosTime(modifiedAt, m_time, m_date);
  m_file = std::fopen(path.c_str(), "wb");
  m_path = path;
  if (!m_file) error = "cannot create " + path;
  return m_file != nullptr;
}

bool ZipWriter::AddFile(const std::string& name, const std::filesystem::path& source, std::string& error) {
  // Set ahead for the plain false returns below. The text stays there on success too, so callers
  // must go by the result and not by error.
  error = "cannot write " + m_path;
  if (!m_file) return false;
  const std::string sourcePath = source.string();
  File file = OpenSource(source);
  std::error_code failure;
  const std::filesystem::perms mode = std::filesystem::status(source, failure).permissions();
  if (!file || failure) {
    error = "cannot read " + sourcePath;
    return false;
  }
  Entry entry;
  entry.name = name;
  entry.offset = static_cast<std::uint64_t>(Tell(m_file));
  using std::filesystem::perms;
  // Read-only means that nobody, neither owner, group nor others, may write the file.
  entry.readOnly = (mode & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
  entry.time = m_time;
  entry.date = m_date;
  if (entry.offset > kLimit || name.size() > 0xFFFF) {
    error = "the archive would need Zip64 records (more than 4 GiB), which this tool does not write";
    return false;
  }
  if (!Write(LocalHeader(name, entry.time, entry.date)) || !DeflateData(file.get(), sourcePath, entry, error)) {
    return false;
  }
  // The true sizes are known only after streaming, so this test comes after the data is already in
  // the archive.
  if (entry.size > kLimit || entry.compressed > kLimit) {
    error = sourcePath + " is 4 GiB or more, which needs Zip64 records that this tool does not write";
    return false;
  }
  // The sizes and the CRC go into the local header once the data has streamed through.
  std::string sizes;
  Put32(sizes, entry.crc);
  Put32(sizes, entry.compressed);
  Put32(sizes, entry.size);
  const std::int64_t end = Tell(m_file);
  // The second seek returns to the end; without it the next header would overwrite this entry's
  // data.
  if (!Seek(m_file, static_cast<std::int64_t>(entry.offset + 14)) || !Write(sizes) || !Seek(m_file, end))
    return false;
  // The entry is recorded last, so the central directory lists none that failed.
  m_entries.push_back(entry);
  return true;
}

bool ZipWriter::DeflateData(std::FILE* source, const std::string& sourcePath, Entry& entry, std::string& error) {
  z_stream z {};
  // Negative window bits give a raw deflate stream without the zlib header and checksum, which is
  // what a ZIP entry holds.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // Frees the zlib state on every way out of the function.
  std::unique_ptr<z_stream, decltype(&deflateEnd)> hold(&z, deflateEnd);
  std::vector<unsigned char> in(kBuffer), out(kBuffer);
  uLong crc = crc32(0, Z_NULL, 0);
  int flush = Z_NO_FLUSH;
  do {
    std::size_t got = std::fread(in.data(), 1, in.size(), source);
    if (std::ferror(source)) {
      error = "cannot read " + sourcePath;
      return false;
    }
    // The end shows only once a read comes up short. A file of exactly 131072 bytes takes three
    // reads, the last of 0 bytes with Z_FINISH; an empty file takes one and still gets a complete
    // stream.
    flush = std::feof(source) ? Z_FINISH : Z_NO_FLUSH;
    crc = crc32(crc, in.data(), static_cast<uInt>(got));
    entry.size += got;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      // Z_BUF_ERROR is no failure: it comes when the previous call filled the output exactly and
      // nothing is left to do.
      if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
      std::size_t have = out.size() - z.avail_out;
      if (std::fwrite(out.data(), 1, have, m_file) != have) return false;
      // A full output buffer may mean that more is waiting, so deflate runs again until it leaves
      // room.
      entry.compressed += have;
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  entry.crc = static_cast<std::uint32_t>(crc);
  return true;
}

bool ZipWriter::Finish(std::string& error) {
  error = "cannot write " + m_path;
  if (!m_file) return false;
  const std::uint64_t start = static_cast<std::uint64_t>(Tell(m_file));
  std::string directory;
  for (const Entry& e : m_entries) {
    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // made by MS-DOS: the external attributes are its attributes
    Put16(directory, 20);
    Put16(directory, Flags(e.name));
    Put16(directory, 8);
    Put16(directory, e.time);
    Put16(directory, e.date);
    Put32(directory, e.crc);
    Put32(directory, e.compressed);
    Put32(directory, e.size);
    Put16(directory, static_cast<std::uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    // The MS-DOS archive bit, plus the read-only bit (0x01) for a source that nobody may write.
    Put32(directory, e.readOnly ? 0x21 : 0x20);
    Put32(directory, e.offset);
    directory += e.name;
  }
  // On this return the file stays open, and the destructor closes and deletes it.
  if (start > kLimit || start + directory.size() > kLimit || m_entries.size() > 0xFFFF) {
    error = "the archive would need Zip64 records (more than 4 GiB or 65535 files), which this tool does not write";
    return false;
  }
  // Taken before the end record joins the same string, or the directory's length would include
  // that record.
  const std::uint64_t headers = directory.size();
  Put32(directory, 0x06054b50);
  Put16(directory, 0);
  Put16(directory, 0);
  // The count appears twice, for this volume and for the whole archive, which are the same with
  // one volume.
  Put16(directory, static_cast<std::uint32_t>(m_entries.size()));
  Put16(directory, static_cast<std::uint32_t>(m_entries.size()));
  Put32(directory, headers);
  Put32(directory, start);
  Put16(directory, 0);
  bool ok = Write(directory);
  // FlushAndClose stands first so that it runs even after a failed Write. With m_file then null,
  // the destructor neither closes the file again nor deletes the finished archive.
  ok = FlushAndClose(m_file) && ok;
  m_file = nullptr;
  if (!ok) std::remove(m_path.c_str());
  return ok;
}
