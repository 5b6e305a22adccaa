#!/usr/bin/python3
"""Ensemble throughput: scenarios per second on 1, 2, 4, 8 local workers.

Generates a network with build/netgen (about 1,000 junctions, 24 h), makes
reproducible scenarios (base demands and roughnesses changed), and runs the
whole batch on a LocalCluster of each size after a warm-up. Prints the
seconds, scenarios per second, the speedup over one worker, the efficiency
(speedup / workers) and the machine's load average after each size, and
checks that every size gives the same results table.

On a machine that others load, the workers wait for cores: it also prints
the share of the workers' wall time spent in tasks ("busy"), the share of
that on a core ("cpu"), the task time and the workers' CPU time per
scenario, and the efficiency the workers would reach on free cores ("cpu
eff"): per scenario, their CPU time plus the time they waited for tasks,
at one worker over that at this size.

    /usr/bin/python3 bench/ensemble_bench.py [--scenarios 1000] [--workers 1,2,4,8]
        [--network tests/data/ky10.inp] [--batch N]

--batch sets the scenarios per task (default: Ensemble.run's choice for the
workers of each size; 1 gives one task per scenario).

First, in this process and without Dask, it times one scenario as the
workers run it, on a copy of the base network opened once, beside the same
scenario on a fresh open of the file (the medians of --serial scenarios
each, interleaved), and checks that the rows are equal.
"""

import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))

import queltah  # noqa: E402
from queltah import ensemble as ens  # noqa: E402
from distributed import get_task_stream  # noqa: E402


def make_scenarios(path, count, seed):
    rng = random.Random(seed)
    with queltah.Project(path) as project:
        junctions = [n for n in project.node_ids if project.node_type(n) == "junction"]
        pipes = [k for k in project.link_ids if project.link_type(k) == "pipe"]
    scenarios = []
    for k in range(count):
        changes = [("node", j, "basedemand", f"{rng.uniform(0, 50):.3f}")
                   for j in rng.sample(junctions, 5)]
        changes += [("link", p, "roughness", f"{rng.uniform(80, 140):.1f}")
                    for p in rng.sample(pipes, 5)]
        scenarios.append(ens.Scenario(f"s{k:04d}", changes))
    return scenarios, len(junctions), len(pipes)


def per_scenario(base, scenarios, folder):
    """Median seconds of one scenario on a copy of the open base and on a
    fresh open, interleaved; and whether their rows are equal."""
    opened = ens.run.open_base(base, folder)
    copied, fresh, same = [], [], True
    try:
        for scenario in scenarios:
            start = time.perf_counter()
            a = ens.run_scenario(base, scenario, None, folder, opened=opened)
            copied.append(time.perf_counter() - start)
            start = time.perf_counter()
            b = ens.run_scenario(base, scenario, None, folder)
            fresh.append(time.perf_counter() - start)
            same = same and a == b
    finally:
        opened.close()
    return statistics.median(copied), statistics.median(fresh), same


def _cpu_seconds():
    """CPU seconds this worker process has used (run on each worker)."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def _compute_seconds(records):
    """Seconds the workers spent computing tasks, from a task stream."""
    return sum(part["stop"] - part["start"] for record in records
               for part in record["startstops"] if part["action"] == "compute")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--junctions", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scenarios", type=int, default=1000)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--network", help="use this network instead of a generated one")
    parser.add_argument("--batch", type=int, help="scenarios per task")
    parser.add_argument("--serial", type=int, default=40,
                        help="scenarios of the in-process comparison (0: none)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="queltah-bench-") as scratch:
        base = args.network
        if base is None:
            base = str(Path(scratch) / "net.inp")
            subprocess.run([str(ROOT / "build" / "netgen"), "--junctions", str(args.junctions),
                            "--seed", str(args.seed), "--output", base], check=True)
        scenarios, junctions, pipes = make_scenarios(base, args.scenarios, args.seed)
        print(f"network {base}: {junctions} junctions, {pipes} pipes; "
              f"{len(scenarios)} scenarios; load average {os.getloadavg()[0]:.1f}")
        if args.serial:
            copied, fresh, same = per_scenario(base, scenarios[:args.serial], scratch)
            print(f"one scenario in process: {copied * 1e3:.1f} ms on a copy, {fresh * 1e3:.1f} ms "
                  f"on a fresh open ({copied / fresh:.3f}); rows {'equal' if same else 'DIFFER'}")
        reference = None
        first = first_bound = None
        print(f"{'workers':>7} {'seconds':>8} {'scen/s':>8} {'speedup':>8} {'speedup/w':>9} "
              f"{'load':>6} {'busy':>6} {'cpu':>6} {'ms/scen':>9} {'cpu ms':>8} {'cpu eff':>8}")
        for workers in (int(w) for w in args.workers.split(",")):
            with ens.Ensemble(base, workers=workers) as ensemble:
                ensemble.client.wait_for_workers(workers)
                # Load the library on every worker.
                ensemble.run(scenarios[:2 * workers], batch=1)
                cpu = sum(ensemble.client.run(_cpu_seconds).values())
                with get_task_stream(ensemble.client) as stream:
                    start = time.perf_counter()
                    table = ensemble.run(scenarios, batch=args.batch)
                    seconds = time.perf_counter() - start
                cpu = sum(ensemble.client.run(_cpu_seconds).values()) - cpu
                busy = _compute_seconds(stream.data)
            rate = len(scenarios) / seconds
            first = first or rate * 1.0 / workers
            speedup = rate / first
            # Worker-seconds per scenario on free cores: the workers' CPU
            # time, plus the time they waited for tasks.
            bound = (cpu + workers * seconds - busy) / len(scenarios)
            first_bound = first_bound or bound
            print(f"{workers:>7} {seconds:>8.2f} {rate:>8.1f} {speedup:>8.2f} "
                  f"{speedup / workers:>9.2f} {os.getloadavg()[0]:>6.1f} "
                  f"{busy / (workers * seconds):>6.2f} {cpu / busy:>6.2f} "
                  f"{busy / len(scenarios) * 1e3:>9.1f} {cpu / len(scenarios) * 1e3:>8.1f} "
                  f"{first_bound / bound:>8.2f}", flush=True)
            if reference is None:
                reference = table
            elif not table.equals(reference):
                print("  results differ from the first run", flush=True)
        failed = int((~reference["code"].between(0, 100)).sum())
        print(f"failed scenarios: {failed}; codes: {sorted(set(reference['code']))}")


if __name__ == "__main__":
    main()
