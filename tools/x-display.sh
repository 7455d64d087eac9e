#!/usr/bin/env bash
# x-display.sh start <dir> [first number] | stop <dir>
# A display as a desktop has one: Xvfb with a small window manager (openbox).
# Under Wine, windows on a display without a manager behave unlike a user's
# (no focus or activation by a manager, and each hidden window costs a wait of
# about 2 s for a withdrawal nobody answers). Writes <dir>/display (":N") and
# keeps the pids in <dir>/xvfb.pid and <dir>/wm.pid. Both run with their output
# sent away, so that they never hold a caller's pipe open.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?directory}
first=${3:-90}
mkdir -p "$dir"

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# The manager's check window on the root: set once openbox manages the screen.
manager_ready() {
  xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# The server answers a client (its socket can be there before it does).
display_answers() { xprop -display "$1" -root >/dev/null 2>&1; }

# Waits are bounded generously: on a busy machine each start takes a while.
start_manager() {
  local display=$1
  if alive "$dir/wm.pid"; then
    for _ in $(seq 400); do
      manager_ready "$display" && return 0
      sleep 0.05
    done
  fi
  for _ in $(seq 200); do
    display_answers "$display" && break
    sleep 0.05
  done
  # A manager that ends at once (the display was not yet ready for it) is
  # started again.
  for _ in 1 2 3; do
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 </dev/null &
    echo $! > "$dir/wm.pid"
    for _ in $(seq 400); do
      manager_ready "$display" && return 0
      alive "$dir/wm.pid" || break
      sleep 0.05
    done
    alive "$dir/wm.pid" && break
  done
  echo "x-display: the window manager did not start on $display" >&2
  return 1
}

case "$cmd" in
  start)
    if alive "$dir/xvfb.pid" && [ -f "$dir/display" ]; then
      # A display started before the manager was part of it gets one now.
      start_manager "$(cat "$dir/display")"
      exit 0
    fi
    rm -f "$dir/wm.pid"
    for n in $(seq "$first" $((first + 109))); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      echo $! > "$dir/xvfb.pid"
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      if alive "$dir/xvfb.pid"; then
        echo ":$n" > "$dir/display"
        start_manager ":$n"
        exit 0
      fi
    done
    echo "x-display: no display could be started" >&2
    exit 1
    ;;
  stop)
    for f in wm xvfb; do
      if [ -f "$dir/$f.pid" ]; then
        kill "$(cat "$dir/$f.pid")" 2>/dev/null || true
        rm -f "$dir/$f.pid"
      fi
    done
    rm -f "$dir/display"
    ;;
  *)
    echo "usage: x-display.sh start <dir> [first number] | stop <dir>" >&2
    exit 2
    ;;
esac
