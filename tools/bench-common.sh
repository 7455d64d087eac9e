# Sourced by the benchmark scripts (from the tree's root): a work folder removed
# at exit (with the Wine server of a prefix set in WINEPREFIX), release builds
# of one benchmark program, and the medians and timings they print.

# bench_work NAME: sets $work to a fresh folder below /tmp.
bench_work() {
  work=$(mktemp -d "/tmp/tarvo-bench-$1.XXXXXX")
  trap bench_cleanup EXIT
}
bench_cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}

# bench_build native|win32 TARGET: a release copy in build/bench-native or build/bench-win32.
bench_build() {
  local toolchain=()
  [ "$1" = win32 ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-i686.cmake")
  cmake -S . -B "build/bench-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BENCH=ON -DTARVO_TESTS=OFF \
    "${toolchain[@]}" >/dev/null
  cmake --build "build/bench-$1" --target "$2" >/dev/null
}

# A Wine prefix of its own below $work, ready.
bench_wine_prefix() {
  export WINEPREFIX="$work/wine" WINEDEBUG=-all
  wineboot -i >/dev/null 2>&1
  wineserver -w
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds_of() { # command... -> seconds of its whole run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
