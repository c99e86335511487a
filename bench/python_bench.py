"""How fast is the Python module beside the korvex command and a peer?

    python3 bench/python_bench.py SUMMARY_FILE --korvex build/korvex [--repeat 5] [--million 1000000]

The machine may be shared: every time is the median of --repeat runs.
Prints cells (solutions) per second and microseconds per cell for:
korvex.analyse in a loop (alone, and with an attribute or the whole
dictionary read), korvex.analyse_summary over the file (in one thread and in
two at once), analyse_many, `korvex sum FILE --json` and one `korvex cell
... --json` process per cell.  Then the figures with their targets:
analyse_many on one thread against gemmi's find_lattice_symmetry from Python
on the same cells at the same tolerance, two threads against one, to_dict()
against json.loads(to_json()), and a million cells through analyse_many: its
time, and its peak memory beyond the input and the columns, beside the same
for a tenth of the cells (flat: the same).
"""

import argparse
import gc
import json
import os
import statistics
import subprocess
import sys
import threading
import time

import korvex


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def median_time(work, repeat):
    return statistics.median(timed(work) for _ in range(repeat))


def median_cpu_and_wall(work, repeat):
    """The medians of the process's CPU time (all its threads) and of the wall-clock time of work()."""
    cpu, wall = [], []
    for _ in range(repeat):
        start_cpu, start = time.process_time(), time.perf_counter()
        work()
        cpu.append(time.process_time() - start_cpu)
        wall.append(time.perf_counter() - start)
    return statistics.median(cpu), statistics.median(wall)


def median_rate(count, work, repeat):
    return count / median_time(work, repeat)


# Run in a process of its own, so that its peak memory is its own: analyse
# COUNT cells (the benchmark's, repeated) and print the time, the resident
# memory before and its peak after, and the size of the input and the columns.
MEMORY_PROBE = r"""
import json, resource, sys, time
import numpy, korvex
base = numpy.load(sys.argv[1])
count = int(sys.argv[2])
cells = numpy.resize(base, (count, 6))
letters = "P"
with open("/proc/self/statm") as statm:
    before = int(statm.read().split()[1]) * resource.getpagesize() // 1024  # resident now, in KiB
start = time.perf_counter()
result = korvex.analyse_many(cells, letters)
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
columns = sum(getattr(result, name).nbytes for name in
              ("input", "centring", "status", "lattice", "fom", "metrical", "cell", "from_input", "reduced", "volume"))
print(json.dumps({"seconds": seconds, "before": before * 1024, "after": after * 1024, "columns": columns,
                  "analysed": int((result.status == "analysed").sum())}))
"""


