"""Runs a command and measures its wall time and the peak memory of its whole process tree: the
command and every process below it at once (quadcalc and all its nec2c children together),
the sum of their resident sets, sampled twenty times a second.

A child that lives less than a sample's interval can be missed; the peak of a long search is
reached while its nec2c runs last long enough to be seen.
"""

import os
import subprocess
import threading
import time

PAGE_BYTES = os.sysconf("SC_PAGE_SIZE")
SAMPLE_SECONDS = 0.05


def _processes():
    """Every live process's parent and resident bytes, by pid, from one read of its stat."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The command name is in brackets and may hold blanks; after it come the state,
                # the parent's pid and, 21 fields on, the resident pages.
                fields = stat.read().rsplit(")", 1)[1].split()
            found[int(entry)] = (int(fields[1]), int(fields[21]) * PAGE_BYTES)
        except (OSError, IndexError, ValueError):
            continue
    return found


def tree_bytes(root):
    """The resident bytes of root and all its descendants now."""
    processes = _processes()
    tree, grown = {root}, True
    while grown:
        grown = False
        for pid, (parent, _) in processes.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grown = True
    return sum(processes[pid][1] for pid in tree if pid in processes)


def run(command, **popen):
    """Runs command to its end: (seconds, stdout as text, peak bytes of the tree). Fails as
    subprocess.run(check=True) does when the command does."""
    peak = [0]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, **popen)
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], tree_bytes(process.pid))
            done.wait(SAMPLE_SECONDS)

    sampler = threading.Thread(target=sample)
    sampler.start()
    output, _ = process.communicate()
    seconds = time.perf_counter() - start
    done.set()
    sampler.join()
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command, output)
    return seconds, output, peak[0]


def plain_sweep(quadcalc, arguments, work, repeats=3):
    """One plain nec2c run of the model's whole 41-point sweep deck as `quadcalc nec` writes it,
    the best of a few: the floor that the targets' times are read against."""
    deck = subprocess.run([quadcalc, "nec", *arguments], check=True, capture_output=True,
                          text=True).stdout
    path = os.path.join(work, "sweep.nec")
    with open(path, "w") as file:
        file.write(deck)
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(["nec2c", "-i" + path, "-o" + path + ".out"], check=True,
                       stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best
