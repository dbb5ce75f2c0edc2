#!/usr/bin/env bash
# The command line through the real binary: which stream each text goes to, the exit statuses,
# and output that cannot be written.
source "$(dirname "$0")/cli_common.bash"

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
    fail "$*: status $actual, $lines lines out, stderr '$first'"
  fi
}

expect 0 1 "" --version
expect 0 "$("$binary" --help | wc -l)" "" -h
expect 2 0 "quadcalc: unknown argument --bogus" --bogus
expect 2 0 "quadcalc: FREQ 14.2x is not a number" table 14.2x 5
expect 1 0 "quadcalc: 0.97 MHz: overflow" table 0.97 5
expect 0 8 "" table 144.3 5
expect 0 39 "" nec 14.2 5

expect 0 "$("$binary" check --help | wc -l)" "" check 14.2 --help

# A usage error is one line that names the problem and one that says where to read more.
for words in "--bogus" "table 14.2x 5" "check 14.2 5 --z0 0" "nec 14.2 5 --ground good"; do
  # shellcheck disable=SC2086
  "$binary" $words >"$work/out" 2>"$work/err"
  [[ $? -eq 2 && ! -s "$work/out" && $(wc -l <"$work/err") -eq 2 ]] &&
    [[ "$(tail -1 "$work/err")" == "Try 'quadcalc --help' for more information." ]] ||
    fail "the usage error of '$words': $(cat "$work/err")"
done

# A picture sent to standard output follows what is there, in a file too.
printf 'before\n' >"$work/report"
"$binary" check 3.5 2 --svg /dev/stdout >>"$work/report" 2>/dev/null
[[ "$(head -1 "$work/report")" == before ]] && grep -q '^<svg' "$work/report" &&
  grep -q '^Design check' "$work/report" || fail "--svg /dev/stdout truncated standard output"

if [[ -w /dev/full ]]; then
  "$binary" table 144.3 5 >/dev/full 2>"$work/err"
  status=$?
  if [[ $status -ne 1 ]] || ! grep -q "^quadcalc: cannot write the output: " "$work/err"; then
    fail "a full disk: status $status, stderr '$(cat "$work/err")'"
  fi
fi

finish "streams and statuses as expected"