def memory_probe(base_path, count):
    run = subprocess.run([sys.executable, "-c", MEMORY_PROBE, base_path, str(count)], capture_output=True,
                         text=True, check=True, env=os.environ)
    return json.loads(run.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("summary")
    parser.add_argument("--korvex", help="the korvex command to compare with")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--processes", type=int, default=200, help="cells given to one korvex cell process each")
    parser.add_argument("--million", type=int, default=1_000_000, help="cells of the memory figure")
    args = parser.parse_args()

    import numpy

    cells = []
    for record in korvex.read_summary(args.summary):
        letter = record.centring if record.centring in "PABCIFR" else "P"
        try:
            korvex.analyse(record.cell, letter)
        except ValueError:
            continue  # outside the limits: the command refuses it too
        cells.append((record.cell, letter))
    solutions = sum(1 for _ in korvex.analyse_summary(args.summary))
    print(f"{args.summary}: {solutions} solutions, {len(cells)} cells within the limits; "
          f"python {sys.version.split()[0]}, {os.cpu_count()} cores (load average {os.getloadavg()[0]:.1f}), "
          f"median of {args.repeat}")
    rows = []

    def loop(touch, **options):
        def work():
            for cell, letter in cells:
                touch(korvex.analyse(cell, letter, **options))
        return work

    rows.append(("korvex.analyse in a loop", median_rate(len(cells), loop(lambda r: None), args.repeat)))
    rows.append(("  ... without candidates", median_rate(len(cells), loop(lambda r: None, candidates=False),
                                                         args.repeat)))
    rows.append(("  ... and .lattice read", median_rate(len(cells), loop(lambda r: r.lattice), args.repeat)))
    rows.append(("  ... and .to_dict()", median_rate(len(cells), loop(lambda r: r.to_dict()), args.repeat)))

    def over_file(touch):
        def work():
            for result in korvex.analyse_summary(args.summary):
                touch(result)
        return work

    rows.append(("korvex.analyse_summary", median_rate(solutions, over_file(lambda r: None), args.repeat)))
    rows.append(("  ... and .lattice read", median_rate(solutions, over_file(lambda r: r.lattice), args.repeat)))

    def two_threads():
        threads = [threading.Thread(target=over_file(lambda r: None)) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    rows.append(("korvex.analyse_summary, 2 threads at once", median_rate(2 * solutions, two_threads, args.repeat)))

    array = numpy.array([cell for cell, _ in cells])
    letters = [letter for _, letter in cells]

    def many(threads, **options):
        return lambda: korvex.analyse_many(array, letters, threads=threads, **options)

    cpu_one, many_one = (t / len(cells) for t in median_cpu_and_wall(many(1), args.repeat))
    cpu_two, many_two = (t / len(cells) for t in median_cpu_and_wall(many(2), args.repeat))
    rows.append(("korvex.analyse_many, 1 thread", 1 / many_one))
    rows.append(("korvex.analyse_many, 2 threads", 1 / many_two))
    rows.append(("korvex.analyse_many, 1 thread, with candidates",
                 len(cells) / median_time(many(1, candidates=True), args.repeat)))

    if args.korvex:
        def command_sum():
            with open(os.devnull, "wb") as sink:
                subprocess.run([args.korvex, "sum", args.summary, "--json"], stdout=sink, check=False)

        rows.append(("korvex sum FILE --json", median_rate(solutions, command_sum, args.repeat)))
        some = cells[: args.processes]

        def command_cells():
            for cell, letter in some:
                subprocess.run([args.korvex, "cell", *map(repr, cell), "--centring", letter, "--json"],
                               stdout=subprocess.DEVNULL, check=True)

        rows.append(("korvex cell --json, one process per cell",
                     median_rate(len(some), command_cells, min(args.repeat, 3))))

    width = max(len(name) for name, _ in rows)
    for name, rate in rows:
        print(f"{name:<{width}}  {rate:>10,.0f} cells/s  {1e6 / rate:>8.2f} us/cell")

    print("\nFigures and their targets")
    figures = []

    try:
        import gemmi
    except ImportError:
        figures.append(("gemmi find_lattice_symmetry", "not measured: gemmi is not installed", ""))
    else:
        unit_cells = [(gemmi.UnitCell(*cell), letter) for cell, letter in cells]

        def peer():
            for unit_cell, letter in unit_cells:
                gemmi.find_lattice_symmetry(unit_cell, letter, 2.5)

        peer_time = median_time(peer, args.repeat) / len(cells)
        figures.append(("analyse_many, 1 thread, per cell / gemmi find_lattice_symmetry per cell",
                        f"{many_one * 1e6:.2f} us / {peer_time * 1e6:.2f} us = {many_one / peer_time:.2f}x",
                        "at most 1.0x"))
    figures.append(("analyse_many, 2 threads against 1", f"{many_one / many_two:.2f}x faster", "at least 1.7x"))
    # On a machine shared with other work the second thread may find no free
    # core; its CPU time tells whether the threads cost more work than one.
    figures.append(("  CPU time per cell, 2 threads against 1",
                    f"{cpu_two * 1e6:.2f} us against {cpu_one * 1e6:.2f} us: {cpu_two / cpu_one:.2f}x",
                    "1.0x: no work added"))

    sample = [korvex.analyse(cell, letter, candidates=candidates) for cell, letter in cells[:500]
              for candidates in (True, False)]
    # As timeit times, with the cyclic garbage collector off: it runs when
    # enough containers were made, and then costs both sides the same time,
    # in proportion to the objects alive in the whole process.
    def without_collector(work):
        def run():
            gc.disable()
            try:
                work()
            finally:
                gc.enable()
        return run
    for collector in (False, True):
        wrap = (lambda w: w) if collector else without_collector
        loads = median_time(wrap(lambda: [json.loads(r.to_json()) for r in sample]), args.repeat)
        direct = median_time(wrap(lambda: [r.to_dict() for r in sample]), args.repeat)
        figures.append((f"to_dict() against json.loads(to_json()), per result{', collector on' if collector else ''}",
                        f"{direct / len(sample) * 1e6:.1f} us against {loads / len(sample) * 1e6:.1f} us: "
                        f"{direct / loads:.1f}x the time",
                        "at most 1.0x: no slower" if not collector else "(as it falls)"))

    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        base_path = os.path.join(scratch, "cells.npy")
        numpy.save(base_path, array)
        probes = {}
        for count in (args.million // 10, args.million):
            runs = [memory_probe(base_path, count) for _ in range(max(1, min(args.repeat, 3)))]
            probes[count] = {
                "seconds": statistics.median(run["seconds"] for run in runs),
                "beyond": statistics.median(run["after"] - run["before"] - run["columns"] for run in runs),
                "columns": runs[0]["columns"],
            }
    small, large = probes[args.million // 10], probes[args.million]
    figures.append((f"{args.million:,} cells through analyse_many (all cores)",
                    f"{large['seconds']:.2f} s, {large['seconds'] / args.million * 1e6:.2f} us/cell", "seconds"))
    figures.append((f"peak memory beyond the input and the columns ({large['columns'] / 2**20:.0f} MiB)",
                    f"{large['beyond'] / 2**20:.1f} MiB for {args.million:,} cells, "
                    f"{small['beyond'] / 2**20:.1f} MiB for {args.million // 10:,}", "flat: the same"))

    width = max(len(name) for name, _, _ in figures)
    for name, value, target in figures:
        print(f"{name:<{width}}  {value}" + (f"   (target: {target})" if target else ""))


if __name__ == "__main__":
    main()
