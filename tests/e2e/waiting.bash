# How the end-to-end scripts wait: for the event they need (a file, a line on the screen, a
# child's exit), polled, with a limit that only a hang reaches. The same scripts run on 2 busy
# cores and on 15 idle ones, so no limit counts polls sized on a fast machine.

hang_limit=120

# eventually COMMAND...: polls COMMAND until it succeeds; fails once hang_limit seconds have
# gone by without it.
eventually() {
  local deadline=$((SECONDS + hang_limit))
  until "$@" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# end_tmux NAME: ends the private tmux server NAME and removes its socket, which tmux leaves
# behind in its socket directory.
end_tmux() {
  tmux -L "$1" -f /dev/null kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$EUID/$1"
}
