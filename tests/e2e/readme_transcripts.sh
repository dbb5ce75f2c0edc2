#!/usr/bin/env bash
# The README's transcripts, run: every block whose first line starts with "$ " is a session
# (the ```sh ones and the reports of check, optimize and multiband), and each command's output
# must be the lines that follow it, exactly, but for the figures of a search's account of
# itself, its "Searched" line: its time, and its counts, which another processor's rounding
# changes on the way to the same design (optimize 14.2 5 takes 519 evaluations on arm64, 503 on
# x86-64). Emulated, as the cross builds run, a search's report (optimize, multiband, tune,
# tolerance) need only succeed: a search steps by the last bits of its figures, and another
# processor's rounding may end it a centimetre away. The blocks run one after another in one
# folder (the NEC example's q.out is read by the block after it), with the quadcalc under test
# first in PATH. A block that leaves lines out ("...") is not run.
set -u
binary="$(realpath "$1")"
readme="$(dirname "$0")/../../README.md"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run" "$work/tmp"
# The runs' directories in a TMPDIR of the test's own, which no other run on the machine tidies.
export TMPDIR="$work/tmp"
ln -s "$binary" "$work/bin/quadcalc"

python3 - "$readme" "$work" <<'PYTHON'
import os
import re
import subprocess
import sys

readme, work = sys.argv[1], sys.argv[2]
blocks = re.findall(r"^```(?:sh)?\n(.*?)^```$", open(readme).read(), re.S | re.M)
sessions = [b for b in blocks if b.startswith("$ ") and "\n...\n" not in b]


def masked(lines):
    """The lines with the figures of a search's account of itself left out."""
    number = re.compile(r"\b\d+(\.\d+)?\b")
    return [number.sub("<n>", line) if line.startswith("Searched") else line for line in lines]



environment = dict(os.environ, PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])
emulated = "QUADCALC_EMULATED" in os.environ
searches = re.compile(r"quadcalc (optimize|multiband|tune|tolerance)\b")
failures = commands = 0
for block in sessions:
    steps = []
    for line in block.splitlines():
        if line.startswith("$ "):
            steps.append([line[2:], []])
        else:
            steps[-1][1].append(line)
    for command, expected in steps:
        commands += 1
        run = subprocess.run(["bash", "-c", command], cwd=os.path.join(work, "run"),
                             env=environment, capture_output=True, text=True)
        got = masked(run.stdout.splitlines())
        expected = masked(expected)
        if emulated and searches.match(command):
            got = expected
        if run.returncode != 0 or got != expected:
            failures += 1
            print(f"FAIL $ {command}\n  status {run.returncode}; {run.stderr.strip()}")
            for number, (want, have) in enumerate(zip(expected + [""] * len(got),
                                                      got + [""] * len(expected))):
                if want != have:
                    print(f"  line {number + 1}: README {want!r}\n          here   {have!r}")
                    break
if not sessions:
    print("FAIL no transcripts in the README")
    failures += 1
if failures == 0:
    print(f"README transcripts: {len(sessions)} blocks, {commands} commands, as printed")
sys.exit(1 if failures else 0)
PYTHON
