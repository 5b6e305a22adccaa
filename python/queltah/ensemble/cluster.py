"""Running scenarios on a Dask cluster: the base network shipped once per
worker by a worker plugin, the Ensemble that submits the scenarios, and the
ensemble command of the command line."""

import hashlib
import os
import sys
import tempfile
import uuid
from collections import deque
from pathlib import Path

from distributed import Client, LocalCluster, as_completed, get_worker
from distributed.diagnostics.plugin import WorkerPlugin
from distributed.scheduler import KilledWorker

from ..project import _solver_code
from .run import (NO_RESULT, Request, _complete, _frame, _progress_function, open_base,
                  run_scenario, write_csv, write_results)
from .scenarios import as_scenarios, read_scenarios


class BaseNetworkPlugin(WorkerPlugin):
    """Worker plugin that writes the base network once into a directory of
    the worker's own; the scenario tasks find it by the plugin's name."""

    def __init__(self, data, name):
        self.data = data
        self.name = name
        self.directory = None
        self.path = None
        self.opened = {}  # the base network open, by (solver, threads)

    def setup(self, worker):
        # Inside the worker's own directory, which Dask removes, also after a crash.
        self.directory = tempfile.mkdtemp(prefix="queltah-base-", dir=worker.local_directory)
        self.path = os.path.join(self.directory, "base.inp")
        with open(self.path, "wb") as file:
            file.write(self.data)
        self.data = None

    def base(self, solver, threads):
        """The base network, opened once for every task of this worker with
        the solver and threads given (None when it does not open)."""
        key = (solver, threads)
        if key not in self.opened:
            self.opened[key] = open_base(self.path, self.directory, solver, threads)
        return self.opened[key]

    def teardown(self, worker):
        for project in self.opened.values():
            if project is not None:
                project.close()
        self.opened = {}
        if self.directory:
            for entry in os.listdir(self.directory):
                os.remove(os.path.join(self.directory, entry))
            os.rmdir(self.directory)


def _worker_task(plugin_name, scenarios, request, solver="auto", threads=0):
    """The result rows of a batch of scenarios, run one after the other in
    this worker, on the base network its plugin wrote."""
    plugin = get_worker().plugins[plugin_name]
    # The library puts its scratch files into the current directory: keep
    # them in the worker's directory, where a killed worker's leftovers do
    # not litter the caller's.
    here = os.getcwd()
    os.chdir(plugin.directory)
    try:
        # Each scenario runs on a copy of the base network, opened once.
        opened = plugin.base(solver, threads)
        return [run_scenario(plugin.path, scenario, request, plugin.directory, solver, threads,
                             opened=opened)
                for scenario in scenarios]
    finally:
        os.chdir(here)


# Scenarios per task: enough tasks that each worker takes about eight (the
# last ones finish close together, and a worker that joins finds some
# left), at most MAX_BATCH, so that a small scenario does not pay a task's
# round trip through the scheduler alone.
TASKS_PER_WORKER = 8
MAX_BATCH = 32


