#!/usr/bin/env bash
# The terminal tests where no terminal can be had, as in a package build in a bare chroot: with
# no tmux, or a tmux that cannot open a pane, require_terminal says why and exits with 77, which
# ctest counts as skipped; where scripts/test requires the terminal it fails instead.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A tmux that fails as it does without pseudo-terminals.
mkdir "$work/broken" "$work/none"
printf '#!/bin/sh\necho "open terminal failed: not a terminal" >&2\nexit 1\n' >"$work/broken/tmux"
chmod +x "$work/broken/tmux"
check="$(dirname "$0")/terminal_check.bash"

# expect PATH REQUIRED STATUS TEXT: require_terminal with that PATH, required or not, ends with
# STATUS and says TEXT.
expect() {
  local output status=0
  output=$(env -u QUADCALC_REQUIRE_TERMINAL ${2:+QUADCALC_REQUIRE_TERMINAL=1} PATH="$1" \
    /bin/bash -c 'source "$1" && require_terminal && echo "went on"' sh "$check" 2>&1) || status=$?
  [[ $status -eq $3 && $output == "$4" ]] ||
    fail "PATH=$1${2:+ (required)}: status $status, said \"$output\"; expected $3, \"$4\""
}
expect "$work/none" "" 77 "SKIP tmux is not installed"
expect "$work/broken" "" 77 "SKIP tmux cannot open a pane: open terminal failed: not a terminal"
expect "$work/none" 1 1 "FAIL tmux is not installed"
expect "$work/broken" 1 1 "FAIL tmux cannot open a pane: open terminal failed: not a terminal"
# Where a terminal is required, the machine has one, and the real tmux opens a pane.
if [[ -n ${QUADCALC_REQUIRE_TERMINAL:-} ]]; then
  expect "$PATH" "" 0 "went on"
fi

[[ $failures -eq 0 ]] && echo "terminal tests skip where there is no terminal, and fail where one is required"
exit $((failures > 0))
