#!/usr/bin/env bash
# quadcalc check against hostile surroundings: every signal that ends a process, a SIGKILL,
# stand-ins for nec2c that fork or hang, links and FIFOs in the kept directory, a full disk,
# a long TMPDIR, huge outputs and models too large for the memory. After every case no
# process of the run is left and TMPDIR is as it was.
set -u
binary="$(realpath "$1")"
work="$(mktemp -d)"
socket="quadcalc-check-hostile-$$"
source "$(dirname "$0")/terminal_check.bash"
cleanup() {
  end_tmux "$socket"
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
real_nec2c=$(command -v nec2c)

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# Whether the process exists and is not a zombie left for init to reap (read without a fork:
# it is asked many times).
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [[ $stat != Z* ]]
}

# The processes of the run still running: those the stand-ins recorded, and any in the run's
# directory (nec2c started by a stand-in that did not exec).
leftovers() {
  local pid proc
  if [ -f "$work/pids" ]; then
    while read -r pid; do running "$pid" && echo "$pid"; done <"$work/pids"
  fi
  for proc in $(find /proc/[0-9]*/cwd -maxdepth 0 -lname "$TMPDIR/*" 2>/dev/null); do
    proc=${proc%/cwd}
    running "${proc#/proc/}" && echo "${proc#/proc/}"
  done
}

# How many processes the stand-ins have recorded so far (a forking one records two).
started() { if [ -f "$work/pids" ]; then wc -l <"$work/pids"; else echo 0; fi; }
started_at_least() { [ "$(started)" -ge "$1" ]; }
# The check runs as many nec2c at once as it may use cores; the signal cases wait for up to
# four processes of them.
at_once=$(($(nproc) < 4 ? $(nproc) : 4))

