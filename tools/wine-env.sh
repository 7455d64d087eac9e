#!/usr/bin/env bash
# wine-env.sh start|stop|env <dir>
# A private Wine world for the Win32 tests: prefix <dir>/prefix (created once,
# reused), Korean locale (ANSI and OEM code page 949), a display (Xvfb when
# there is none), and one persistent wineserver so that each program starts fast.
set -euo pipefail
cmd=${1:?start|stop|env}
dir=${2:?directory}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

wine_environment() {
  export WINEPREFIX="$dir/prefix"
  export WINEDEBUG=-all
  export WINEARCH=win32
  # No Mono or Gecko installers: they would ask for a network that is not there.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8
  if [ -f "$dir/display" ]; then
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
  fi
}

start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${TARVO_FORCE_XVFB:-}" ]; then
    echo "$DISPLAY" > "$dir/display"
    return
  fi
  if [ -f "$dir/xvfb.pid" ] && kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
    return
  fi
  for n in $(seq 90 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! > "$dir/xvfb.pid"
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
      echo ":$n" > "$dir/display"
      return
    fi
  done
  echo "wine-env: no display could be started" >&2
  exit 1
}

# A crash ends the program at once with Wine's report on standard error
# (wine-run.sh turns that into a failure) instead of a box that blocks it.
no_crash_dialog() {
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
}

case "$cmd" in
  start)
    start_display
    wine_environment
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      env LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 wineboot -i >/dev/null 2>&1 || true
      # The set-up session must end before anything else starts: a driver load
      # that arrives while it still boots crashes winedevice.exe (the "Wine
      # Debugger" window on the test display).
      wineserver -w >/dev/null 2>&1 || true
      # No window manager runs on the test display: unmanaged windows spare
      # every dialog a wait of seconds for a manager that never answers.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
      no_crash_dialog
      wineserver -w >/dev/null 2>&1 || true
    elif ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
      # A prefix made before this setting existed.
      no_crash_dialog
    fi
    wineserver -p >/dev/null 2>&1 || true
    # Wait until the prefix answers, so that tests start on a ready server.
    wine cmd /c exit 0 >/dev/null 2>&1 || true
    ;;
  stop)
    wine_environment
    wineserver -k >/dev/null 2>&1 || true
    if [ -f "$dir/xvfb.pid" ]; then
      kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
      rm -f "$dir/xvfb.pid" "$dir/display"
    fi
    ;;
  env)
    wine_environment
    # Quoted, so that values with ';' (WINEDLLOVERRIDES) survive an eval.
    for name in WINEPREFIX WINEDEBUG WINEARCH WINEDLLOVERRIDES LANG LC_ALL DISPLAY; do
      if [ -n "${!name+set}" ]; then printf 'export %s=%q\n' "$name" "${!name}"; fi
    done
    ;;
  *)
    echo "usage: wine-env.sh start|stop|env <dir>" >&2
    exit 2
    ;;
esac
