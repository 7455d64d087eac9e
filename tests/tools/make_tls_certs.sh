#!/usr/bin/env bash
# make_tls_certs.sh <dir>: a private CA and the server certificates that the
# HTTPS tests serve, made afresh with the openssl tool (no key is kept in the
# sources):
#   ca.pem            the private CA (the tests trust it: a CA file for libcurl,
#                     the Wine prefix's root store for WinINet)
#   good.pem/.key     localhost, signed by the CA
#   wrongname.pem/.key  another host name, signed by the CA
#   selfsigned.pem/.key localhost, signed by itself
#   untrusted.pem/.key  localhost, signed by a second CA that nobody trusts
#                     (the file holds that CA too, so the chain is whole)
set -euo pipefail
dir=${1:?directory}
mkdir -p "$dir"
cd "$dir"
days=30
ssl() { openssl "$@" 2>/dev/null; }

ca() {  # name subject
  ssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" \
    -days "$days" -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
leaf() {  # name host issuer
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature,keyEncipherment\n' "$2" > "$1.ext"
  ssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2"
  ssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -out "$1.pem" -days "$days" -extfile "$1.ext"
  rm -f "$1.csr" "$1.ext"
}

ca ca "/CN=Tarvo test CA"
ca otherca "/CN=Tarvo untrusted test CA"
leaf good localhost ca
leaf wrongname wrong.tarvo.invalid ca
leaf untrusted localhost otherca
ssl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.pem \
  -days "$days" -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost"
cat otherca.pem >> untrusted.pem
# The CA in DER too, as the Windows certificate store takes it.
ssl x509 -in ca.pem -outform DER -out ca.der
rm -f ca.key otherca.key ./*.srl
