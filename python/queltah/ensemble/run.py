"""Running scenarios in this process: one scenario's result row, the
summary columns of a run, a batch run serially, and results tables written
as CSV or JSON."""

import json
import math
import os
import shutil
import sys
import tempfile
import time
import uuid
import warnings
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pandas as pd

from ..errors import QueltahError, QueltahWarning
from ..project import Project
from ..results import spreadsheet_text
from .changes import apply_change
from .scenarios import as_scenarios

RESULT_COLUMNS = ("scenario", "code", "text", "min_pressure", "min_pressure_node",
                  "max_velocity", "max_velocity_link", "energy", "warnings")
# Code of a scenario that ended without a result code of the library: its
# Python function raised, or its worker process died each time it ran it.
NO_RESULT = -1


@dataclass(frozen=True)
class Request:
    """What each scenario returns besides the standard columns.

    series: (element, id, quantity) triples, e.g. ("node", "J1", "pressure");
        column "element:id:quantity" holds the values of every reporting
        period as a tuple.
    quality_nodes: node IDs; columns "quality:ID" (at the last reporting
        period) and "quality_max:ID" (largest over the periods).
    tank_levels: columns "tank_level:ID" for every tank: its level (head
        minus elevation) at the last reporting period.
    unserved: columns "unserved" (how many junctions) and "unserved_nodes"
        (their IDs, blank-separated): junctions whose pressure fell below
        service_pressure in a reporting period in which they had a demand.
    collect: a function (project, results) -> dict of extra columns.
    """

    series: tuple = ()
    quality_nodes: tuple = ()
    tank_levels: bool = False
    unserved: bool = False
    service_pressure: float = 0.0
    collect: object = None

    def __post_init__(self):
        object.__setattr__(self, "series", tuple(tuple(s) for s in self.series))
        object.__setattr__(self, "quality_nodes", tuple(str(i) for i in self.quality_nodes))


def open_base(base, directory, solver="auto", threads=0, confine=True):
    """The base network file opened as run_scenario opens it, to be given
    to run_scenario as `opened`; None when it does not open (each scenario
    then opens the file and records why it failed)."""
    output = os.path.join(directory, f"queltah-base-{os.getpid()}-{uuid.uuid4().hex}.out")
    try:
        return Project(str(base), report=os.devnull, output=output, solver=solver,
                       threads=threads, confine=directory if confine else None)
    except QueltahError:
        return None


def _scenario_project(base, opened, output, directory, solver, threads, confine):
    if opened is not None:
        return opened.copy(report=os.devnull, output=output)
    return Project(str(base), report=os.devnull, output=output, solver=solver, threads=threads,
                   confine=directory if confine else None)


def run_scenario(base, scenario, request=None, directory=None, solver="auto", threads=0,
                 confine=True, opened=None):
    """Run one scenario on the base network file and return its result row.

    The report goes to the null device and the output file to a file of its
    own in `directory` (by default a scratch folder of its own), removed after.
    `solver` and `threads` are those of Project. With `confine` (the default)
    every file the base network names (HYDRAULICS SAVE or USE, [REPORT] FILE)
    must lie in `directory`: a base network from others cannot write
    elsewhere on the workers. `opened`, the base as open_base opened it with
    the same arguments, is copied for the scenario instead of opening the
    file again, with the same results."""
    request = request or Request()
    row = {"scenario": scenario.name, "code": 0, "text": ""}
    own = directory is None
    if own:
        directory = tempfile.mkdtemp(prefix=f"queltah-{os.getpid()}-")
    output = os.path.join(directory, f"queltah-{os.getpid()}-{uuid.uuid4().hex}.out")
    caught = []
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", QueltahWarning)
            with _scenario_project(base, opened, output, directory, solver, threads,
                                   confine) as project:
                for change in scenario.changes:
                    apply_change(project, change)
                if scenario.function is not None:
                    scenario.function(project)
                results = project.run()
                row.update(summarize(results, request))
                if request.collect is not None:
                    row.update(request.collect(project, results))
    except QueltahError as error:
        row["code"], row["text"] = error.code, error.text
    except Exception as error:  # the scenario's own Python code failed
        row["code"], row["text"] = NO_RESULT, f"{type(error).__name__}: {error}"
    finally:
        if os.path.exists(output):
            os.remove(output)
        if own:
            shutil.rmtree(directory, ignore_errors=True)
    texts = []
    for entry in caught:
        if isinstance(entry.message, QueltahWarning):
            if row["code"] >= 0:
                row["code"] = max(row["code"], entry.message.code)
            if entry.message.text not in texts:
                texts.append(entry.message.text)
    row["warnings"] = "; ".join(texts)
    return _complete(row, request)


def _complete(row, request):
    """The row with every column of the request, NaN where there is no value."""
    for column in _columns(request):
        row.setdefault(column, np.nan)
    return row


def _columns(request):
    columns = list(RESULT_COLUMNS)
    if request.unserved:
        columns += ["unserved", "unserved_nodes"]
    for id_ in request.quality_nodes:
        columns += [f"quality:{id_}", f"quality_max:{id_}"]
    columns += [":".join(s) for s in request.series]
    return columns


