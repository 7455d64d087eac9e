#!/usr/bin/env python3
"""make_archives.py <folder>: the update archives the dialog tests serve."""
import sys
import zipfile
from pathlib import Path

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
with zipfile.ZipFile(out / "opt.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", "option a\n" * 50)
    z.writestr("sub/b.txt", "option b\n")
    z.writestr("c.txt", "option c\n")
with zipfile.ZipFile(out / "dat.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("d.txt", "data file\n")
# Option and data file with a name in both archives: the first leaves its read-only c.txt in
# the update folder (no row takes it), the second unpacks its own over it.
with zipfile.ZipFile(out / "opt-ro.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", "option a\n")
    info = zipfile.ZipInfo("c.txt")
    info.external_attr = (0o444 << 16) | 0x01
    z.writestr(info, "option c, read-only\n")
with zipfile.ZipFile(out / "dat-c.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("d.txt", "data file\n")
    z.writestr("c.txt", "data c\n")
# Releases of many small files, one COPY row each (pass_file_calls_test).
for count in (1, 65, 10000):
    with zipfile.ZipFile(out / f"files-{count}.zip", "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(count):
            z.writestr(f"f{i:05d}.txt", f"file {i}\n")
(out / "broken.zip").write_bytes(b"PK\x03\x04 this is no archive at all" * 10)
