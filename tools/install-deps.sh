#!/usr/bin/env bash
# Installs everything both builds and their tests need on Debian 12, as root.
# Idempotent, and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  zlib1g-dev libz-mingw-w64-dev libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev googletest
  wine wine64 wine32:i386 fonts-wine xvfb xauth fonts-nanum fonts-baekmuk openbox x11-utils imagemagick xdotool
  rdiff
  zip unzip p7zip-full curl socat locales openssl osslsigncode
  ngircd weechat-headless weechat-plugins irssi tmux
)

# Wine turns file names into Unix ones through the Linux locale: without a
# generated ko_KR.UTF-8, Hangul file names fail under Wine.
korean_locale() { locale -a 2>/dev/null | grep -qix 'ko_KR.utf8'; }
if ! korean_locale && command -v localedef >/dev/null && [ "$(id -u)" -eq 0 ]; then
  localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (or with sudo) to install the packages above" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
korean_locale || localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