def batch_size(scenarios, workers):
    """Scenarios per task for a run of `scenarios` on `workers` workers."""
    return max(1, min(MAX_BATCH, scenarios // (TASKS_PER_WORKER * max(1, workers))))


class Ensemble:
    """Runs scenarios of one base network on a Dask cluster.

    With neither `scheduler` nor `client`, starts a LocalCluster of `workers`
    processes (default: the machine's cores), one thread each, listening on
    127.0.0.1 only and without a dashboard. `scheduler` is the address of an
    existing scheduler (its workers must be able to import queltah and load
    the library); `client` an existing distributed.Client. Use as a context
    manager, or call close(); a cluster it started is shut down.

    `solver` and `threads` are those of Project, for every scenario:
    `threads` is the large solver's threads in each worker.
    """

    def __init__(self, base, workers=None, scheduler=None, client=None, security=None,
                 solver="auto", threads=0):
        _solver_code(solver, threads)  # refused here, not once per scenario
        self.solver = solver
        self.threads = threads
        self.base = Path(base)
        data = self.base.read_bytes()
        self._cluster = None
        self._own_client = client is None
        if client is not None:
            self.client = client
        elif scheduler is not None:
            self.client = Client(scheduler, security=security)
        else:
            workers = workers or os.cpu_count() or 1
            # No dashboard; the scheduler's plain HTTP server on loopback, any port.
            self._cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                         host="127.0.0.1", dashboard_address=None,
                                         worker_dashboard_address="127.0.0.1:0",
                                         scheduler_kwargs={"dashboard_address": "127.0.0.1:0"},
                                         silence_logs=40)
            self.client = Client(self._cluster)
        self.plugin_name = (f"queltah-base-{hashlib.sha256(data).hexdigest()[:12]}-"
                            f"{uuid.uuid4().hex[:8]}")
        self.client.register_worker_plugin(BaseNetworkPlugin(data, self.plugin_name),
                                           name=self.plugin_name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._own_client:
            self.client.close()
        elif self._cluster is None:
            # A shared cluster keeps running: remove this base network from its workers.
            self.client.unregister_worker_plugin(self.plugin_name)
        if self._cluster is not None:
            self._cluster.close()
            self._cluster = None

    def workers(self):
        """The number of workers the scheduler has now."""
        return len(self.client.scheduler_info().get("workers", {}))

    def run(self, scenarios, request=None, progress=None, batch=None):
        """Run the scenarios; one row per scenario, in their order.

        Each task runs a batch of `batch` scenarios one after the other on
        one worker (by default batch_size() for the workers there are now).
        A batch whose workers died running it is run again one scenario at
        a time, so that only a scenario that kills its worker each time gets
        no result (code NO_RESULT).

        progress: True to print the batch's progress on stderr, or a function
        (done, total, failed) called after each scenario that completes (those
        of a batch one after the other, as its rows arrive)."""
        request = request or Request()
        scenarios = as_scenarios(scenarios)
        report = _progress_function(progress)
        size = batch if batch is not None else batch_size(len(scenarios), self.workers())
        if size < 1:
            raise ValueError(f"batch must be at least 1, not {size}")
        run_id = uuid.uuid4().hex[:12]
        futures = {}

        def submit(numbers, retries=None):
            future = self.client.submit(_worker_task, self.plugin_name,
                                        [scenarios[k] for k in numbers], request, self.solver,
                                        self.threads,
                                        key=f"queltah-scenarios-{run_id}-{numbers[0]}-{len(numbers)}",
                                        pure=False)
            futures[future] = numbers, retries
            return future

        for first in range(0, len(scenarios), size):
            submit(list(range(first, min(first + size, len(scenarios)))))
        rows = [None] * len(scenarios)
        done = failed = 0
        try:
            pending = as_completed(list(futures))
            for future in pending:
                numbers, retries = futures.pop(future)
                try:
                    batch_rows = future.result()
                except KilledWorker as error:
                    batch_rows = None
                    if len(numbers) > 1:
                        # Run its scenarios again one at a time, so that a
                        # worker's death names the scenario that caused it.
                        retries = deque(numbers)
                    else:
                        batch_rows = [_complete(
                            {"scenario": scenarios[numbers[0]].name, "code": NO_RESULT,
                             "text": f"worker process died running it: {error}",
                             "warnings": ""}, request)]
                # Once gathered, a result need not stay in a worker's memory.
                future.release()
                if retries:
                    pending.add(submit([retries.popleft()], retries))
                if batch_rows is None:
                    continue
                for k, row in zip(numbers, batch_rows):
                    rows[k] = row
                    failed += not 0 <= row["code"] <= 100
                    done += 1
                    if report:
                        report(done, len(scenarios), failed)
        finally:
            # Interrupted: withdraw what has not run yet.
            for future in futures:
                future.cancel()
        return _frame(rows, request)


def run_ensemble(base, scenarios, request=None, workers=None, scheduler=None, progress=None,
                 output=None, solver="auto", threads=0):
    """Run scenarios on a new LocalCluster (or the scheduler at `scheduler`),
    return the results table and write it to `output` (CSV or JSON) if given.
    `solver` and `threads` (per worker) are those of Project."""
    with Ensemble(base, workers=workers, scheduler=scheduler, solver=solver,
                  threads=threads) as ensemble:
        table = ensemble.run(scenarios, request, progress)
    if output is not None:
        write_results(table, output)
    return table


# ---------------------------------------------------------------- command

def command(args):
    """`python -m queltah ensemble BASE.inp SCENARIOS.csv [--workers N]
    [--scheduler ADDRESS] [--solver S] [--threads N] [-o results.csv]`:
    progress on stderr, the results as CSV on stdout unless -o names a CSV
    or JSON file."""
    if args.workers is not None and args.workers < 1:
        raise ValueError("--workers must be at least 1")
    table = run_ensemble(args.base, read_scenarios(args.scenarios), workers=args.workers,
                         scheduler=args.scheduler, progress=True, output=args.output,
                         solver=args.solver, threads=args.threads)
    if not args.output:
        write_csv(table, sys.stdout)
    return 0