# After each case: no process of the run is left (a killed one may take a moment to go,
# and its orphaned children are reaped by init), and TMPDIR is empty.
none_left() { [ -z "$(leftovers)" ]; }
check_left() {
  local what=$1 pid left
  eventually none_left
  left=$(leftovers)
  for pid in $left; do
    fail "$what: left process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)) running"
    kill -9 "$pid"
  done
  [ -z "$(ls -A "$TMPDIR")" ] || { fail "$what: left $(ls "$TMPDIR")"; rm -rf "${TMPDIR:?}"/*; }
  rm -f "$work/pids"
}

# stand_in NAME BODY: a nec2c that answers -v, records its pid and then does BODY.
stand_in() {
  printf '#!/bin/sh\n[ "$1" = -v ] && { echo "nec2c 1.3"; exit 0; }\necho $$ >>"%s"\n%s\n' \
    "$work/pids" "$2" >"$work/$1"
  chmod +x "$work/$1"
}
stand_in hanging 'exec sleep 60'
# A sleep that is not the stand-in itself: a grandchild of quadcalc.
stand_in forking "sleep 60 & echo \$! >>$work/pids; wait"
stand_in recording "exec $real_nec2c \"\$@\""
# nec2c itself on a large deck, not exec'd: it would run for minutes.
awk 'BEGIN { print "CE"; print "GW 1 3001 0 0 -5 0 0 5 0.001"; print "GE 0";
             print "EX 0 1 1501 0 1 0"; print "FR 0 1 0 0 14.2 0"; print "XQ 0"; print "EN" }' \
  >"$work/large.nec"
stand_in large-nec2c "nice -n 1 $real_nec2c -i$work/large.nec -o/dev/null"
stand_in silent 'exit 0'

# expect STATUS STDERR-PATTERN ARGUMENTS...: the exit status, and the first line of stderr.
expect() {
  local status=$1 message=$2 got
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$status" ] || fail "$*: exit status $got, not $status ($(head -1 "$work/err"))"
  # shellcheck disable=SC2053
  [[ "$(head -1 "$work/err")" == $message ]] ||
    fail "$*: stderr '$(head -1 "$work/err")', not '$message'"
  check_left "$*"
}

# Signals, with job control as an interactive shell has it: a background job of a script
# would otherwise start with SIGINT and SIGQUIT ignored, and an ignored signal stays ignored.
set -m
for signal in INT TERM HUP QUIT USR1 USR2 ALRM PIPE XCPU VTALRM PROF; do
  for fake in hanging forking; do
    "$binary" check 14.2 5 --nec2c "$work/$fake" >/dev/null 2>&1 &
    check=$!
    eventually started_at_least "$at_once" ||
      fail "SIG$signal with $fake: $(started) of $at_once stand-ins started"
    kill -"$signal" "$check"
    wait "$check"
    status=$?
    number=$(kill -l "$signal")
    [ "$status" -eq $((128 + number)) ] ||
      fail "SIG$signal with $fake: exit status $status, not $((128 + number))"
    check_left "SIG$signal with $fake"
  done
done

# Ctrl+Z (a stop sent to quadcalc's process group) stops the children too, though they are in
# groups of their own, and fg (a continue sent to it) continues them.
"$binary" check 14.2 5 --nec2c "$work/hanging" >/dev/null 2>&1 &
check=$!
eventually started_at_least "$at_once" || fail "Ctrl+Z: $(started) of $at_once stand-ins started"
states() { while read -r pid; do ps -o stat= -p "$pid"; done <"$work/pids" | cut -c1 | sort -u | tr -d '\n'; }
states_are() { [ "$(states)" = "$1" ]; }
kill -TSTP -- -"$check"
eventually states_are T || fail "Ctrl+Z left nec2c in the states $(states), not T"
kill -CONT -- -"$check"
eventually states_are S || fail "fg left nec2c in the states $(states), not S"
kill -INT "$check"
wait "$check"
check_left "Ctrl+Z and fg"

# A SIGKILL cannot be caught: the children end by their parent-death signal.
"$binary" check 14.2 5 --nec2c "$work/hanging" >/dev/null 2>&1 &
check=$!
eventually started_at_least 1 || fail "SIGKILL: no stand-in started"
kill -KILL "$check"
wait "$check"
recorded_gone() {
  local pid
  while read -r pid; do ! running "$pid" || return 1; done <"$work/pids"
}
eventually recorded_gone
while read -r pid; do
  running "$pid" && fail "SIGKILL left nec2c $pid running" && kill -9 "$pid"
done <"$work/pids"
rm -rf "${TMPDIR:?}"/* "$work/pids"
set +m

# Timeouts end each child's whole process group.
expect 5 "quadcalc: $work/forking did not finish within 0.5 s (--timeout)" \
  "$binary" check 14.2 5 --nec2c "$work/forking" --timeout 0.5
expect 5 "quadcalc: $work/large-nec2c did not finish within 1 s (--timeout)" \
  "$binary" check 14.2 5 --nec2c "$work/large-nec2c" --timeout 1
pgrep -f -- "-i$work/large.nec" >/dev/null && fail "the timeout left nec2c running on large.nec"

# Bounds: the longest time bound the option takes (a week) is counted without overflow, and a
# longer one is a usage error; a model too large for the memory is refused before any nec2c
# starts; nec2c's own output files must be there.
expect 0 "" "$binary" check 14.2 2 --timeout 604800 --nec2c "$work/recording"
expect 2 "quadcalc: --timeout 1e30: a number of seconds above 0, at most 604800" \
  "$binary" check 14.2 2 --timeout 1e30 --nec2c "$work/recording"
# 59,940 segments take 53 GB, more than most machines have.
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
if [ "${available_kb:-0}" -lt 50000000 ]; then
  "$binary" check 14.2 15 --segments 999 --nec2c "$work/recording" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "a model too large for the memory: exit status $status"
  too_large="quadcalc: 14.2 MHz, 15 elements: the model needs about * MB of memory in $work/recording (59940 segments), more than the * MB available"
  # shellcheck disable=SC2053
  [[ "$(cat "$work/err")" == $too_large ]] ||
    fail "a model too large for the memory: $(cat "$work/err")"
  [ -s "$work/pids" ] && fail "a model too large for the memory started nec2c"
  check_left "a model too large"
else
  echo "skipped: a model too large for the memory (this machine has ${available_kb} kB)"
fi
# Which run's missing file is found first depends on which run ends first.
expect 4 "quadcalc: cannot read 0?-*.out: nec2c wrote no such file" \
  "$binary" check 14.2 2 --nec2c "$work/silent"
expect 1 "quadcalc: cannot make a temporary directory in $work/none: No such file or directory" \
  env TMPDIR="$work/none" "$binary" check 14.2 2

# nec2c refuses long file names; it runs inside the directory, so TMPDIR may be of any length.
long="$work/$(printf 'd%.0s' $(seq 150))"
mkdir -p "$long"
expect 0 "" env TMPDIR="$long" "$binary" check 14.2 2 --nec2c "$work/recording"
[ -z "$(ls -A "$long")" ] || fail "a long TMPDIR was left $(ls "$long")"
rmdir "$long"

# nec2c's output is read by bounded lines: 300 MB more of it costs no memory, and a 50 MB
# version is one short line.
cat >"$work/verbose" <<EOF
#!/bin/sh
if [ "\$1" = -v ]; then echo "nec2c 1.3"; head -c 50000000 /dev/zero | tr '\\0' v; exit 0; fi
echo \$\$ >>"$work/pids"
$real_nec2c "\$@" || exit
case "\$2" in -o01-sweep*) head -c 200000000 /dev/zero | tr '\\0' x >>"\${2#-o}"
  yes 'FREQUENCY' | head -c 100000000 >>"\${2#-o}" ;; esac
EOF
chmod +x "$work/verbose"
/usr/bin/time -f %M -o "$work/rss" "$binary" check 14.2 2 --nec2c "$work/verbose" \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "a large output: exit status $status ($(head -1 "$work/err"))"
[ "$(tail -1 "$work/rss")" -lt 100000 ] || fail "a large output took $(tail -1 "$work/rss") kB"
grep -qx "Engine: nec2c 1.3" "$work/out" || fail "the version line: $(grep Engine "$work/out")"
check_left "a large output"

# --keep never writes through a link or into a FIFO, never changes what lies outside, and
# says so and fails when it keeps nothing.
keep="$work/keep"
reset_keep() {
  rm -rf "$keep" "$work/outside.txt"
  mkdir -p "$keep"
  echo outside >"$work/outside.txt"
  chmod 0640 "$work/outside.txt"
}
for hostile in link dangling fifo; do
  reset_keep
  case $hostile in
    link) ln -s ../outside.txt "$keep/quad.nec" ;;
    dangling) ln -s ../created.txt "$keep/quad.nec" ;;
    fifo) mkfifo "$keep/quad.nec" ;;
  esac
  expect 1 "quadcalc: cannot write $keep/quad.nec: not a regular file" \
    timeout 60 "$binary" check 14.2 2 --keep "$keep" --nec2c "$work/recording"
  [ "$(cat "$work/outside.txt")" = outside ] || fail "--keep with a $hostile changed outside.txt"
  [ "$(stat -c %a "$work/outside.txt")" = 640 ] ||
    fail "--keep with a $hostile changed outside.txt's mode"
  [ -e "$work/created.txt" ] && fail "--keep with a $hostile created its target"
done
reset_keep
echo old >"$keep/quad.nec"
chmod 0604 "$keep/quad.nec"
expect 0 "" "$binary" check 14.2 2 --keep "$keep" --nec2c "$work/recording"
grep -q '^GW' "$keep/quad.nec" || fail "--keep did not replace an old quad.nec"
[ "$(stat -c %a "$keep/quad.nec")" = 604 ] || fail "--keep changed an old quad.nec's mode"
[ -z "$(find "$keep" -name '.*.new')" ] || fail "--keep left $(find "$keep" -name '.*.new')"

# A full disk: a small tmpfs, where this machine lets a test mount one.
mkdir -p "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
  expect 1 "quadcalc: cannot write $work/full/*: No space left on device" \
    "$binary" check 14.2 2 --keep "$work/full" --nec2c "$work/recording"
  [ -z "$(find "$work/full" -name '.*.new')" ] || fail "a full disk left a fragment"
  umount "$work/full"
else
  echo "skipped: a full disk (cannot mount a tmpfs)"
fi

# The progress line in an 80-column terminal: one row, rewritten in place, gone at the end.
stand_in slow "sleep 1; exec $real_nec2c \"\$@\""
missing_terminal=$(terminal_missing)
[[ -n $missing_terminal && -n ${QUADCALC_REQUIRE_TERMINAL:-} ]] && fail "$missing_terminal"
if [[ -z $missing_terminal ]]; then
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 12 \
    "TMPDIR=$TMPDIR '$binary' check 14.2 5 --nec2c '$work/slow' >'$work/out'; echo status=\$?; sleep 30"
  tmux -L "$socket" set -g status off
  # Each nec2c run takes a second more, 38 of them shared over the cores.
  shown=0
  deadline=$((SECONDS + hang_limit))
  while ((SECONDS < deadline)); do
    screen=$(tmux -L "$socket" capture-pane -p)
    rows=$(grep -c 'nec2c' <<<"$screen")
    [ "$rows" -gt 1 ] && { fail "the progress line takes $rows rows: $screen"; break; }
    [ "$rows" -eq 1 ] && shown=1
    grep -q status= <<<"$screen" && break
    sleep 0.1
  done
  [ "$shown" -eq 1 ] || fail "no progress line was shown"
  grep -qx 'status=0' <<<"$screen" || fail "the check in a terminal: $screen"
  grep -q 'nec2c' <<<"$screen" && fail "the progress line stayed: $screen"
  end_tmux "$socket"
  check_left "the progress line"

  # Ctrl+Z at a shell's prompt: the progress line goes before the stop, with the ^Z the
  # terminal echoed after it, and fg writes it again below the shell's lines. Both writers of
  # the line: the session's for the check, the optimizer's own.
  pane() { tmux -L "$socket" capture-pane -p; }
  shown() { pane | grep -q "$1"; }
  below_fg() { pane | sed -n '/^\$ fg$/,$p' | grep -q "$1"; }
  stand_in slower "sleep 3; exec $real_nec2c \"\$@\""
  runs=("check 14.2 5:quadcalc: nec2c")
  # Emulated, qemu-user now and then loses the Ctrl+C that follows fg on its way to the
  # optimizer's searching threads (seen on arm64): that case is the native run's.
  [[ -z ${QUADCALC_EMULATED:-} ]] && runs+=("optimize 14.2 5:quadcalc: optimize: ")
  for run in "${runs[@]}"; do
    tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 20 "bash --norc --noprofile -i"
    tmux -L "$socket" set -g status off
    tmux -L "$socket" send-keys "PS1='\$ '; export TMPDIR='$TMPDIR'; clear" Enter
    tmux -L "$socket" send-keys "'$binary' ${run%%:*} --nec2c '$work/slower' >/dev/null" Enter
    eventually shown "^${run#*:}" || fail "${run%%:*}: no progress line: $(pane)"
    tmux -L "$socket" send-keys C-z
    eventually shown Stopped || fail "${run%%:*}: Ctrl+Z did not stop it: $(pane)"
    shown "^${run#*:}\|\^Z" && fail "${run%%:*}: the line stayed at the stop: $(pane)"
    tmux -L "$socket" send-keys fg Enter
    eventually below_fg "^${run#*:}" || fail "${run%%:*}: no progress line after fg: $(pane)"
    tmux -L "$socket" send-keys C-c
    eventually below_fg '^\$ *$' ||
      fail "${run%%:*}: Ctrl+C after fg did not end it: $(pane)"
    shown '\^Z' && fail "${run%%:*}: ^Z left after fg: $(pane)"
    end_tmux "$socket"
    check_left "Ctrl+Z of ${run%%:*} in a terminal"
  done
else
  echo "skipped: the progress line ($missing_terminal)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check hostile: all passed"
