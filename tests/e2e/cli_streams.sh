#!/usr/bin/env bash
# The command line through the real binary: which stream each text goes to, the exit statuses,
# and output that cannot be written.
set -u
binary="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS STDOUT-LINES STDERR-FIRST-LINE ARGUMENTS...
expect() {
  local status="$1" out_lines="$2" err_first="$3"
  shift 3
  "$binary" "$@" >"$work/out" 2>"$work/err" </dev/null
  local actual=$?
  local lines first
  lines=$(wc -l <"$work/out")
  first=$(head -1 "$work/err")
  if [[ $actual -ne $status || $lines -ne $out_lines || "$first" != "$err_first" ]]; then
    echo "FAIL $*: status $actual, $lines lines out, stderr '$first'"
    failures=$((failures + 1))
  fi
}

expect 0 1 "" --version
expect 0 "$("$binary" --help | wc -l)" "" -h
expect 2 0 "quadcalc: unknown argument --bogus" --bogus
expect 2 0 "quadcalc: FREQ 14.2x is not a number" table 14.2x 5
expect 1 0 "quadcalc: 0 MHz: division by zero" table 0 5
expect 0 8 "" table 144.3 5
expect 0 37 "" nec 14.2 5

# A usage error shows the usage after its message.
"$binary" --bogus 2>&1 >/dev/null | tail -n +2 | cmp -s - <("$binary" --help) ||
  { echo "FAIL the usage after a usage error is not the --help text"; failures=$((failures + 1)); }

if [[ -w /dev/full ]]; then
  "$binary" table 144.3 5 >/dev/full 2>"$work/err"
  status=$?
  if [[ $status -ne 1 ]] || ! grep -q "^quadcalc: cannot write the output: " "$work/err"; then
    echo "FAIL a full disk: status $status, stderr '$(cat "$work/err")'"
    failures=$((failures + 1))
  fi
fi

[[ $failures -eq 0 ]] && echo "streams and statuses as expected"
exit $((failures > 0))
