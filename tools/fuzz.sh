#!/usr/bin/env bash
# fuzz.sh [seconds] [target...]: builds the libFuzzer programs (preset fuzz,
# clang) and runs each for the given time (60 s by default), all at once, with
# its dictionary, starting from the stored corpus. New inputs go to
# build/fuzz/corpus/<target> (the stored corpus is only read); a crash or a
# broken property is kept in build/fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(update_document zip_reader command_line dcc_receive dcc_send registry_store http_address install_journal signed_document update_sign offer_lines http_answers key_ring patch_reader pack_trees)
# Targets that act on real files as they are told (the journal's playback) run
# jailed: as an unprivileged user, in a mount namespace of their own with
# private /tmp and /dev/shm, so that a path they were fed reaches nothing else.
jailed_targets=" install_journal pack_trees "

jail() {
  local inner='mount -t tmpfs -o size=256m tmpfs /dev/shm && mount -t tmpfs -o size=64m tmpfs /tmp &&'
  if [ "$(id -u)" = 0 ]; then
    unshare --mount --propagation private -- sh -c \
      "$inner exec setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs -- \"\$@\"" jail "$@"
  else
    # Unprivileged already: a user namespace gives the mount namespace.
    unshare --user --map-root-user --mount -- sh -c "$inner exec \"\$@\"" jail "$@"
  fi
}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  runner=()
  if [[ $jailed_targets == *" $t "* ]]; then
    runner=(jail)
    # The jailed user writes new inputs and findings there.
    [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$out/corpus/$t" "$out/findings/$t"
  fi
  # Each program makes a scratch folder of its own, so that runs never meet.
  "${runner[@]}" "$out/tests/fuzz/fuzz_$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
    -dict="tests/fuzz/dict/$t.dict" -artifact_prefix="$out/findings/$t/" \
    "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
  cover=$(grep -Eo 'cov: [0-9]+' "$out/$t.log" | tail -n 1 || true)
  echo "fuzz: $t: $result, ${runs:-?} inputs in ${seconds} s, ${cover:-no coverage line}"
  if [ "$result" = FAILED ]; then
    grep -E 'broken property|ERROR: |SUMMARY: ' "$out/$t.log" | head -n 5 >&2 || true
    echo "fuzz: $t: log $out/$t.log, inputs in $out/findings/$t/" >&2
  fi
done
exit $status
