#!/usr/bin/env bash
# http_server_ctl.sh start|stop <dir> [address] [port] [cert key]: runs
# http_server.py in the background for a test run, on 127.0.0.1 and a free port
# unless told; with a PEM certificate and its key, over HTTPS.
# <dir>/port holds its port, <dir>/root is the folder it serves, <dir>/requests.log
# its request log. Start waits until the port is known.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?directory}
bind=${3:-127.0.0.1}
port=${4:-0}
tls=()
if [ $# -ge 6 ]; then
  tls=(--tls-cert "$5" --tls-key "$6")
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/root"
case "$cmd" in
  start)
    "$0" stop "$dir"
    rm -f "$dir/port" "$dir/requests.log"
    : > "$dir/requests.log"
    # Output goes to a file: a child holding CTest's pipe would keep it waiting.
    python3 "$here/http_server.py" --bind "$bind" --port "$port" --port-file "$dir/port" --root "$dir/root" \
      --log "$dir/requests.log" --pid-file "$dir/pid" --max-lifetime 1800 "${tls[@]}" \
      >"$dir/server.out" 2>&1 </dev/null &
    for _ in $(seq 200); do
      [ -s "$dir/port" ] && exit 0
      sleep 0.05
    done
    echo "http_server_ctl: the server did not start" >&2
    cat "$dir/server.out" >&2 || true
    exit 1
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid"
    fi
    ;;
  *)
    echo "usage: http_server_ctl.sh start|stop <dir>" >&2
    exit 2
    ;;
esac
