#!/usr/bin/env python3
"""make_signing_sample.py DIR: key pairs and a signature made by the openssl tool.

DIR gets key.pem / key.pub.pem and other.pem / other.pub.pem (P-256), p384.pub.pem
(another curve), message.bin, and message.sig: openssl's ECDSA signature of
message.bin with key.pem, turned from DER into r||s (32 bytes each).
"""
import os
import subprocess
import sys


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.PIPE)


def key_pair(folder, name, curve):
    private = os.path.join(folder, name + ".pem")
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve, "-out", private)
    openssl("pkey", "-in", private, "-pubout", "-out", os.path.join(folder, name + ".pub.pem"))
    return private


def der_integer(data, at):
    if data[at] != 0x02:
        raise ValueError("not an INTEGER")
    length = data[at + 1]
    value = data[at + 2:at + 2 + length].lstrip(b"\0")
    return value.rjust(32, b"\0"), at + 2 + length


def raw_signature(der):
    if der[0] != 0x30:
        raise ValueError("not a SEQUENCE")
    r, at = der_integer(der, 2)
    s, _ = der_integer(der, at)
    return r + s


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    key = key_pair(folder, "key", "P-256")
    key_pair(folder, "other", "P-256")
    key_pair(folder, "p384", "P-384")
    message = os.path.join(folder, "message.bin")
    with open(message, "wb") as f:
        f.write(bytes(range(256)) * 4 + "서명할 문서\r\n".encode("cp949"))
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, message],
                         check=True, stdout=subprocess.PIPE).stdout
    with open(os.path.join(folder, "message.sig"), "wb") as f:
        f.write(raw_signature(der))


if __name__ == "__main__":
    main()
