#!/usr/bin/env python3
"""make_signing_sample.py DIR: key pairs and a signature made by the openssl tool.

DIR gets key.pem / key.pub.pem and other.pem / other.pub.pem (P-256), p384.pub.pem
(another curve), and update documents without their signature line, each NAME.bin
with NAME.sig: openssl's ECDSA signature of it, turned from DER into r||s (32
bytes each). message.bin is signed with key.pem and with other.pem (message.other.sig);
older.bin is the same document signed earlier; untimed.bin has no SIGNED_AT.

make_signing_sample.py --sign-document DOC KEY appends to DOC the signature line
of an update document ("//SIG:" + base64 of r||s, CR LF), signing with openssl:
a signer apart from update-sign, for documents the tool would not write.
"""
import base64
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


def sign_document(path, key):
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, path],
                         check=True, stdout=subprocess.PIPE).stdout
    with open(path, "ab") as f:
        f.write(b"//SIG:" + base64.b64encode(raw_signature(der)) + b"\r\n")


def main():
    if sys.argv[1] == "--sign-document":
        sign_document(sys.argv[2], sys.argv[3])
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    key = key_pair(folder, "key", "P-256")
    key_pair(folder, "other", "P-256")
    key_pair(folder, "p384", "P-384")
    other = os.path.join(folder, "other.pem")
    for name, signed_at, signers in (("message", "1700000100", {"sig": key, "other.sig": other}),
                                     ("older", "1700000000", {"sig": key}),
                                     ("untimed", None, {"sig": key})):
        path = os.path.join(folder, name + ".bin")
        with open(path, "wb") as f:
            f.write(document(signed_at))
        for suffix, signer in signers.items():
            der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", signer, path],
                                 check=True, stdout=subprocess.PIPE).stdout
            with open(os.path.join(folder, name + "." + suffix), "wb") as f:
                f.write(raw_signature(der))


def document(signed_at):
    lines = ["[UPDATE]", "VERSION=2.0.0.1", "DOWNLOADURL=http://127.0.0.1/prog.zip",
             "DOWNLOADURL_SHA256=" + "ab" * 32]
    if signed_at:
        lines.append("SIGNED_AT=" + signed_at)
    lines += ["[FILES]", "COPY=<TARGETDIR>\\새 파일.txt"]
    return "".join(line + "\r\n" for line in lines).encode("cp949")


if __name__ == "__main__":
    main()
