/*
 * Turns input bytes into one complete archive in memory, with a list of its entries that notes
 * which CRCs and header references are false. BuildHostileZip draws each entry's choices,
 * compresses the data through RawDeflate when asked, and appends local header and data to the
 * archive. Central records gather in a second string, because the directory can only follow the
 * last entry; the end record then closes the archive. The Put helpers write the numeric fields of
 * all these records.
 */
#pragma once
// Hostile ZIP archives built from structure, for the zip_reader fuzz target:
// names that climb, lead bytes before '\', drives, devices and long names;
// stored and deflated data; data descriptors; ZIP64 extras; sizes and CRCs
// that lie; central records sharing one local header; and bombs (much
// output from few bytes).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A false size sets neither flag, so two false flags don't prove an entry honest. For a shared
// entry, crcLies still speaks of the data made for it, not of the data behind the header it names.
struct HostileEntry {
  std::string name;
  bool crcLies = false;  // the recorded CRC-32 is not the data's
  bool shared = false;   // its central record names another entry's local header
};

struct HostileZip {
  std::string bytes;
  std::vector<HostileEntry> entries;  // in the central directory's order
};

// ZIP stores numbers low byte first: 0x4b50 becomes 50 4B. Higher bits are dropped.
inline void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
inline void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
  // that ZIP method 8 holds.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so that the single Z_FINISH call below can end the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds an archive from the input's bytes (each call of next gives one).
template <typename Next>
HostileZip BuildHostileZip(Next next) {
  static const char* const kNames[] = {
      "a.txt", "sub\\b.txt", "..\\up.txt", "sub\\..\\..\\up.txt", "\x81\\..\\up.txt", "\xb0\\x.txt",
      "C:\\drive.txt", "\\\\server\\share.txt", "CON", "sub\\NUL.txt", "dir\\", ". \\x.txt", "a.txt",
      "sub/c.txt", "..", "\xb0\xa1\\\xb3\xaa.txt"};
  HostileZip zip;
  std::string central;
  std::vector<std::uint32_t> offsets;
  const unsigned count = 1 + next() % 6;
  for (unsigned i = 0; i < count; ++i) {
    HostileEntry entry;
    // Separate declarators run left to right, so the input bytes keep a fixed meaning.
    const unsigned pick = next(), how = next(), lie = next();
    entry.name = kNames[pick % (sizeof kNames / sizeof kNames[0])];
    if (pick >= 240) entry.name = "long\\" + std::string(200 + next(), 'n') + ".txt";
    std::string data = (how & 0x80) ? std::string(std::size_t{1} << 20, '\0') : std::string(next() % 200, 'x');
    if (!data.empty() && !(how & 0x80)) data[0] = static_cast<char>(next());
    const bool deflated = (how & 1) != 0, descriptor = (how & 2) != 0, zip64 = (how & 4) != 0;
    const bool utf8 = (how & 8) != 0;
    const std::string stored = deflated ? RawDeflate(data) : data;
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    if (lie & 1) {
      // The mask runs from 1 to 128 and is never zero, so the CRC really changes and crcLies
      // holds.
      crc ^= 1u + (lie >> 1);
      entry.crcLies = true;
    }
    std::uint64_t usize = data.size(), csize = stored.size();
    // With 100 bytes of data, lie 6 records 50 and lie 10 records 102.
    if (lie & 2) usize = (lie & 4) ? usize / 2 : usize + 1 + (lie >> 3);
    // Only stored data gets a false compressed size, and only upwards: lie 0x38 adds 3, while lie
    // 8 adds nothing.
    if (lie & 8 && !deflated) csize = csize + (lie >> 4);
    const unsigned flags = (descriptor ? 8u : 0u) | (utf8 ? 0x800u : 0u);
    std::string extra;
    if (zip64) {
      Put16(extra, 1);
      Put16(extra, 16);
      // ZIP64 order: uncompressed size first. The 32-bit fields then hold all ones, which sends a
      // reader here.
      Put64(extra, usize);
      Put64(extra, csize);
    }
    const std::uint32_t size32u = zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(usize);
    const std::uint32_t size32c = zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(csize);
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.bytes.size());
    std::string& out = zip.bytes;
    Put32(out, 0x04034b50);
    Put16(out, zip64 ? 45 : 20);
    Put16(out, flags);
    Put16(out, deflated ? 8 : 0);
    Put32(out, 0x21000000);  // 1996-08-01
    // With flag bit 3 set, the CRC and sizes come after the data instead.
    Put32(out, descriptor ? 0 : crc);
    Put32(out, descriptor ? 0 : size32c);
    Put32(out, descriptor ? 0 : size32u);
    Put16(out, static_cast<unsigned>(entry.name.size()));
    Put16(out, static_cast<unsigned>(extra.size()));
    out += entry.name + extra + stored;
    if (descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, static_cast<std::uint32_t>(csize));
      Put32(out, static_cast<std::uint32_t>(usize));
    }
    offsets.push_back(offset);
    std::uint32_t named = offset;
    if ((how & 0x10) && offsets.size() > 1) {
      // This entry's own offset is already the last, so the one before it is the previous entry's:
      // with offsets 0, 40 and 95, the third record names 40. The first entry has none to borrow.
      named = offsets[offsets.size() - 2];
      entry.shared = true;
    }
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, zip64 ? 45 : 20);
    Put16(central, flags);
    Put16(central, deflated ? 8 : 0);
    Put32(central, 0x21000000);
    Put32(central, crc);
    Put32(central, size32c);
    Put32(central, size32u);
    Put16(central, static_cast<unsigned>(entry.name.size()));
    Put16(central, static_cast<unsigned>(extra.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    // The directory attribute; back() needs a name that is not empty, which each choice above
    // gives.
    Put32(central, entry.name.back() == '\\' ? 0x10 : 0);
    Put32(central, named);
    central += entry.name + extra;
    zip.entries.push_back(entry);
  }
  const std::uint32_t at = static_cast<std::uint32_t>(zip.bytes.size());
  zip.bytes += central;
  Put32(zip.bytes, 0x06054b50);
  // Two 16-bit disk numbers, both zero, in one write.
  Put32(zip.bytes, 0);
  Put16(zip.bytes, count);
  Put16(zip.bytes, count);
  Put32(zip.bytes, static_cast<std::uint32_t>(central.size()));
  Put32(zip.bytes, at);
  Put16(zip.bytes, 0);
  return zip;
}

}  // namespace fuzz
