/*
 * Builds one ZIP per covered release, holding for each file that release must receive either a
 * delta against the release's own copy or the new file whole. WriteReleasePatches opens the
 * archive under a temporary name, AddFiles fills it and collects the row text, and the hash and
 * key lines follow once Finish has closed it. An archive without a single patch is dropped, and a
 * failure on one release also removes the archives of the earlier ones. The copiedFiles lists must
 * be filled beforehand, since no folders are compared here.
 */
#include "update/sign/release_patches.h"

#include <filesystem>
#include <fstream>

#include "platform/crypto.h"
#include "update/document/patch_release.h"
#include "update/sign/durable_file.h"
#include "update/sign/zip_writer.h"
#include "update/sign/delta_maker.h"

namespace fs = std::filesystem;

namespace {

// Empty when the file cannot be opened or a read error cuts it short, so callers must test for
// that before using the digest.
std::string Sha256Of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::string();
  platform::Sha256 hash;
  std::vector<char> buffer(1 << 20);
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read normally comes up short and ends the loop; gcount tells how many bytes of the
    // buffer belong to it.
    hash.Add(buffer.data(), static_cast<std::size_t>(file.gcount()));
  }
  return file.bad() ? std::string() : hash.FinishHex();
}

// The entry path of a patch, with '/' as the archive has it.
std::string EntryName(const std::string& number, const std::string& file) {
  std::string entry = PatchEntry(number, "");
  for (char& c : entry) {
    if (c == '\\') c = '/';
  }
  return entry + file;
}

// References only: the rows and counts that AddFiles adds land directly in the caller's
// ReleasePatches.
struct OneRelease {
  const CoveredRelease& release;
  const std::string& newFolder;
  const RowPathFunction& rowPath;
  ReleasePatches& out;
};

// Whether a patch worth shipping that makes made from base is now at scratch.
bool MadePatch(const fs::path& base, const fs::path& made, const std::string& scratch, std::uint64_t& size) {
  std::error_code failure;
  // A file that is new since the release has no base there, so it travels whole.
  if (!fs::is_regular_file(base, failure)) return false;
  const DeltaOutcome delta = MakeDelta(base.u8string(), made.u8string(), fs::path(scratch).u8string());
  size = delta.fileSize;
  return delta.made && delta.worthIt;
}

// Adds each file that differs from the release, as a patch or whole.
bool AddFiles(const OneRelease& one, ZipWriter& zip, const std::string& scratch, std::string& error) {
  for (const std::string& file : one.release.changes.copiedFiles) {
    const fs::path base = fs::path(one.release.folder) / fs::u8path(file);
    const fs::path made = fs::path(one.newFolder) / fs::u8path(file);
    std::uint64_t size = 0;
    const bool patched = MadePatch(base, made, scratch, size);
    if (patched) {
      std::string row;
      const std::string from = Sha256Of(base), to = Sha256Of(made);
      if (from.empty() || to.empty()) {
        error = "cannot hash " + base.string() + " or " + made.string();
        return false;
      }
      if (!one.rowPath(file, row, error) || !zip.AddFile(EntryName(one.out.number, file), scratch, error))
        return false;
      // The two hashes name the file before and after patching; the size is that of the patch, not
      // of the file it makes.
      one.out.rows += "PATCH=" + one.out.number + ",<TARGETDIR>," + row + "," + from + "," + to + "," +
                      std::to_string(size) + "\r\n";
    } else if (!zip.AddFile(file, made, error)) {
      return false;
    }
    std::error_code failure;
    // The same scratch path serves the next file. A failure is ignored because there may be no
    // patch to remove.
    fs::remove(scratch, failure);
    ++(patched ? one.out.patched : one.out.whole);
  }
  return true;
}

}  // namespace

bool WriteReleasePatches(const std::vector<CoveredRelease>& covered, const std::string& newFolder,
                         const std::string& output, const std::string& baseUrl, const std::string& version,
                         std::uint64_t signedAt, const RowPathFunction& rowPath, std::vector<ReleasePatches>& written,
                         std::string& error) {
  written.clear();
  for (std::size_t i = 0; i < covered.size(); ++i) {
    // A skipped release still uses up its number: versions "1.0", "" and "1.2" give the numbers 1
    // and 3.
    if (covered[i].version.empty()) continue;
    ReleasePatches out;
    out.number = std::to_string(i + 1);
    out.from = covered[i].version;
    // A version with a character unfit for a file name or URL is replaced by its number: "1/2" as
    // the second release gives "release2".
    const bool plain = covered[i].version.find_first_of("/\\?#;\" :*<>|") == std::string::npos;
    out.archive = "update-" + version + "-from-" + (plain ? covered[i].version : "release" + out.number) + ".zip";
    const std::string path = output + "/" + out.archive;
    const std::string scratch = TemporaryName(path) + ".patch";
    ZipWriter zip;
    // The chain stops at the first failure. If that comes before Finish succeeds, the archive may
    // still be open, and the destructor of zip closes and deletes it.
    bool ok = zip.Open(TemporaryName(path), signedAt, error) &&
              AddFiles({covered[i], newFolder, rowPath, out}, zip, scratch, error) && zip.Finish(error);
    std::error_code failure;
    fs::remove(scratch, failure);
    if (ok && out.patched > 0) {
      // Hashing has to wait for Finish, which writes the central directory and closes the file.
      out.sha256 = Sha256Of(TemporaryName(path));
      out.bytes = fs::file_size(TemporaryName(path), failure);
      out.keys = "PATCH_FROM_" + out.number + "=" + out.from + "\r\nPATCH_URL_" + out.number + "=" + baseUrl + "/" +
                 out.archive + "\r\nPATCH_URL_" + out.number + "_SHA256=" + out.sha256 + "\r\n";
      ok = !out.sha256.empty();
      if (!ok) error = "cannot hash " + TemporaryName(path);
    }
    if (!ok || out.patched == 0) fs::remove(TemporaryName(path), failure);
    if (!ok) {
      // Archives of earlier releases go too, so the caller finds either the full set or none.
      for (const ReleasePatches& done : written) fs::remove(TemporaryName(output + "/" + done.archive), failure);
      written.clear();
      return false;
    }
    if (out.patched > 0) written.push_back(out);
  }
  return true;
}
