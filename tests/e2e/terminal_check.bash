# require_terminal: the terminal tests run quadcalc in panes of a private tmux server. A package
# build may run where there is no tmux or no pseudo-terminal (a chroot without /dev/pts); there
# they skip (status 77), unless QUADCALC_REQUIRE_TERMINAL is set, as scripts/test sets it: on a
# machine set up for the tests a missing terminal is a fault.
source "${BASH_SOURCE[0]%/*}/waiting.bash"

# terminal_missing: why no pane can be had here, or nothing when one can.
terminal_missing() {
  local why="" probe="quadcalc-probe-$$"
  if ! command -v tmux >/dev/null; then
    why="tmux is not installed"
  elif ! why=$(tmux -L "$probe" -f /dev/null new-session -d -x 80 -y 25 "sleep 5" 2>&1); then
    why="tmux cannot open a pane: ${why:-no reason given}"
  else
    why=""
    end_tmux "$probe"
  fi
  echo "$why"
}

require_terminal() {
  local why
  why=$(terminal_missing)
  [[ -z $why ]] && return 0
  if [[ -n ${QUADCALC_REQUIRE_TERMINAL:-} ]]; then
    echo "FAIL $why"
    exit 1
  fi
  echo "SKIP $why"
  exit 77
}
