#!/usr/bin/env python3
"""Makes the ZIP archives of the reader's tests with real tools.

make_archives.py <out folder>

Info-ZIP zip, 7z and Python's zipfile each write archives of a source tree in
<out>/src; the tests compare what they extract with those source files. Broken
archives are real archives with bytes changed afterwards. Times are written in
the zone KST-9, the zone the tests run in.
"""
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zipfile

os.environ["TZ"] = "KST-9"
time.tzset()

# The modification time every source file and every Python-made entry gets.
STAMP = (2019, 7, 14, 9, 30, 42)
TOOL_ENV = dict(os.environ, LC_ALL="C", TZ="KST-9")
HANGUL_FOLDER = "한글폴더"
HANGUL_FILE = "파일.txt"


def run(args, cwd, **kw):
    subprocess.run(args, cwd=cwd, env=TOOL_ENV, check=True, stdout=subprocess.DEVNULL, **kw)


def text_bytes(size, seed):
    rng = random.Random(seed)
    words = [b"update", b"archive", b"folder", b"\xc7\xd1\xb1\xdb", b"tarvo", b"entry", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def noise_bytes(size, seed):
    return random.Random(seed).randbytes(size)


def write(path, data, readonly=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    stamp = time.mktime(STAMP + (0, 0, -1))
    os.utime(path, (stamp, stamp))
    if readonly:
        os.chmod(path, 0o444)


def make_sources(src):
    write(os.path.join(src, "readme.txt"), text_bytes(3000, 1))
    write(os.path.join(src, "sub", "deep", "data.bin"), text_bytes(700_000, 2) + noise_bytes(100_000, 3))
    write(os.path.join(src, "sub", "empty.dat"), b"")
    write(os.path.join(src, "sub", "noise.bin"), noise_bytes(200_000, 4))
    write(os.path.join(src, "locked.dll"), text_bytes(5000, 5), readonly=True)
    os.makedirs(os.path.join(src, "sub", "nothing"), exist_ok=True)
    hangul = os.path.join(os.fsencode(src), HANGUL_FOLDER.encode("cp949"))
    write(os.path.join(hangul, HANGUL_FILE.encode("cp949")), text_bytes(4000, 6))


class Unseekable(io.RawIOBase):
    """A stream that can only be written, so that zipfile uses data descriptors."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def zipinfo(name, method, attributes=0):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = method
    info.external_attr = attributes
    return info


def python_archives(out, src):
    data = open(os.path.join(src, "sub", "deep", "data.bin"), "rb").read()
    readme = open(os.path.join(src, "readme.txt"), "rb").read()
    # Data descriptors: written to a stream that cannot seek back.
    with open(os.path.join(out, "py_stream.zip"), "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w") as z:
            z.writestr(zipinfo("sub/deep/data.bin", zipfile.ZIP_DEFLATED), data)
            z.writestr(zipinfo("readme.txt", zipfile.ZIP_STORED), readme)
    # Names flagged UTF-8, a folder entry and a read-only attribute given directly.
    with zipfile.ZipFile(os.path.join(out, "py_utf8.zip"), "w") as z:
        z.writestr(zipinfo(HANGUL_FOLDER + "/", zipfile.ZIP_STORED, 0x10), b"")
        z.writestr(zipinfo(HANGUL_FOLDER + "/" + HANGUL_FILE, zipfile.ZIP_DEFLATED, 0x01),
                   open(os.path.join(os.fsencode(src), HANGUL_FOLDER.encode("cp949"),
                                     HANGUL_FILE.encode("cp949")), "rb").read())
    # MS-DOS attributes beyond read-only, as archives made on Windows carry them.
    with zipfile.ZipFile(os.path.join(out, "py_attributes.zip"), "w") as z:
        for name, attributes in [("plain.txt", 0x00), ("archived.txt", 0x20), ("hidden.txt", 0x22),
                                 ("system.dll", 0x04), ("all.dll", 0x27)]:
            z.writestr(zipinfo(name, zipfile.ZIP_DEFLATED, attributes), readme)
    # Names that must not be written where they point.
    with zipfile.ZipFile(os.path.join(out, "py_names.zip"), "w") as z:
        for name in ["../escaped.txt", "sub/../../escaped.txt", "..\\escaped.txt", "sub/.. /x.txt",
                     "/rooted.txt", "C:/drive.txt", "//server/share.txt", "a/./b//c.txt",
                     "long/" + "n" * 300 + ".txt", "/"]:
            z.writestr(zipinfo(name, zipfile.ZIP_DEFLATED), readme)
    # More than the 1 MiB volume of the disk-full tests can hold, then a small entry.
    with zipfile.ZipFile(os.path.join(out, "py_zeros.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("zeros.bin", bytes(3_000_000))
        z.writestr("small.txt", text_bytes(2000, 7))
    # No entries at all.
    with zipfile.ZipFile(os.path.join(out, "py_empty.zip"), "w"):
        pass
    # Zip64 records, as a large archive has them, on small data.
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 1000, 1
    try:
        with zipfile.ZipFile(os.path.join(out, "py_zip64.zip"), "w") as z:
            z.writestr(zipinfo("readme.txt", zipfile.ZIP_STORED), readme)
            z.writestr(zipinfo("locked.dll", zipfile.ZIP_DEFLATED),
                       open(os.path.join(src, "locked.dll"), "rb").read())
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved


def infozip_archives(out, src):
    # The whole tree, folders included; .txt files stored, the rest deflated.
    run(["zip", "-q", "-r", "-n", ".txt", os.path.join(out, "infozip.zip"), "."], cwd=src)
    # Written to a pipe: zip cannot seek back and writes data descriptors.
    with open(os.path.join(out, "infozip_stream.zip"), "wb") as f:
        zipper = subprocess.Popen(["zip", "-q", "-fz-", "-", "readme.txt", "sub/deep/data.bin"],
                                  cwd=src, env=TOOL_ENV, stdout=subprocess.PIPE)
        shutil.copyfileobj(zipper.stdout, f)
        if zipper.wait() != 0:
            raise SystemExit("zip to a pipe failed")
    run(["zip", "-q", "-Z", "bzip2", os.path.join(out, "infozip_bzip2.zip"), "sub/deep/data.bin"], cwd=src)
    run(["zip", "-q", "-P", "secret", os.path.join(out, "infozip_password.zip"), "readme.txt"], cwd=src)


def sevenzip_archives(out, src):
    run(["7z", "a", "-tzip", "-bd", "-mx=5", os.path.join(out, "7z.zip"), "."], cwd=src)
    run(["7z", "a", "-tzip", "-bd", "-mm=LZMA", os.path.join(out, "7z_lzma.zip"), "readme.txt"], cwd=src)
    run(["7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", os.path.join(out, "7z_aes.zip"), "readme.txt"],
        cwd=src)


def central_offset(blob):
    end = blob.rfind(b"PK\x05\x06")
    return end, struct.unpack_from("<I", blob, end + 16)[0]


def broken_archives(out):
    good = open(os.path.join(out, "py_stream.zip"), "rb").read()
    end, central = central_offset(good)

    def save(name, blob):
        open(os.path.join(out, name), "wb").write(blob)

    # Stored readme.txt: one byte of its data changed, so only the CRC tells.
    stored = zipfile.ZipFile(os.path.join(out, "py_stream.zip")).getinfo("readme.txt")
    name_len, extra_len = struct.unpack_from("<HH", good, stored.header_offset + 26)
    at = stored.header_offset + 30 + name_len + extra_len + 100
    save("bad_crc.zip", good[:at] + bytes([good[at] ^ 0x20]) + good[at + 1:])
    # Deflated data.bin: its data overwritten in the middle.
    deflated = zipfile.ZipFile(os.path.join(out, "py_stream.zip")).getinfo("sub/deep/data.bin")
    at = deflated.header_offset + 30 + 17 + 5000
    save("bad_deflate.zip", good[:at] + b"\xff" * 64 + good[at + 64:])
    # The local header of the first entry is gone.
    save("bad_local.zip", b"XXXX" + good[4:])
    save("truncated.zip", good[: len(good) // 2])
    save("truncated_tail.zip", good[:-5])
    save("not_a_zip.zip", b"This is no archive at all.\n" * 40)
    save("empty_file.zip", b"")
    # End records that point outside the file or promise more than it holds.
    save("bad_offset.zip", good[: end + 16] + struct.pack("<I", len(good) * 4) + good[end + 20:])
    save("bad_count.zip", good[: end + 8] + struct.pack("<HH", 60000, 60000) + good[end + 12:])
    save("bad_central_size.zip", good[: end + 12] + struct.pack("<I", 0xFFFFFFF0) + good[end + 16:])
    # A central header whose name runs past the directory.
    save("bad_name_length.zip", good[: central + 28] + struct.pack("<H", 0xFFFF) + good[central + 30:])
    # A central header that sends the reader to a local header outside the data.
    save("bad_local_offset.zip", good[: central + 42] + struct.pack("<I", 0x7FFFFFF0) + good[central + 46:])
    # A split archive (the end record names another disk).
    save("split.zip", good[: end + 4] + struct.pack("<H", 1) + good[end + 6:])
    hostile_archives(out, save)


def hostile_archives(out, save):
    """An archive that lies about its entry."""
    # 3 MB of zeros (about 1000:1) whose headers say they make 1000 bytes.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("zeros.bin", bytes(3_000_000))
    blob = bytearray(buffer.getvalue())
    end, central = central_offset(bytes(blob))
    struct.pack_into("<I", blob, 22, 1000)            # the local header's uncompressed size
    struct.pack_into("<I", blob, central + 24, 1000)  # the central header's
    save("wrong_size.zip", bytes(blob))


def with_central_headers(blob, headers):
    """The archive with more central directory headers appended after its own."""
    end, central = central_offset(blob)
    count = struct.unpack_from("<H", blob, end + 10)[0]
    size = struct.unpack_from("<I", blob, end + 12)[0]
    extra = b"".join(headers)
    record = bytearray(blob[end:])
    struct.pack_into("<HHI", record, 8, count + len(headers), count + len(headers), size + len(extra))
    return blob[: central + size] + extra + bytes(record)


def central_header(blob, name):
    """The central directory header of one entry, as bytes."""
    end, central = central_offset(blob)
    at = central
    while at < end:
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", blob, at + 28)
        length = 46 + name_len + extra_len + comment_len
        if blob[at + 46 : at + 46 + name_len] == name:
            return blob[at : at + length]
        at += length
    raise KeyError(name)


def renamed(header, name, local_offset=None):
    """A central header with another name (and local header offset)."""
    name_len = struct.unpack_from("<H", header, 28)[0]
    out = bytearray(header[:46]) + name + header[46 + name_len :]
    struct.pack_into("<H", out, 28, len(name))
    if local_offset is not None:
        struct.pack_into("<I", out, 42, local_offset)
    return bytes(out)


def overlapping_archives(out):
    """Entries that share their bytes: many names for one compressed block, and
    an entry whose local header lies inside another entry's data."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipinfo("a.txt", zipfile.ZIP_DEFLATED), b"\0" * 200_000)
    blob = buf.getvalue()
    header = central_header(blob, b"a.txt")
    copies = [renamed(header, ("copy%d.txt" % i).encode()) for i in range(1, 50)]
    open(os.path.join(out, "overlap_same.zip"), "wb").write(with_central_headers(blob, copies))

    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w") as z:
        z.writestr(zipinfo("inner.txt", zipfile.ZIP_STORED), b"inside the other entry")
    inner_blob = inner.getvalue()
    _, inner_central = central_offset(inner_blob)
    outer = io.BytesIO()
    with zipfile.ZipFile(outer, "w") as z:
        z.writestr(zipinfo("outer.bin", zipfile.ZIP_STORED), inner_blob[:inner_central])
    outer_blob = outer.getvalue()
    name_len, extra_len = struct.unpack_from("<HH", outer_blob, 26)
    data_offset = 30 + name_len + extra_len
    nested = renamed(central_header(inner_blob, b"inner.txt"), b"inner.txt", data_offset)
    open(os.path.join(out, "overlap_inside.zip"), "wb").write(with_central_headers(outer_blob, [nested]))


def add_wine_names(src):
    """Wine maps program paths to Linux names in UTF-8, so the tests under Wine
    find the Hangul source file only under its UTF-8 name; the native tests and
    the tools use the CP949 one."""
    cp949 = os.path.join(os.fsencode(src), HANGUL_FOLDER.encode("cp949"), HANGUL_FILE.encode("cp949"))
    utf8 = os.path.join(os.fsencode(src), HANGUL_FOLDER.encode("utf-8"), HANGUL_FILE.encode("utf-8"))
    os.makedirs(os.path.dirname(utf8), exist_ok=True)
    shutil.copyfile(cp949, utf8)


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    src = os.path.join(out, "src")
    make_sources(src)
    python_archives(out, src)
    infozip_archives(out, src)
    sevenzip_archives(out, src)
    broken_archives(out)
    overlapping_archives(out)
    add_wine_names(src)


if __name__ == "__main__":
    main()
