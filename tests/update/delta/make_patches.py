#!/usr/bin/env python3
"""Makes the patch reader's cases with librsync's own tool, rdiff.

For each case NAME the folder gets NAME.base, NAME.new, NAME.patch and
NAME.expected: the delta rdiff made from base to new (or one written here with
every command form), and what rdiff's patcher makes of it. cases.txt lists the
names.
"""
import os
import random
import struct
import subprocess
import sys

MIB = 1024 * 1024


def rdiff(*args):
    subprocess.run(["rdiff", *args], check=True)


def structured(rng, lines):
    return "".join(f"row {i:06d} value {rng.randrange(10**6)}\r\n" for i in range(lines)).encode()


def edit_cases(rng):
    """(name, base, new) pairs for rdiff to diff."""
    big = rng.randbytes(2 * MIB)
    mid = len(big) // 2
    flipped = big[:mid] + bytes([big[mid] ^ 0xFF]) + big[mid + 1:]
    three = rng.randbytes(3 * MIB)
    text = structured(rng, 20000)
    edited = text.replace(b"row 010000", b"row 10000 changed").replace(b"value 1", b"v1")
    scattered = bytearray(rng.randbytes(300 * 1024))
    changed = bytearray(scattered)
    for _ in range(20):
        changed[rng.randrange(len(changed))] = rng.randrange(256)
    return [
        ("random", rng.randbytes(200 * 1024), rng.randbytes(250 * 1024)),
        ("scattered", bytes(scattered), bytes(changed)),
        ("one_byte_mid", big, flipped),
        ("insert_1mib_mid", three, three[:len(three) // 2] + rng.randbytes(MIB) + three[len(three) // 2:]),
        ("appended", big[:MIB], big[:MIB] + rng.randbytes(100 * 1024)),
        ("truncated", big[:MIB], big[:700 * 1024]),
        ("empty_base", b"", rng.randbytes(200 * 1024)),
        ("empty_new", big[:100 * 1024], b""),
        ("both_empty", b"", b""),
        ("identical", big[:MIB], big[:MIB]),
        ("structured", text, edited),
    ]


def command_forms(rng):
    """A base and a hand-written delta that uses every command form."""
    base = rng.randbytes(100 * 1024)
    out = bytearray(struct.pack(">I", 0x72730236))
    for length in (1, 2, 37, 64):
        out += bytes([length]) + rng.randbytes(length)
    for op, fmt, length in ((0x41, ">B", 200), (0x42, ">H", 1000), (0x43, ">I", 70000), (0x44, ">Q", 5)):
        out += bytes([op]) + struct.pack(fmt, length) + rng.randbytes(length)
    formats = {1: ">B", 2: ">H", 4: ">I", 8: ">Q"}
    op = 0x45
    for offset_width in (1, 2, 4, 8):
        for length_width in (1, 2, 4, 8):
            offset = rng.randrange(min(256 ** offset_width, len(base) - 255))
            length = rng.randrange(1, 256)
            out += bytes([op]) + struct.pack(formats[offset_width], offset)
            out += struct.pack(formats[length_width], length)
            op += 1
    out += bytes([0x47]) + struct.pack(">BI", 0, len(base))  # the whole base, from its start
    out += b"\x00"
    return base, bytes(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(32)
    names = []
    for name, base, new in edit_cases(rng):
        stem = os.path.join(folder, name)
        write(stem + ".base", base)
        write(stem + ".new", new)
        rdiff("--force", "signature", stem + ".base", stem + ".sig")
        rdiff("--force", "delta", stem + ".sig", stem + ".new", stem + ".patch")
        os.remove(stem + ".sig")
        names.append(name)
    base, patch = command_forms(rng)
    stem = os.path.join(folder, "command_forms")
    write(stem + ".base", base)
    write(stem + ".patch", patch)
    names.append("command_forms")
    for name in names:
        stem = os.path.join(folder, name)
        rdiff("--force", "patch", stem + ".base", stem + ".patch", stem + ".expected")
        if os.path.exists(stem + ".new"):
            with open(stem + ".new", "rb") as a, open(stem + ".expected", "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"rdiff's patch of {name} is not the new file")
    with open(os.path.join(folder, "cases.txt"), "w") as f:
        f.write("".join(n + "\n" for n in names))


if __name__ == "__main__":
    main()
