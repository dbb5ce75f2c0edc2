# What the command line's end-to-end scripts share: the binary, a private work directory that
# goes with the script and holds its TMPDIR too (a quadcalc that tidies TMPDIR, of this script
# or of another suite on the machine, meets only its own runs' directories), and a count of
# failures that the script's end reports. Sourced with the binary's path as $1.

set -u
binary="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/waiting.bash"

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# finish MESSAGE: the message when nothing failed; the exit status says whether anything did.
finish() {
  [[ $failures -eq 0 ]] && echo "$1"
  exit $((failures > 0))
}