def summarize(results, request):
    """The summary columns of one run's Results."""
    tanks = results.tanks
    storage = set(tanks.index)
    pressure = results.node["pressure"]
    junctions = [c for c in pressure.columns if c not in storage]
    row = {}
    values = pressure[junctions].to_numpy()
    if values.size:
        # First minimum in time order, then in node order.
        at = int(np.argmin(values))
        row["min_pressure"] = float(values.flat[at])
        row["min_pressure_node"] = junctions[at % len(junctions)]
    velocity = results.link["velocity"].to_numpy()
    if velocity.size:
        at = int(np.argmax(velocity))
        row["max_velocity"] = float(velocity.flat[at])
        row["max_velocity_link"] = results.link["velocity"].columns[at % velocity.shape[1]]
    row["energy"] = total_energy(results)
    if request.unserved:
        demand = results.node["demand"][junctions].to_numpy()
        short = ((values < request.service_pressure) & (demand > 0)).any(axis=0)
        ids = [j for j, s in zip(junctions, short) if s]
        row["unserved"] = len(ids)
        row["unserved_nodes"] = " ".join(ids)
    if request.tank_levels:
        head = results.node["head"]
        elevation = results.nodes["elevation"]
        for id_ in tanks.index[tanks["area"] > 0]:
            row[f"tank_level:{id_}"] = float(head[id_].iloc[-1] - elevation[id_])
    quality = results.node["quality"]
    for id_ in request.quality_nodes:
        row[f"quality:{id_}"] = float(quality[id_].iloc[-1])
        row[f"quality_max:{id_}"] = float(quality[id_].max())
    for element, id_, quantity in request.series:
        table = (results.node if element == "node" else results.link)[quantity]
        row[f"{element}:{id_}:{quantity}"] = tuple(float(v) for v in table[id_])
    return row


def total_energy(results):
    """Total pump energy of the run in kWh, from the energy section: each
    pump's average kW times its hours in use (the share of the duration in
    use; a run of duration 0 counts one hour, whose kWh are stored as is)."""
    energy = results.energy
    if energy is None or energy.empty:
        return 0.0
    hours = results.duration / 3600.0
    if hours <= 0:
        return float(energy["average_kw"].sum())
    return float((energy["average_kw"] * energy["utilization"] / 100.0 * hours).sum())


def _frame(rows, request):
    table = pd.DataFrame(rows)
    columns = _columns(request)
    extra = [c for c in table.columns if c not in columns]
    table = table.reindex(columns=columns + extra)
    table["code"] = table["code"].astype(int)
    return table.reset_index(drop=True)


def run_serial(base, scenarios, request=None, progress=None, solver="auto", threads=0):
    """Run the scenarios one by one in this process (no Dask): the reference
    for the distributed results. `solver` and `threads` are those of Project."""
    request = request or Request()
    scenarios = as_scenarios(scenarios)
    report = _progress_function(progress)
    rows = []
    failed = 0
    # One scratch folder for the batch, as a worker has one for its tasks.
    directory = tempfile.mkdtemp(prefix=f"queltah-{os.getpid()}-")
    try:
        for scenario in scenarios:
            rows.append(run_scenario(base, scenario, request, directory, solver=solver,
                                     threads=threads))
            failed += not 0 <= rows[-1]["code"] <= 100
            if report:
                report(len(rows), len(scenarios), failed)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return _frame(rows, request)


def _progress_function(progress):
    if progress is True:
        return _Printer()
    return progress or None


class _Printer:
    """Progress on stderr: a line at most every `interval` seconds and at the end."""

    def __init__(self, interval=1.0):
        self.interval = interval
        self.last = time.monotonic()

    def __call__(self, done, total, failed):
        now = time.monotonic()
        if done == total or now - self.last >= self.interval:
            self.last = now
            print(f"ensemble: {done}/{total} scenarios done, {failed} failed", file=sys.stderr,
                  flush=True)


def spreadsheet_safe(table):
    """The table with every text cell that a spreadsheet would run as a
    formula (a scenario named "=cmd|' /C calc'!A0", "@SUM(A1)") quoted by a
    leading apostrophe, as the spreadsheet-safety convention does; numbers
    are left as they are."""
    safe = table.copy()
    for column in safe.columns:
        if safe[column].dtype == object:
            safe[column] = safe[column].map(spreadsheet_text)
    return safe


def write_csv(table, target):
    """Write a results table as CSV, its text cells spreadsheet-safe."""
    spreadsheet_safe(table).to_csv(target, index=False, float_format="%r")


def write_results(table, path):
    """Write a results table as CSV or (by a .json extension) JSON records."""
    path = Path(path)
    if path.suffix.lower() == ".json":
        # json writes floats by repr, so they read back exactly; NaN is null.
        records = [{k: _plain(v) for k, v in row.items()} for row in table.to_dict("records")]
        with open(path, "w", encoding="utf-8") as file:
            json.dump(records, file, ensure_ascii=False, indent=1)
    else:
        write_csv(table, path)
    return path


def _plain(value):
    if isinstance(value, (tuple, list, np.ndarray)):
        return [_plain(v) for v in value]
    if isinstance(value, (float, np.floating)):
        return None if math.isnan(value) else float(value)
    if isinstance(value, np.integer):
        return int(value)
    return value
