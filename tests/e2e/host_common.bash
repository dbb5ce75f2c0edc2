# Helpers for the end-to-end scripts that run quadcalc in a pane of a private tmux server and
# look at it from outside: the pane's cells and colours, its cursor, its terminal settings.
# Sourced with the binary's path as $1.

set -euo pipefail

binary=$(realpath "$1")
work=$(mktemp -d)
socket="quadcalc-$(basename "$0" .sh)-$$"
export TERM=${TERM:-xterm}
unset COLORTERM

t() { tmux -L "$socket" -f /dev/null "$@"; }
source "$(dirname "${BASH_SOURCE[0]}")/terminal_check.bash"

cleanup() {
  end_tmux "$socket"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- pane:" >&2
  t capture-pane -p -t quadcalc >&2 2>/dev/null || true
  exit 1
}

# start_session WIDTH HEIGHT [COMMAND]: a pane of that size whose shell records the terminal
# settings, runs quadcalc (with its pid in $work/pid), then writes status=N where the cursor
# was left, records the settings again and keeps the pane open until this script ends. The
# signals named in ignore_signals are ignored in it; with in_shell_group set, quadcalc stays in
# the shell's process group.
start_session() {
  local width=$1 height=$2 command=${3:-'"$binary"'} wrapper="perl foreground.pl"
  require_terminal
  [ -z "${in_shell_group:-}" ] || wrapper=""
  rm -f "$work"/pid "$work"/status "$work"/before "$work"/after
  # quadcalc runs as a shell with job control runs it: in a process group of its own, in the
  # terminal's foreground. (In the shell's own group it would be orphaned, and SIGTSTP would
  # not stop it.)
  cat >"$work/foreground.pl" <<'PERL'
use POSIX;
setpgid(0, 0);
open(my $tty, "+<", "/dev/tty") or die "no terminal: $!";
$SIG{TTOU} = "IGNORE";
tcsetpgrp(fileno($tty), getpgrp()) or die "tcsetpgrp: $!";
$SIG{TTOU} = "DEFAULT";
close($tty);
exec @ARGV or die "exec: $!";
PERL
  cat >"$work/run.sh" <<SCRIPT
${ignore_signals:+trap '' $ignore_signals}
cd "$work"
ulimit -c 0
binary="$binary"
stty -g >before
sh -c 'echo \$\$ >pid; exec "\$@"' sh $wrapper $command
echo "status=\$?" | tee status | tr -d '\n'
stty -g >after
exec tail -s 0.1 -f --pid=$$ /dev/null
SCRIPT
  t new-session -d -s quadcalc -x "$width" -y "$height" "sh $work/run.sh"
  t set -g status off
  wait_until test -s "$work/pid"
  pane_tty=$(t display -p -t quadcalc '#{pane_tty}')
}

# poll_until COMMAND...: retries until COMMAND succeeds, or fails when only a hang is left.
poll_until() { eventually "$@"; }
wait_until() { poll_until "$@" || fail "gave up waiting for: $*"; }

screen() { t capture-pane -p -t quadcalc; }
screen_colours() { t capture-pane -p -e -t quadcalc; }
shows() { screen | grep -qF -- "$1"; }
wait_for_text() { wait_until shows "$1"; }
# Row N (1-based) of the pane, trailing blanks removed.
row() { screen | sed -n "${1}p"; }
source "$(dirname "${BASH_SOURCE[0]}")/pane_cursor.bash"
cursor() { pane_cursor t quadcalc; }
cursor_is() { [ "$(cursor)" = "$1" ]; }
cursor_hidden() { [ "$(cursor | cut -d' ' -f3)" = 0 ]; }
cursor_shown() { [ "$(cursor | cut -d' ' -f3)" = 1 ]; }
expect_cursor() { poll_until cursor_is "$1" || fail "cursor $(cursor), expected $1"; }
settings_now() { stty -g <"$pane_tty"; }
in_raw_mode() { stty -a <"$pane_tty" | grep -q -- '-icanon' && stty -a <"$pane_tty" | grep -q -- '-echo '; }
settings_restored() { [ "$(settings_now)" = "$(cat "$work/before")" ]; }
ended() { test -s "$work/status"; }
status_is() { [ "$(cat "$work/status")" = "status=$1" ] || fail "$(cat "$work/status"), expected status=$1"; }
quadcalc_pid() { cat "$work/pid"; }
stopped() { ps -o stat= -p "$(quadcalc_pid)" | grep -q '^T'; }
keys() { t send-keys -t quadcalc "$@"; }
# Literal text, each character one key press.
type_text() { t send-keys -t quadcalc -l -- "$1"; }
# From the introduction to the prompt of the worked example, 144.3 MHz and 5 elements.
worked_example_to_prompt() {
  wait_for_text "Hit any key"
  keys x
  wait_for_text "Type the frequensy"
  type_text "144.3"
  keys Enter
  type_text "5"
  keys Enter
  wait_for_text "New Calculation (Y/N) :"
}

# The screen that a headless run of the same keys ends with, as the pane should show it.
headless_screen() { printf '%b' "$1" | "$binary" | sed -e 's/[[:space:]]*$//'; }
shows_screen() { [ "$(screen | sed -e 's/[[:space:]]*$//')" = "$1" ]; }
# expect_screen SCREEN: waits for the pane to show it, since a redraw takes its time.
expect_screen() {
  local expected=$1
  poll_until shows_screen "$expected" || fail "screen differs:
$(diff <(echo "$expected") <(screen | sed -e 's/[[:space:]]*$//') || true)"
}
