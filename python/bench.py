"""How fast is the Python module beside the korvex command?

    python3 python/bench.py SUMMARY_FILE --korvex build/korvex [--repeat 3]

Prints cells (solutions) per second, the best of the repetitions, for:
korvex.analyse in a loop (alone, and with an attribute or the whole
dictionary read), korvex.analyse_summary over the file (in one thread and in
two at once), `korvex sum FILE --json` and one `korvex cell ... --json`
process per cell.
"""

import argparse
import os
import subprocess
import sys
import threading
import time

import korvex


def best_rate(count, work, repeat):
    best = min(timed(work) for _ in range(repeat))
    return count / best


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("summary")
    parser.add_argument("--korvex", help="the korvex command to compare with")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--processes", type=int, default=200, help="cells given to one korvex cell process each")
    args = parser.parse_args()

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
          f"python {sys.version.split()[0]}, best of {args.repeat}")
    rows = []

    def loop(touch):
        def work():
            for cell, letter in cells:
                touch(korvex.analyse(cell, letter))
        return work

    rows.append(("korvex.analyse in a loop", best_rate(len(cells), loop(lambda r: None), args.repeat)))
    rows.append(("  ... and .lattice read", best_rate(len(cells), loop(lambda r: r.lattice), args.repeat)))
    rows.append(("  ... and .to_dict()", best_rate(len(cells), loop(lambda r: r.to_dict()), args.repeat)))

    def over_file(touch):
        def work():
            for result in korvex.analyse_summary(args.summary):
                touch(result)
        return work

    rows.append(("korvex.analyse_summary", best_rate(solutions, over_file(lambda r: None), args.repeat)))
    rows.append(("  ... and .lattice read", best_rate(solutions, over_file(lambda r: r.lattice), args.repeat)))

    def two_threads():
        threads = [threading.Thread(target=over_file(lambda r: None)) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    rows.append(("korvex.analyse_summary, 2 threads at once", best_rate(2 * solutions, two_threads, args.repeat)))

    if args.korvex:
        def command_sum():
            with open(os.devnull, "wb") as sink:
                subprocess.run([args.korvex, "sum", args.summary, "--json"], stdout=sink, check=False)

        rows.append(("korvex sum FILE --json", best_rate(solutions, command_sum, args.repeat)))
        some = cells[: args.processes]

        def command_cells():
            for cell, letter in some:
                subprocess.run([args.korvex, "cell", *map(repr, cell), "--centring", letter, "--json"],
                               stdout=subprocess.DEVNULL, check=True)

        rows.append(("korvex cell --json, one process per cell", best_rate(len(some), command_cells, args.repeat)))

    width = max(len(name) for name, _ in rows)
    for name, rate in rows:
        print(f"{name:<{width}}  {rate:>10,.0f} cells/s  {1e6 / rate:>8.1f} us/cell")


if __name__ == "__main__":
    main()
