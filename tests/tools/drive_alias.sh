#!/usr/bin/env bash
# drive_alias.sh start|stop <wine dir> <letter> <folder>: a second drive letter
# of the Wine world of wine-env.sh for one folder, as a mapped drive or
# `subst` gives one on Windows (Wine's own subst.exe makes no drive that file
# calls reach). start makes the folder empty, with the marker .drive_alias
# that tells the tests it is theirs to empty, and the drive; stop removes both.
set -euo pipefail
cmd=${1:?start|stop} dir=${2:?wine dir} letter=${3:?letter} folder=${4:?folder}
link="$dir/prefix/dosdevices/${letter,,}:"
case $cmd in
  start)
    [ -d "$dir/prefix/dosdevices" ] || { echo "drive_alias: no Wine prefix in $dir" >&2; exit 1; }
    rm -rf "$folder" && mkdir -p "$folder" && : > "$folder/.drive_alias"
    rm -f "$link" && ln -s "$folder" "$link"
    ;;
  stop)
    rm -f "$link"
    rm -rf "$folder"
    ;;
  *) echo "drive_alias: start or stop" >&2; exit 2 ;;
esac
