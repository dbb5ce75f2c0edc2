#!/usr/bin/env bash
# quadcalc check when nec2c is missing, fails, hangs or is interrupted: the message, the exit
# status, and nothing left behind (no temporary files, no nec2c running).
source "$(dirname "$0")/cli_common.bash"

# expect STATUS STDERR-TEXT ARGUMENTS...: the exit status, and the first line of stderr.
expect() {
  local status=$1 message=$2 got
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$status" ] || fail "$*: exit status $got, not $status"
  [ "$(head -1 "$work/err")" = "$message" ] ||
    fail "$*: stderr '$(head -1 "$work/err")', not '$message'"
  [ -z "$(ls -A "$TMPDIR")" ] || { fail "$*: left $(ls "$TMPDIR")"; rm -rf "${TMPDIR:?}"/*; }
}

# A stand-in for nec2c: it knows its version, records its pid, and hangs.
cat >"$work/hanging-nec2c" <<EOF
#!/bin/sh
[ "\$1" = -v ] && { echo "nec2c 1.3"; exit 0; }
echo \$\$ >>"$work/pids"
exec sleep 60
EOF
chmod +x "$work/hanging-nec2c"

expect 3 "quadcalc: nec2c is not installed (apt-get install nec2c), or give --nec2c PATH" \
  env PATH=/nonexistent "$binary" check 14.2 5
expect 3 "quadcalc: cannot run /nonexistent/nec2c: No such file or directory" \
  "$binary" check 14.2 5 --nec2c /nonexistent/nec2c
expect 4 "quadcalc: /bin/false failed (exit status 1)" "$binary" check 14.2 5 --nec2c /bin/false
expect 5 "quadcalc: $work/hanging-nec2c did not finish within 0.5 s (--timeout)" \
  "$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" --timeout 0.5
expect 2 "quadcalc: check needs FREQ and ELEMENTS" "$binary" check 14.2
expect 2 "quadcalc: --z0 x: a line impedance from 1 to 1000 ohms" "$binary" check 14.2 5 --z0 x
expect 2 "quadcalc: --z0 1e300: a line impedance from 1 to 1000 ohms" \
  "$binary" check 14.2 5 --z0 1e300
expect 2 "quadcalc: --span 0: a percentage from 0.01 to 50" "$binary" check 14.2 5 --span 0
expect 2 "quadcalc: unknown option --bogus" "$binary" check 14.2 5 --bogus
expect 2 "quadcalc: a ground needs --height" "$binary" check 14.2 5 --ground good
expect 1 "quadcalc: 0.97 MHz: overflow" "$binary" check 0.97 5
# A figure outside an option's range is a usage error; what NEC-2 cannot compute within it is
# the model's error, found before any nec2c runs.
expect 2 "quadcalc: --wire-diameter 0.00001: a diameter from 0.01 to 100 mm" \
  "$binary" check 14.2 5 --wire-diameter 0.00001 --nec2c /bin/false
expect 2 "quadcalc: --height 1e15: a height above 0, at most 1000 m" \
  "$binary" check 14.2 5 --height 1e15 --nec2c /bin/false
expect 1 "quadcalc: 432 MHz, 5 elements: at 999 m the quad is more than 1000 wavelengths (694 m) over the ground, higher than NEC-2 computes" \
  "$binary" check 432 5 --height 999 --nec2c /bin/false
expect 1 "quadcalc: --keep /dev/null/kept: cannot make the directory: Not a directory" \
  "$binary" check 14.2 5 --keep /dev/null/kept
# Every place the check writes to is checked before nec2c first runs, and the failure says why.
rm -f "$work/pids"
expect 1 "quadcalc: cannot write /nonexistent/dir/x.svg: No such file or directory" \
  "$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" --svg /nonexistent/dir/x.svg
expect 1 "quadcalc: cannot write $work: Is a directory" \
  "$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" --svg "$work"
"$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" >&- 2>"$work/err"
status=$?
[ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "quadcalc: cannot write the output: Bad file descriptor" ] ||
  fail "a closed standard output: status $status, stderr '$(cat "$work/err")'"
[ -e "$work/pids" ] && fail "nec2c ran for a check whose outputs cannot be written"
# Ctrl+C ends every nec2c the check started, and its files.
# With job control, as in an interactive shell: a background job of a script would otherwise
# start with SIGINT ignored, and an ignored signal stays ignored.
set -m
rm -f "$work/pids"
"$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" >/dev/null 2>&1 &
check=$!
# Two at once, where the check may use two cores.
at_once=$(($(nproc) < 2 ? 1 : 2))
recorded() { [ -f "$work/pids" ] && [ "$(wc -l <"$work/pids")" -ge "$at_once" ]; }
eventually recorded || fail "the stand-in never ran"
kill -INT "$check"
wait "$check"
status=$?
[ "$status" -eq 130 ] || fail "Ctrl+C: exit status $status, not 130 (death by SIGINT)"
all_gone() {
  local pid
  while read -r pid; do ! kill -0 "$pid" 2>/dev/null || return 1; done <"$work/pids"
}
eventually all_gone
while read -r pid; do
  kill -0 "$pid" 2>/dev/null && fail "Ctrl+C left nec2c $pid running" && kill -9 "$pid"
done <"$work/pids"
[ -z "$(ls -A "$TMPDIR")" ] || fail "Ctrl+C left $(ls "$TMPDIR")"

finish "check failures: all passed"
