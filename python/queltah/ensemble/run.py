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
from types import SimpleNamespace

import numpy as np
import pandas as pd

from ..errors import QueltahError, QueltahWarning
from ..output import read_arrays
from ..project import Project
from ..results import (ENERGY_COLUMNS, LINK_FILE_QUANTITIES, NODE_QUANTITIES, Results,
                       spreadsheet_text)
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
                project._solve()
                if request.series or request.collect is not None:
                    # Series may name the tables only run() gathers (energy).
                    results = project.results()
                    row.update(summarize(results, request))
                    if request.collect is not None:
                        row.update(request.collect(project, results))
                else:
                    row.update(summarize(read_arrays(project.output_path), request))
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
    """The summary columns of one run: of its Results, or of the arrays of
    its output file as output.read_arrays gives them, from which it takes
    the same values without making the tables (a request for series needs
    the Results: they may name the link energy that only Project.run
    gathers)."""
    view = _view(results)
    storage = set(view.tank_ids)
    junction_at = [k for k, node in enumerate(view.node_ids) if node not in storage]
    junctions = [view.node_ids[k] for k in junction_at]
    row = {}
    values = view.node("pressure")[:, junction_at]
    if values.size:
        # First minimum in time order, then in node order.
        at = int(np.argmin(values))
        row["min_pressure"] = float(values.flat[at])
        row["min_pressure_node"] = junctions[at % len(junctions)]
    velocity = view.link("velocity")
    if velocity.size:
        at = int(np.argmax(velocity))
        row["max_velocity"] = float(velocity.flat[at])
        row["max_velocity_link"] = view.link_ids[at % velocity.shape[1]]
    row["energy"] = _kwh(view.average_kw, view.utilization, view.duration)
    if request.unserved:
        demand = view.node("demand")[:, junction_at]
        short = ((values < request.service_pressure) & (demand > 0)).any(axis=0)
        ids = [j for j, s in zip(junctions, short) if s]
        row["unserved"] = len(ids)
        row["unserved_nodes"] = " ".join(ids)
    if request.tank_levels:
        head = view.node("head")
        for id_, area in zip(view.tank_ids, view.tank_areas):
            if area > 0:
                k = view.node_at[id_]
                row[f"tank_level:{id_}"] = float(_last(head[:, k]) - view.elevations[k])
    quality = view.node("quality")
    for id_ in request.quality_nodes:
        column = quality[:, view.node_at[id_]]
        row[f"quality:{id_}"] = float(_last(column))
        kept = column[~np.isnan(column)]  # the largest value, skipping NaN as pandas does
        row[f"quality_max:{id_}"] = float(kept.max()) if kept.size else math.nan
    for element, id_, quantity in request.series:
        table = (results.node if element == "node" else results.link)[quantity]
        row[f"{element}:{id_}:{quantity}"] = tuple(float(v) for v in table[id_])
    return row


def _last(column):
    """The value of the last reporting period; a run without periods has
    none, and raises what a table's .iloc[-1] raises."""
    if not len(column):
        raise IndexError("single positional indexer is out-of-bounds")
    return column[-1]


def _view(results):
    """What summarize reads of a Results or of read_arrays' arrays, alike:
    float64 arrays over (periods, elements) by quantity, the IDs, the tanks
    and elevations, and the energy section."""
    if isinstance(results, Results):
        node_ids = list(results.node["pressure"].columns)
        return SimpleNamespace(
            node_ids=node_ids, link_ids=list(results.link["velocity"].columns),
            node_at={id_: k for k, id_ in enumerate(node_ids)},
            node=lambda q: results.node[q].to_numpy(), link=lambda q: results.link[q].to_numpy(),
            tank_ids=list(results.tanks.index), tank_areas=results.tanks["area"].to_numpy(),
            elevations=results.nodes["elevation"].reindex(node_ids).to_numpy(),
            **_pumps(results))
    out = results
    pumps = np.array(out.pump_values, dtype=np.float64).reshape(len(out.pump_links), 6)
    return SimpleNamespace(
        node_ids=out.node_ids, link_ids=out.link_ids,
        node_at={id_: k for k, id_ in enumerate(out.node_ids)},
        node=lambda q: out.node_block[:, NODE_QUANTITIES.index(q), :].astype(np.float64),
        link=lambda q: out.link_block[:, LINK_FILE_QUANTITIES.index(q), :].astype(np.float64),
        tank_ids=[out.node_ids[k - 1] for k in out.tank_nodes],
        tank_areas=out.tank_areas.astype(np.float64),
        elevations=out.elevations.astype(np.float64),
        average_kw=pumps[:, ENERGY_COLUMNS.index("average_kw")],
        utilization=pumps[:, ENERGY_COLUMNS.index("utilization")], duration=out.duration)


def _pumps(results):
    """The pumps' average kW and utilization and the duration of a Results."""
    energy = results.energy
    if energy is None:
        return {"average_kw": np.zeros(0), "utilization": np.zeros(0),
                "duration": results.duration}
    return {"average_kw": energy["average_kw"].to_numpy(np.float64),
            "utilization": energy["utilization"].to_numpy(np.float64),
            "duration": results.duration}


def total_energy(results):
    """Total pump energy of the run in kWh, from the energy section: each
    pump's average kW times its hours in use (the share of the duration in
    use; a run of duration 0 counts one hour, whose kWh are stored as is)."""
    pumps = _pumps(results)
    return _kwh(pumps["average_kw"], pumps["utilization"], pumps["duration"])


def _kwh(average_kw, utilization, duration):
    """Total kWh of the pumps' average kW and utilization (percent), each
    a float64 array; NaN counts as nothing, as in a table's sum."""
    if not len(average_kw):
        return 0.0
    hours = duration / 3600.0
    if hours <= 0:
        return float(np.nansum(average_kw))
    return float(np.nansum(average_kw * utilization / 100.0 * hours))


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
