#!/usr/bin/env bash
# quadcalc check when nec2c is missing, fails, hangs or is interrupted: the message, the exit
# status, and nothing left behind (no temporary files, no nec2c running).
set -u
binary="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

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
expect 2 "quadcalc: --z0 x: a line impedance in ohms, above 0" "$binary" check 14.2 5 --z0 x
expect 2 "quadcalc: --span 0: a percentage above 0, at most 50" "$binary" check 14.2 5 --span 0
expect 2 "quadcalc: unknown option --bogus" "$binary" check 14.2 5 --bogus
expect 2 "quadcalc: a ground needs --height" "$binary" check 14.2 5 --ground good
expect 1 "quadcalc: 0 MHz: division by zero" "$binary" check 0 5
# What NEC-2 cannot compute is the model's error, found before any nec2c runs.
expect 1 "quadcalc: 14.2 MHz, 5 elements: a wire of 0.00001 mm is thinner than the deck writes (0.001 mm at the least)" \
  "$binary" check 14.2 5 --wire-diameter 0.00001 --nec2c /bin/false
expect 1 "quadcalc: 14.2 MHz, 5 elements: at 1000000000000000 m the quad is more than 1000 wavelengths (21112 m) over the ground, higher than NEC-2 computes" \
  "$binary" check 14.2 5 --height 1e15 --nec2c /bin/false
expect 1 "quadcalc: --keep /dev/null/kept: cannot make the directory: Not a directory" \
  "$binary" check 14.2 5 --keep /dev/null/kept
# Ctrl+C ends every nec2c the check started, and its files.
# With job control, as in an interactive shell: a background job of a script would otherwise
# start with SIGINT ignored, and an ignored signal stays ignored.
set -m
rm -f "$work/pids"
"$binary" check 14.2 5 --nec2c "$work/hanging-nec2c" >/dev/null 2>&1 &
check=$!
for _ in $(seq 100); do
  [ -s "$work/pids" ] && [ "$(wc -l <"$work/pids")" -ge 2 ] && break
  sleep 0.05
done
[ -s "$work/pids" ] || fail "the stand-in never ran"
kill -INT "$check"
wait "$check"
status=$?
[ "$status" -eq 130 ] || fail "Ctrl+C: exit status $status, not 130 (death by SIGINT)"
sleep 0.1
while read -r pid; do
  kill -0 "$pid" 2>/dev/null && fail "Ctrl+C left nec2c $pid running" && kill -9 "$pid"
done <"$work/pids"
[ -z "$(ls -A "$TMPDIR")" ] || fail "Ctrl+C left $(ls "$TMPDIR")"

[ "$failures" -eq 0 ] || exit 1
echo "check failures: all passed"
