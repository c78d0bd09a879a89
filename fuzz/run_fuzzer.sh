#!/usr/bin/env bash
# Runs one libFuzzer program for a bounded time: new inputs go to a fresh work folder, the saved
# corpus is read only. A crash, a leak or a failed check ends the run with an error; the input that
# caused it is left in the work folder's artifacts.
set -euo pipefail
fuzzer=$1
corpus=$2
work=$3
seconds=$4
dictionary=${5:-}

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
args=(-max_total_time="$seconds" -timeout=10 -max_len=8192 -print_final_stats=1
      -artifact_prefix="$work/artifacts/")
if [ -n "$dictionary" ]; then
  args+=(-dict="$dictionary")
fi
exec "$fuzzer" "${args[@]}" "$work/corpus" "$corpus"
