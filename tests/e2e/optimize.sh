#!/usr/bin/env bash
# quadcalc optimize on the 2-element quad for 28.5 MHz with nec2c: the targets it must meet
# against the table's design, its build sheet read back by check and nec, the same bytes on two
# cores and on all of them, and its failures (bad options, bad build sheets, the timeout)
# leaving nothing behind.
set -u
binary="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
source "$(dirname "$0")/waiting.bash"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

"$binary" optimize 28.5 2 --format json --svg "$work/both.svg" >"$work/sheet.json" \
  2>"$work/err" || fail "optimize 28.5 2: exit status $?: $(cat "$work/err")"

# The targets: resonant within 0.3 %, F/B at least 15 dB, no more than 0.3 dB of the table's
# gain lost, SWR 1.2 with the advised match, and a 2:1 band as wide as the table's.
python3 - "$work/sheet.json" <<'PY' || fail "28.5/2 misses a target"
import json, sys
d = json.load(open(sys.argv[1]))
o, t = d["optimized"]["figures"], d["table"]["figures"]
width = lambda f: f["matched_swr_band"]["width_khz"] if f["matched_swr_band"] else 0
checks = {
    "resonance": abs(o["feed_resonance_mhz"] / 28.5 - 1) <= 0.003,
    "F/B": o["front_to_back_db"] >= 15,
    "gain": o["gain_dbi"] >= t["gain_dbi"] - 0.3,
    "SWR": o["matched_swr"] <= 1.2,
    "2:1 band": width(o) >= width(t),
}
for name, met in checks.items():
    if not met:
        print("target missed:", name, json.dumps(o))
sys.exit(0 if all(checks.values()) else 1)
PY
grep -q "</svg>" "$work/both.svg" || fail "no picture in --svg"

# The build sheet read back: check's figures of it are the optimizer's of its rounded design.
"$binary" check --design "$work/sheet.json" --format json >"$work/check.json" ||
  fail "check --design: exit status $?"
python3 - "$work/sheet.json" "$work/check.json" <<'PY' || fail "check --design disagrees"
import json, sys
o = json.load(open(sys.argv[1]))["optimized"]["figures"]
c = json.load(open(sys.argv[2]))["design"]
for key in ("feed_r_ohms", "feed_x_ohms", "gain_dbi", "front_to_back_db"):
    if abs(o[key] - c[key]) > 0.011:
        print(key, o[key], "optimized, but", c[key], "checked")
        sys.exit(1)
PY
"$binary" nec --design "$work/sheet.json" | grep -q "^CM Reflector: loop" ||
  fail "nec --design writes no deck"

# The same inputs give the same bytes on two cores and on all.
taskset -c 0,1 "$binary" optimize 28.5 2 --format csv >"$work/two.csv" || fail "on two cores: $?"
"$binary" optimize 28.5 2 --format csv >"$work/all.csv" || fail "on all cores: $?"
cmp -s "$work/two.csv" "$work/all.csv" || fail "two cores and all differ: $(diff "$work/two.csv" "$work/all.csv")"

# expect STATUS STDERR-TEXT ARGUMENTS...: the exit status, the first line of stderr, no files.
expect() {
  local status=$1 message=$2 got
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$status" ] || fail "$*: exit status $got, not $status"
  [ "$(head -1 "$work/err")" = "$message" ] ||
    fail "$*: stderr '$(head -1 "$work/err")', not '$message'"
  [ -s "$work/out" ] && [ "$status" -ne 0 ] && fail "$*: a report on a failure"
  [ -z "$(ls -A "$TMPDIR")" ] || { fail "$*: left $(ls "$TMPDIR")"; rm -rf "${TMPDIR:?}"/*; }
}

cat >"$work/hanging-nec2c" <<HANG
#!/bin/sh
[ "\$1" = -v ] && { echo "nec2c 1.3"; exit 0; }
exec sleep 60
HANG
chmod +x "$work/hanging-nec2c"
expect 5 "quadcalc: $work/hanging-nec2c did not finish within 0.5 s (--timeout)" \
  "$binary" optimize 28.5 2 --nec2c "$work/hanging-nec2c" --timeout 0.5
expect 2 "quadcalc: optimize needs FREQ and ELEMENTS" "$binary" optimize 28.5
# The search's method: one that is not known is a usage error; set but empty, the default.
expect 2 "quadcalc: QUADCALC_SEARCH_METHOD=simplex: bobyqa, cobyla, subplex or nelder-mead" \
  env QUADCALC_SEARCH_METHOD=simplex "$binary" optimize 28.5 2
expect 0 "" env QUADCALC_SEARCH_METHOD= "$binary" optimize 28.5 2 --keep-spacing
expect 2 "quadcalc: --goal most: gain, fb, swr or balanced" "$binary" optimize 28.5 2 --goal most
expect 2 "quadcalc: --max-boom 0.1: at least 0.53 m, 0.05 wavelength a spacing" \
  "$binary" optimize 28.5 2 --max-boom 0.1

printf '{"frequency_mhz": 28.5, "units": "cm", "elements": [{"loop": 1128}]}' >"$work/one.json"
expect 1 "quadcalc: $work/one.json: elements: a quad has two elements or more" \
  "$binary" check --design "$work/one.json"
expect 1 "quadcalc: cannot read $work/none.json: No such file or directory" \
  "$binary" nec --design "$work/none.json"
"$binary" table 28.5 2 --format json --units mm | sed 's/"mm"/"cm"/' >"$work/unit.json"
expect 1 "quadcalc: $work/unit.json: elements[0].loop: 11230 cm is 10.68 wavelengths at 28.5 MHz; a quad's loop is about one" \
  "$binary" nec --design "$work/unit.json"

expect 1 "quadcalc: cannot write /nonexistent/dir/x.svg: No such file or directory" \
  "$binary" optimize 28.5 2 --svg /nonexistent/dir/x.svg

# Ctrl+C in the middle of the search: nec2c's processes and the files gone, no half report.
# With job control, so that the background job does not start with SIGINT ignored.
set -m
# nec2c runs inside the search's directory, so its processes are known by where they work.
in_tmpdir() {
  local proc
  for proc in $(find /proc/[0-9]*/cwd -maxdepth 0 -lname "$TMPDIR/*" 2>/dev/null); do
    proc=${proc%/cwd}
    echo "${proc#/proc/}"
  done
}
searching() { [ -n "$(in_tmpdir)" ]; }
nothing_left() { [ -z "$(in_tmpdir)" ]; }
"$binary" optimize 14.2 5 >"$work/interrupted" 2>/dev/null &
run=$!
eventually searching || fail "Ctrl+C: the search never ran nec2c"
kill -INT "$run"
wait "$run"
status=$?
[ "$status" -eq 130 ] || fail "Ctrl+C: exit status $status, not 130 (death by SIGINT)"
[ -s "$work/interrupted" ] && fail "Ctrl+C: a report was printed"
eventually nothing_left
for pid in $(in_tmpdir); do
  fail "Ctrl+C left nec2c $pid running"
  kill -9 "$pid"
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "Ctrl+C left $(ls "$TMPDIR")"

[ "$failures" -eq 0 ] || exit 1
echo "optimize: all passed"
