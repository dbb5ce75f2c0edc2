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

# figure FILE EXPRESSION: a figure of a JSON report, by a Python expression on d.
figure() {
  python3 -c "import json, sys; d = json.load(open(sys.argv[1])); print($2)" "$1"
}

# within NAME VALUE LOW HIGH
within() {
  python3 -c "import sys; v = float(sys.argv[1]); sys.exit(0 if $3 <= v <= $4 else 1)" "$2" ||
    fail "$1 is $2, not within $3 to $4"
}

# finish MESSAGE: the message when nothing failed; the exit status says whether anything did.
finish() {
  [[ $failures -eq 0 ]] && echo "$1"
  exit $((failures > 0))
}
