#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, all at once, each for SECONDS.
#   run.sh BUILD SECONDS [FORK] TARGET...
# Each target's corpus lives in BUILD/corpus/TARGET and starts from its
# seeds, its regression inputs and (for whole input files) the small test
# networks. A finding is written to BUILD/artifacts/TARGET/; minimise it with
#   BUILD/fuzz_TARGET -minimize_crash=1 -runs=10000 FILE
# and keep it in tests/fuzz/regressions/TARGET/. FORK > 0 runs that many
# worker processes per target and goes on after a finding (long runs).
# The exit status is 1 when any target found something.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"; seconds="$2"; fork="$3"; shift 3

# The targets write and remove a few files per input: on a memory-backed
# folder that costs a fraction of what it costs on disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
pids=()
for target in "$@"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$here/seeds/$target/"* "$corpus/" 2>/dev/null
  [ -d "$here/regressions/$target" ] && cp -n "$here/regressions/$target/"* "$corpus/" 2>/dev/null
  # The targets that read a whole input file start from the same files.
  if [ "$target" = open_analyse ] || [ "$target" = save_resave ] || [ "$target" = large_path ]; then
    cp -n "$here/seeds/open_analyse/"* "$corpus/" 2>/dev/null
    find "$root/tests/data" "$root/examples" -name '*.inp' -size -40k -exec cp -n {} "$corpus/" \;
  fi
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=3000 -max_len=16384
           -dict="$here/queltah.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
  [ "$fork" -gt 0 ] && options+=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_$target" "${options[@]}" "$corpus" \
    >"$build/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  rc=$?
  target="${@:$((i + 1)):1}"
  findings=$(ls "$build/artifacts/$target" | wc -l)
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | tail -1 | grep -o '[0-9]*$')
  [ -z "$execs" ] && execs=$(grep -o '^#[0-9]*' "$build/$target.log" | tail -1 | tr -d '#')
  echo "fuzz $target: rc $rc, ${execs:-?} executions, $(ls "$build/corpus/$target" | wc -l) corpus inputs, $findings findings"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    tail -40 "$build/$target.log"
  fi
done
exit $status
