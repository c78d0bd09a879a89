#!/usr/bin/env bash
# Plays one saved input with a fuzz program (the replay build's or the libFuzzer build's) and compares
# what the target reports of the session (its "report" lines, with CORVANE_FUZZ_REPORT set) with the
# stored report: a found input must play the same session in both builds.
#   same_session.sh <program> <input> <expected report>
set -euo pipefail
program=$1
input=$2
expected=$3
# (libFuzzer may play the input more than once: each report line counts once.)
actual=$(CORVANE_FUZZ_REPORT=1 "$program" "$input" 2>/dev/null | grep '^report ' | awk '!seen[$0]++' || true)
if [[ "$actual" != "$(cat "$expected")" ]]; then
  echo "$(basename "$program") played another session from $(basename "$input"):" >&2
  diff <(echo "$actual") "$expected" >&2 || true
  exit 1
fi
