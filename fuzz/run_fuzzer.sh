#!/usr/bin/env bash
# Runs one libFuzzer program for a bounded time: new inputs go to a fresh work folder, the saved
# corpus is read only. A crash, a leak or a failed check ends the run with an error; the input that
# caused it is left in the work folder's artifacts. Arguments after the fourth (a dictionary, a
# target's memory limits or longest input) go to libFuzzer after the defaults here, which they
# override (libFuzzer keeps the last value of a flag).
#   run_fuzzer.sh <fuzzer> <corpus> <work folder> <seconds> [-dict=FILE] [-rss_limit_mb=N] ...
set -euo pipefail
fuzzer=$1
corpus=$2
work=$3
seconds=$4
shift 4

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
args=(-max_total_time="$seconds" -timeout=10 -max_len=8192 -print_final_stats=1
      -artifact_prefix="$work/artifacts/" "$@")
exec "$fuzzer" "${args[@]}" "$work/corpus" "$corpus"
