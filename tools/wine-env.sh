#!/usr/bin/env bash
# wine-env.sh start|stop|env <dir>
# A private Wine world for the Win32 tests: prefix <dir>/prefix (created once,
# reused), Korean locale (ANSI and OEM code page 949), a display (Xvfb with a
# window manager when there is none, tools/x-display.sh), the dialogs' font
# with Gulim's metrics, and one persistent wineserver so that each program
# starts fast.
set -euo pipefail
cmd=${1:?start|stop|env}
dir=${2:?directory}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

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
    # A machine with its own display (and its own window manager): nothing starts.
    echo "$DISPLAY" > "$dir/display"
    return
  fi
  "$here/x-display.sh" start "$dir"
}

# The prefix's settings, set in a new prefix and brought to a prefix made
# before one of them existed. Each is looked for in user.reg, so that a ready
# prefix costs no Wine start.
# - A crash ends the program at once with Wine's report on standard error
#   (wine-run.sh turns that into a failure) instead of a box that blocks it.
# - "굴림", the dialogs' font, is Baekmuk Gulim, whose metrics match Gulim's:
#   dialog units then come out in the pixels of a Korean Windows, and the
#   update dialog is the size of its skin.
# - Windows are managed by the display's window manager, as on a desktop (Wine's
#   default): focus, activation and hiding go through it, and hiding a window
#   costs no wait for a withdrawal. An older prefix had Managed=N for a
#   display without one.
# - Wine draws the frames and captions itself (Decorated=N), so that a window
#   looks as on Windows rather than in the manager's theme.
# - Wine's own fonts (Debian's fonts-wine) lie in the prefix's font folder:
#   this Wine does not load them from its data folder, and without Marlett the
#   caption buttons show as the letters "0 1 r".
prefix_settings() {
  local reg="$WINEPREFIX/user.reg"
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  if [ -d "$fonts" ]; then
    for font in /usr/share/wine/fonts/*.ttf; do
      [ -f "$font" ] && [ ! -f "$fonts/${font##*/}" ] && cp "$font" "$fonts/"
    done
  fi
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  fi
  if ! grep -q '="Baekmuk Gulim"' "$reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '굴림' /t REG_SZ /d 'Baekmuk Gulim' /f >/dev/null 2>&1 || true
  fi
  if grep -q '"Managed"="N"' "$reg" 2>/dev/null; then
    wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  fi
  if ! grep -q '"Decorated"="N"' "$reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
  fi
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
    fi
    wineserver -p >/dev/null 2>&1 || true
    prefix_settings
    # Wait until the prefix answers, so that tests start on a ready server.
    wine cmd /c exit 0 >/dev/null 2>&1 || true
    ;;
  stop)
    wine_environment
    wineserver -k >/dev/null 2>&1 || true
    if [ -f "$dir/xvfb.pid" ]; then
      "$here/x-display.sh" stop "$dir"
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
