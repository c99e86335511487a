#!/usr/bin/env python3
"""Processor time, wall-clock time and peak memory of whole processes.

    run_cost.py [-r REPS] [--stdin FILE] [--stdout FILE] [--cwd DIR] -- CMD ...

Runs CMD REPS times (3 by default) and prints one line: the best processor
time (user + system, in seconds), the best wall-clock time and the largest
peak resident memory (MiB) of the runs, as the operating system accounts
them for the finished process.
"""
import argparse
import os
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-r", type=int, default=3)
    parser.add_argument("--stdin")
    parser.add_argument("--stdout", default=os.devnull)
    parser.add_argument("--cwd")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    best_cpu = best_wall = float("inf")
    peak = 0
    for _ in range(args.r):
        with open(args.stdin or os.devnull, "rb") as source, open(args.stdout, "wb") as sink:
            start = time.perf_counter()
            child = subprocess.Popen(command, stdin=source, stdout=sink, cwd=args.cwd)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit(f"run_cost: {command[0]} ended with status {os.waitstatus_to_exitcode(status)}")
        best_cpu = min(best_cpu, usage.ru_utime + usage.ru_stime)
        best_wall = min(best_wall, wall)
        peak = max(peak, usage.ru_maxrss)
    print(f"{best_cpu:.3f} {best_wall:.3f} {peak / 1024:.1f}")


if __name__ == "__main__":
    main()
