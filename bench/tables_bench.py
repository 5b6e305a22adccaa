#!/usr/bin/python3
"""Python tables and edits on a large network: the seconds Project.nodes and
Project.links take on a network of N junctions (build/netgen, with a map
position for every node added), and the seconds of k add_pipe calls (with
k add_junction calls) for k = 2,500, 5,000 and 10,000, with the seconds per
thousand calls, which stay level when the calls are linear.

    /usr/bin/python3 bench/tables_bench.py [--junctions 100000]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
os.environ.setdefault("QUELTAH_LIBRARY", str(ROOT / "build" / "libqueltah.so"))

import queltah  # noqa: E402


def best_of(action, repeats=3):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--junctions", type=int, default=100000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "net.inp"
        subprocess.run([str(ROOT / "build" / "netgen"), "--junctions", str(args.junctions),
                        "--output", str(path)], check=True)
        with queltah.Project(path) as project:
            for k, node in enumerate(project.node_ids):  # a map position for every node
                project.set_coordinates(node, k % 1000, k // 1000)
            print(f"{project.node_count} nodes, {project.link_count} links")
            print(f"Project.nodes  {best_of(lambda: project.nodes):.3f} s")
            print(f"Project.links  {best_of(lambda: project.links):.3f} s")
        for count in (2500, 5000, 10000):
            with queltah.Project(path) as project:
                previous = project.node_ids[0]
                start = time.perf_counter()
                for k in range(count):
                    project.add_junction(f"B{k}", elevation=10)
                    project.add_pipe(f"BP{k}", previous, f"B{k}", length=10)
                    previous = f"B{k}"
                seconds = time.perf_counter() - start
            print(f"{count} add_junction + add_pipe  {seconds:.2f} s  "
                  f"({1000 * seconds / count:.3f} s per 1000)")


if __name__ == "__main__":
    main()
