#!/usr/bin/env python3
"""Processor time, wall-clock time and peak memory of whole processes.

    run_cost.py [-r REPS] [--stdin FILE] [--stdout FILE] [--cwd DIR] -- CMD ...
    run_cost.py [-r REPS] --against 'OTHER CMD' [--against-cwd DIR] [...] -- CMD ...

Runs CMD REPS times (3 by default) and prints one line: the best processor
time (user + system, in seconds), the best wall-clock time and the largest
peak resident memory (MiB) of the runs, as the operating system accounts
them for the finished process.  With --against, the two commands run in
turn, CMD first, REPS times each, and the line gives the median processor
time of each and the median of the ratios pair by pair: a machine whose
speed drifts moves both of a pair alike.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(command, stdin, stdout, cwd):
    with open(stdin or os.devnull, "rb") as source, open(stdout, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=source, stdout=sink, cwd=cwd)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"run_cost: {command[0]} ended with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-r", type=int, default=3)
    parser.add_argument("--stdin")
    parser.add_argument("--stdout", default=os.devnull)
    parser.add_argument("--cwd")
    parser.add_argument("--against")
    parser.add_argument("--against-cwd")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    if args.against:
        other = shlex.split(args.against)
        ours, theirs = [], []
        for _ in range(args.r):
            ours.append(run(command, args.stdin, args.stdout, args.cwd)[0])
            theirs.append(run(other, None, os.devnull, args.against_cwd)[0])
        ratio = statistics.median(a / b for a, b in zip(ours, theirs))
        print(f"{statistics.median(ours):.3f} {statistics.median(theirs):.3f} {ratio:.3f}")
        return
    costs = [run(command, args.stdin, args.stdout, args.cwd) for _ in range(args.r)]
    print(f"{min(c[0] for c in costs):.3f} {min(c[1] for c in costs):.3f} {max(c[2] for c in costs):.1f}")


if __name__ == "__main__":
    main()
