#!/usr/bin/python3
"""Python against the runner: Project(net).run() beside build/queltah on
the same generated networks, and the time `import queltah` takes.

For each size (build/netgen grids of N junctions, 24 h unless --hours says
otherwise for that size) the runs are interleaved, one of each kind per
round: the runner as a whole process (its wall time), Project(net).run() in
this process, which has imported the package and run once already, and a
whole Python process that imports the package and runs the network. It
prints the median seconds of each and their ratios to the runner, then the
median import time of the package in fresh processes and the modules that
import loaded.

    /usr/bin/python3 bench/python_bench.py [--sizes 1000,10000,100000]
        [--rounds 5] [--hours 100000=2]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PYTHON = ROOT / "python"
sys.path.insert(0, str(PYTHON))
os.environ.setdefault("QUELTAH_LIBRARY", str(ROOT / "build" / "libqueltah.so"))

import queltah  # noqa: E402

RUNNER = ROOT / "build" / "queltah"
NETGEN = ROOT / "build" / "netgen"
WHOLE = ("import sys; sys.path.insert(0, sys.argv[1]); import queltah; "
         "queltah.Project(sys.argv[2]).run()")
IMPORT = ("import sys, time; sys.path.insert(0, sys.argv[1]); t = time.perf_counter(); "
          "import queltah; t = time.perf_counter() - t; "
          "print(t, *[m for m in ('numpy', 'pandas', 'matplotlib', 'distributed', 'networkx') "
          "if m in sys.modules])")


def network(folder, junctions, hours):
    """A generated network of `junctions` junctions, run for `hours` hours."""
    path = Path(folder) / f"net{junctions}.inp"
    subprocess.run([str(NETGEN), "--junctions", str(junctions), "--output", str(path)],
                   check=True, stdout=subprocess.DEVNULL)
    if hours is not None:
        text = path.read_text()
        text = text.replace("DURATION 24:00", f"DURATION {hours}:00", 1)
        path.write_text(text)
    return path


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def in_process(path):
    start = time.perf_counter()
    with queltah.Project(path) as project:
        project.run()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--hours", default="100000=2",
                        help="durations other than 24 h, as SIZE=HOURS[,SIZE=HOURS]")
    parser.add_argument("--imports", type=int, default=15)
    args = parser.parse_args()
    hours = {int(k): int(v) for k, v in (item.split("=") for item in args.hours.split(",") if item)}
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="queltah-pybench-") as folder:
        print(f"{'junctions':>9} {'hours':>5} {'runner s':>9} {'in-proc s':>9} {'whole s':>8} "
              f"{'in/runner':>9} {'whole/runner':>12} {'load':>5}")
        for size in (int(s) for s in args.sizes.split(",")):
            path = network(folder, size, hours.get(size))
            report, output = Path(folder) / "r.rpt", Path(folder) / "r.out"
            in_process(path)  # pandas and the library loaded, as in a working session
            rounds = args.rounds if size < 100000 else max(1, args.rounds // 2)
            runner, inside, whole = [], [], []
            for _ in range(rounds):
                runner.append(wall([str(RUNNER), "-q", str(path), str(report), str(output)]))
                inside.append(in_process(path))
                whole.append(wall([sys.executable, "-c", WHOLE, str(PYTHON), str(path)]))
            r, i, w = (statistics.median(x) for x in (runner, inside, whole))
            print(f"{size:>9} {hours.get(size, 24):>5} {r:>9.3f} {i:>9.3f} {w:>8.3f} "
                  f"{i / r:>9.3f} {w / r:>12.3f} {os.getloadavg()[0]:>5.1f}", flush=True)
    times, loaded = [], ""
    for _ in range(args.imports):
        out = subprocess.run([sys.executable, "-c", IMPORT, str(PYTHON)], check=True,
                             capture_output=True, text=True).stdout.split()
        times.append(float(out[0]))
        loaded = " ".join(out[1:])
    print(f"import queltah: median {statistics.median(times):.3f} s, best {min(times):.3f} s "
          f"over {len(times)} processes; modules it loaded: {loaded or 'none of those'}")


if __name__ == "__main__":
    main()
