#!/usr/bin/env bash
# Headless runs: nothing shown while running, the final screen written out at the end, and the
# run ending cleanly when the input runs out.
source "$(dirname "$0")/host_common.bash"

# run_piped NAME KEYS: runs quadcalc on KEYS (a printf format) with a time limit, so that a
# run that waits for input that cannot come fails instead of hanging.
run_piped() {
  local name=$1 keys=$2 status=0
  printf "$keys" | timeout 10 "$binary" >"$work/$name.out" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  [ "$(wc -l <"$work/$name.out")" -eq 25 ] || fail "$name: not 25 lines"
  grep -q ' $' "$work/$name.out" && fail "$name: trailing blanks"
  grep -q $'\e' "$work/$name.out" && fail "$name: control sequences in the dump"
  return 0
}

run_piped session 'x144.3\r5\rn'
grep -qx '                         New Calculation (Y/N) :' "$work/session.out" ||
  fail "session: no prompt in the dump"
grep -qx '         Reflector    =  222 cm.        39 cm.              42 cm.' "$work/session.out" ||
  fail "session: no reflector row in the dump"

# LF is Enter too, and CR LF is one Enter.
run_piped lf 'x144.3\n5\nn\n'
cmp -s "$work/session.out" "$work/lf.out" || fail "LF as Enter gives another screen"
run_piped crlf 'x144.3\r\n5\r\nn\r\n'
cmp -s "$work/session.out" "$work/crlf.out" || fail "CR LF as Enter gives another screen"

# Input used up at the prompt, in the middle of a number, and before the first key.
run_piped at_prompt 'x144.3\r5\r'
cmp -s "$work/session.out" "$work/at_prompt.out" || fail "input ending at the prompt"
run_piped mid_line 'x144'
sed -n 5p "$work/mid_line.out" | grep -qx '                         Type the frequensy in MHz   : 144' ||
  fail "mid-line: $(sed -n 5p "$work/mid_line.out")"
run_piped mid_sequence 'x14\033['
sed -n 5p "$work/mid_sequence.out" | grep -q ': 14$' || fail "mid-sequence: $(sed -n 5p "$work/mid_sequence.out")"
status=0
timeout 10 "$binary" </dev/null >"$work/empty.out" || status=$?
[ "$status" -eq 0 ] || fail "empty input: exit status $status"
grep -q "Hit any key to start the program" "$work/empty.out" || fail "empty input: no introduction"

# A dump that cannot be written is the run's failure: one line on standard error, status 1.
# A reader that has gone away ends quadcalc by SIGPIPE, as any filter, unless it is ignored.
# unwritable KIND: runs a whole session with its output a full device, closed, or a pipe
# whose reader has gone (with SIGPIPE ignored, or not for "gone_default").
unwritable() {
  local kind=$1 keys='x144.3\r5\rn'
  case $kind in
    full) printf "$keys" | timeout 10 "$binary" >/dev/full ;;
    closed) printf "$keys" | timeout 10 "$binary" >&- ;;
    gone | gone_default)
      printf "$keys" | perl -e '
        pipe(my $reader, my $writer) or die; close($reader);
        open(STDOUT, ">&", $writer) or die; close($writer);
        $SIG{PIPE} = "IGNORE" if $ARGV[0] eq "gone";
        shift; exec @ARGV or die' "$kind" timeout 10 "$binary" ;;
  esac
}
for case in "full|1|quadcalc: cannot write the screen: No space left on device" \
  "closed|1|quadcalc: cannot write the screen: Bad file descriptor" \
  "gone|1|quadcalc: cannot write the screen: Broken pipe" \
  "gone_default|141|"; do
  IFS='|' read -r kind expected_status expected_message <<<"$case"
  status=0
  unwritable "$kind" 2>"$work/unwritable.err" || status=$?
  [ "$status" -eq "$expected_status" ] || fail "dump to $kind: status $status"
  [ "$(cat "$work/unwritable.err")" = "$expected_message" ] ||
    fail "dump to $kind: standard error says '$(cat "$work/unwritable.err")'"
done

# The switches of the old platform change nothing.
printf 'x144.3\r5\rn' | env 87=N CGASNOWCHK=Y timeout 10 "$binary" >"$work/switches.out"
cmp -s "$work/session.out" "$work/switches.out" || fail "87 and CGASNOWCHK changed the screen"

# Without a terminal in raw mode a signal keeps its default action, with no dump. Its input is
# a pipe that stays open and empty.
status=0
mkfifo "$work/silent"
exec 3<>"$work/silent"
"$binary" <&3 >"$work/killed.out" &
pid=$!
sleep 0.3
kill -TERM "$pid"
wait "$pid" || status=$?
exec 3>&-
[ "$status" -eq 143 ] || fail "SIGTERM headless: status $status"
[ ! -s "$work/killed.out" ] || fail "SIGTERM headless wrote a dump"

# Keys from a terminal, the screen to a file: raw mode, nothing shown, restored at the end.
start_session 80 25 '"$binary" >out.txt'
poll_until in_raw_mode || fail "keys from a terminal are not read in raw mode"
keys x
type_text "144.3"
keys Enter
type_text "5"
keys Enter
type_text "n"
wait_until ended
status_is 0
settings_restored || fail "terminal settings differ after a headless run with keys from it"
shows "Type the frequensy" && fail "the screen was shown on the terminal"
cmp -s "$work/session.out" "$work/out.txt" || fail "keys from a terminal give another screen"
echo "host_headless: ok"
