#!/usr/bin/env bash
# Build sheets, nec2c output and surroundings as an adversary makes them: sheets nested deep,
# of the wrong types, too large, links and FIFOs; options given with a sheet in place of its
# model; nec2c figures that are not numbers and a version text that is not UTF-8; a full
# TMPDIR, too little memory; a run killed by SIGKILL. Every case ends with its status and one
# line that names the file or the cause, no process of the run left and TMPDIR as it was.
source "$(dirname "$0")/cli_common.bash"
trap 'mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"; rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
real_nec2c=$(command -v nec2c)

# After each case TMPDIR is empty: no run's directory is left behind.
check_clean() {
  [ -z "$(ls -A "$TMPDIR")" ] || { fail "$1: left $(ls -A "$TMPDIR")"; rm -rf "${TMPDIR:?}"/* "$TMPDIR"/.[!.]*; }
}

# expect STATUS STDERR-PATTERN ARGUMENTS...: the status, stderr one line that matches, and
# TMPDIR clean. A run that hangs is ended by the timeout and fails on its status.
expect() {
  local status=$1 message=$2 got
  shift 2
  timeout 60 "$@" >"$work/out" 2>"$work/err" </dev/null
  got=$?
  [ "$got" -eq "$status" ] || fail "$*: exit status $got, not $status ($(head -1 "$work/err"))"
  # shellcheck disable=SC2053
  [[ "$(cat "$work/err")" == $message ]] || fail "$*: stderr '$(cat "$work/err")', not '$message'"
  check_clean "$*"
}

# stand_in NAME BODY: a nec2c that answers -v as nec2c does, then does BODY.
stand_in() {
  printf '#!/bin/sh\n[ "$1" = -v ] && { echo "nec2c 1.3"; exit 0; }\n%s\n' "$2" >"$work/$1"
  chmod +x "$work/$1"
}
# nec2c itself, and then its input impedances made "nan", as a broken build of it prints them.
stand_in nan-feed "$real_nec2c \"\$@\" || exit \$?
for a; do case \$a in -o*) out=\${a#-o};; esac; done
awk '/ANTENNA INPUT PARAMETERS/ { f = 1 }
     f && \$1 ~ /^[0-9]+\$/ && \$2 ~ /^[0-9]+\$/ && NF >= 8 { \$7 = \"nan\"; \$8 = \"nan\"; f = 0 }
     { print }' \"\$out\" >\"\$out.new\" && mv \"\$out.new\" \"\$out\""
printf '#!/bin/sh\n[ "$1" = -v ] && { printf "nec2c \\377\\376\\n"; exit 0; }\nexec %s "$@"\n' \
  "$real_nec2c" >"$work/latin"
chmod +x "$work/latin"
stand_in hanging 'exec sleep 60'

# The sheets the reports write, and hostile copies of them.
"$binary" optimize 28.5 2 --format json >"$work/opt.json" || fail "optimize 28.5 2: status $?"
"$binary" multiband 21.2 28.5 --format json >"$work/mb.json" || fail "multiband 21.2 28.5: status $?"
check_clean "the sheets"
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
opt, mb = (open(f"{work}/{n}.json").read().rstrip() for n in ("opt", "mb"))
deep = "[" * 200000 + "]" * 200000
open(f"{work}/deep-opt.json", "w").write(opt[:-1] + ', "extra": ' + deep + "}\n")
open(f"{work}/deep-mb.json", "w").write(mb[:-1] + ', "extra": ' + deep + "}\n")
open(f"{work}/padded.json", "w").write(opt + " " * (2 << 20))
open(f"{work}/garbage.json", "w").write(mb + " x\n")
open(f"{work}/not-json.json", "w").write("quad\n")
sheet = json.loads(mb)
sheet["model"].update(height_m=10, fast_ground="yes")
json.dump(sheet, open(f"{work}/fast-yes.json", "w"))
EOF
ln -s "$work/mb.json" "$work/link.json"
mkfifo "$work/fifo"

for command in nec check; do
  for kind in opt mb; do
    expect 1 "quadcalc: $work/deep-$kind.json: not a build sheet: nested deeper than 32 levels" \
      "$binary" $command --design "$work/deep-$kind.json"
  done
done
expect 1 "quadcalc: $work/fast-yes.json: field \"model.fast_ground\": true or false" \
  "$binary" nec --design "$work/fast-yes.json"
expect 1 "quadcalc: $work/padded.json: larger than a build sheet can be (1 MiB)" \
  "$binary" nec --design "$work/padded.json"
expect 1 "quadcalc: cannot read $work/link.json: a symbolic link, which is not followed" \
  "$binary" nec --design "$work/link.json"
# With --band, the file's own problem, whichever it is.
expect 1 "quadcalc: cannot read $work/none.json: No such file or directory" \
  "$binary" check --design "$work/none.json" --band 21.2
expect 1 "quadcalc: $work/not-json.json: not JSON (at byte 1)" \
  "$binary" check --design "$work/not-json.json" --band 21.2
expect 1 "quadcalc: $work/garbage.json: not JSON (at byte *)" \
  "$binary" check --design "$work/garbage.json" --band 21.2
expect 1 "quadcalc: $work/padded.json: larger than a build sheet can be (1 MiB)" \
  "$binary" check --design "$work/padded.json" --band 21.2
expect 1 "quadcalc: cannot read $work/link.json: a symbolic link, which is not followed" \
  "$binary" check --design "$work/link.json" --band 21.2
# A FIFO is never opened to wait for a writer.
for command in nec check; do
  expect 1 "quadcalc: cannot read $work/fifo: not a regular file" \
    "$binary" $command --design "$work/fifo"
done
expect 1 "quadcalc: cannot read $work/fifo: not a regular file" \
  "$binary" check --design "$work/fifo" --band 21.2

# Options given with a multiband sheet stand in place of the sheet's model, and the check says
# which. A ground needs a height from one or the other.
expect 0 "" "$binary" nec --design "$work/mb.json" --wire-diameter 5 --height 10 --shape diamond
grep -q '^GN 2 ' "$work/out" || fail "nec --design --height 10: no ground card"
grep -q '^GW 1 [0-9]* 0 0 [0-9.]* 0 [0-9.]* 10 0.0025$' "$work/out" ||
  fail "nec --design --wire-diameter 5 --shape diamond: the first wire is $(grep -m1 '^GW' "$work/out")"
expect 0 "" "$binary" check --design "$work/mb.json" --band 21.2 --z0 75 --height 10
for line in "--height 10 from the command line; the sheet's design: free space" \
  "--z0 75 from the command line; the sheet's design: 50 ohms"; do
  grep -qxF -- "$line" "$work/out" || fail "check --design --z0 75 --height 10: no line '$line'"
done
expect 2 "quadcalc: a ground needs --height or a sheet designed over ground
Try 'quadcalc --help' for more information." "$binary" nec --design "$work/mb.json" --ground poor

# The single-band sheet's model as optimize records it: the check and the deck use it, and an
# option given stands in its place and is said.
python3 -c '
import json, sys
sheet = json.load(open(sys.argv[1] + "/opt.json"))
sheet["deck"].update(height_m=15, ground="good")
json.dump(sheet, open(sys.argv[1] + "/opt-ground.json", "w"))' "$work"
expect 0 "" "$binary" nec --design "$work/opt-ground.json"
grep -q '^GN 2 ' "$work/out" || fail "nec --design of a sheet over ground: no ground card"
expect 0 "" "$binary" check --design "$work/opt-ground.json" --height 10
grep -q "^Model: .* boom 10.0 m over good ground .*; --height 10 from the command line; the sheet's design: 15 m$" \
  "$work/out" || fail "check --design --height 10: $(grep '^Model' "$work/out")"

# Figures that are not numbers are unreadable output.
expect 4 "quadcalc: cannot read *.out: no input impedance at *" \
  "$binary" check 28.5 2 --nec2c "$work/nan-feed"
expect 4 "quadcalc: cannot read *.out: no input impedance at *" \
  "$binary" optimize 28.5 2 --nec2c "$work/nan-feed"
expect 4 "quadcalc: cannot read *.out: no input impedance at *" \
  "$binary" multiband 21.2 28.5 --nec2c "$work/nan-feed"

# A version text that is not UTF-8 still makes valid JSON.
for run in "optimize 28.5 2" "multiband 21.2 28.5" "check --design $work/mb.json --band 21.2"; do
  # shellcheck disable=SC2086
  expect 0 "" "$binary" $run --format json --nec2c "$work/latin"
  python3 -c "import json, sys; json.load(open(sys.argv[1], encoding='utf-8'))" "$work/out" ||
    fail "$run --format json: not JSON with a version text that is not UTF-8"
done

# A full TMPDIR: nec2c's outputs end short, and the message says why, where this machine lets a
# test mount a small tmpfs.
mkdir -p "$work/full"
if mount -t tmpfs -o size=200k tmpfs "$work/full" 2>/dev/null; then
  for run in "check 28.5 2" "optimize 28.5 2" "multiband 21.2 28.5"; do
    # shellcheck disable=SC2086
    TMPDIR=$work/full timeout 60 "$binary" $run >/dev/null 2>"$work/err"
    status=$?
    [[ $status -eq 4 && $(cat "$work/err") == "quadcalc: cannot read "*": No space left on device ("*")" ]] ||
      fail "$run in a full TMPDIR: status $status, '$(cat "$work/err")'"
    [ -z "$(ls -A "$work/full")" ] || fail "$run in a full TMPDIR: left $(ls -A "$work/full")"
  done
  umount "$work/full"
else
  echo "skipped: a full TMPDIR (cannot mount a tmpfs)"
fi

# Too little memory or too few threads: done, or said so. A sanitizer's build cannot start
# under such a limit at all, and there the cases are skipped; the trial keeps its complaint out
# of the sanitizers' log.
if (ulimit -v 60000 && env -u ASAN_OPTIONS -u UBSAN_OPTIONS "$binary" --version >/dev/null 2>&1); then
  # Below the first the threads cannot start; about the second, allocations fail later.
  for limit in 12000 36000; do
    for run in "optimize 28.5 2" "multiband 21.2 28.5"; do
      # shellcheck disable=SC2086
      (ulimit -v "$limit" && exec timeout 60 "$binary" $run >/dev/null 2>"$work/err")
      status=$?
      case "$status:$(cat "$work/err")" in
        "0:" | "1:quadcalc: out of memory while "*) ;;
        *) fail "$run under ulimit -v $limit: status $status, '$(cat "$work/err")'" ;;
      esac
      check_clean "$run under ulimit -v $limit"
    done
  done
fi

# A run killed by SIGKILL leaves its directory; the next run removes it, and leaves that of a
# run still going.
directory_of() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    fd=$(readlink "$fd")
    [[ $fd == "$TMPDIR"/quadcalc-* ]] && { echo "$fd"; return; }
  done
}
"$binary" check 28.5 2 --nec2c "$work/hanging" >/dev/null 2>&1 &
killed=$!
"$binary" check 28.5 2 --nec2c "$work/hanging" >/dev/null 2>&1 &
living=$!
# Each run's directory holds its first deck once it runs nec2c.
until [ "$(find "$TMPDIR" -name '*.nec' -printf '%h\n' 2>/dev/null | sort -u | wc -l)" -eq 2 ]; do
  kill -0 "$killed" "$living" 2>/dev/null || { fail "a hanging check ended early"; break; }
  sleep 0.05
done
living_directory=$(directory_of "$living")
# The shell's own report of the killed job is not the test's output.
exec 3>&2 2>/dev/null
kill -KILL "$killed"
wait "$killed"
exec 2>&3 3>&-
[ "$(ls "$TMPDIR" | wc -l)" -eq 2 ] || fail "SIGKILL: $(ls "$TMPDIR" | wc -l) directories, not 2"
"$binary" check 28.5 2 >/dev/null || fail "the check after a SIGKILL: status $?"
[ "$(ls -d "$TMPDIR"/* "$TMPDIR"/.[!.]* 2>/dev/null)" = "$living_directory" ] ||
  fail "after a SIGKILL and a run: $(ls -A "$TMPDIR"), not the running check's $living_directory"
kill -TERM "$living"
wait "$living" 2>/dev/null
check_clean "a run after a SIGKILL"

# Time spent stopped (Ctrl+Z, then fg) is not counted against --timeout: a run stopped for two
# seconds with a timeout of one ends three seconds or more after it began.
set -m
started=$(date +%s%N)
"$binary" check 28.5 2 --nec2c "$work/hanging" --timeout 1 >/dev/null 2>"$work/err" &
stopped=$!
until [ -n "$(find "$TMPDIR" -name '*.nec' 2>/dev/null)" ]; do
  kill -0 "$stopped" 2>/dev/null || { fail "the check to stop ended early"; break; }
  sleep 0.05
done
kill -TSTP -- -"$stopped"
sleep 2
kill -CONT -- -"$stopped"
wait "$stopped"
status=$?
set +m
took_ms=$((($(date +%s%N) - started) / 1000000))
[ "$status" -eq 5 ] || fail "a stopped check with --timeout 1: status $status, not 5"
[ "$took_ms" -ge 2900 ] || fail "a check stopped for 2 s timed out after $took_ms ms, not 3 s"
check_clean "a check stopped and continued"

finish "hostile sheets, nec2c output and memory: each refused in one line, nothing left behind"
