"""Scenario ensembles: many variants of one network, run in parallel on Dask.

A scenario is the base network plus a set of changes. Changes are data (rows
of element, id, property, value; see Change) or a Python function applied to
the open project, or both (the data first). Every scenario opens the base
network afresh, applies its changes, runs hydraulics and quality and returns
one row of results: its worst result code and its text, the warnings, the
standard summaries and whatever else the Request asks for.

Ensemble runs the scenarios as Dask tasks on worker processes (one thread
each, since the library serves one project per process): on a LocalCluster
bound to 127.0.0.1 by default, or on an existing scheduler given by address.
The base network is shipped once per worker through a worker plugin (a
replacement worker started after a crash receives it too). run_serial runs
the same scenarios one by one in this process; both give identical rows.

Connecting to a scheduler means trusting it: Dask exchanges pickled tasks and
results with its scheduler and workers. Use only schedulers you run or
trust, with Dask's TLS security where the network is not private.
"""

import hashlib
import json
import math
import os
import sys
import tempfile
import time
import uuid
import warnings
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
import pandas as pd
from distributed import Client, LocalCluster, as_completed, get_worker
from distributed.diagnostics.plugin import WorkerPlugin
from distributed.scheduler import KilledWorker

from .errors import QueltahError, QueltahWarning
from .project import Project

ELEMENTS = ("node", "link", "pattern", "option", "time")
TABLE_COLUMNS = ("scenario", "element", "id", "property", "value")
RESULT_COLUMNS = ("scenario", "code", "text", "min_pressure", "min_pressure_node",
                  "max_velocity", "max_velocity_link", "energy", "warnings")

# Parameter codes of the library header, by their lower-case names without
# the prefix. Result-only codes are kept so that the library itself refuses
# them (251), as it would for any host.
NODE_CODES = {
    "elevation": 0, "basedemand": 1, "pattern": 2, "emitter": 3, "initqual": 4,
    "sourcequal": 5, "sourcepat": 6, "sourcetype": 7, "tanklevel": 8, "demand": 9,
    "head": 10, "pressure": 11, "quality": 12, "sourcemass": 13, "initvolume": 14,
    "mixmodel": 15, "mixzonevol": 16, "tankdiam": 17, "minvolume": 18, "volcurve": 19,
    "minlevel": 20, "maxlevel": 21, "mixfraction": 22, "tank_kbulk": 23,
}
LINK_CODES = {
    "diameter": 0, "length": 1, "roughness": 2, "minorloss": 3, "initstatus": 4,
    "initsetting": 5, "kbulk": 6, "kwall": 7, "flow": 8, "velocity": 9, "headloss": 10,
    "status": 11, "setting": 12, "energy": 13,
}
OPTION_CODES = {"trials": 0, "accuracy": 1, "tolerance": 2, "emitexpon": 3, "demandmult": 4}
TIME_CODES = {
    "duration": 0, "hydstep": 1, "qualstep": 2, "patternstep": 3, "patternstart": 4,
    "reportstep": 5, "reportstart": 6, "rulestep": 7, "statistic": 8, "periods": 9,
}
QUALITY_TYPES = {"none": 0, "chem": 1, "age": 2, "trace": 3}

# Words accepted in place of the numeric value of some properties.
VALUE_WORDS = {
    "initstatus": {"closed": 0, "open": 1},
    "status": {"closed": 0, "open": 1},
    "sourcetype": {"concen": 0, "mass": 1, "setpoint": 2, "flowpaced": 3},
    "mixmodel": {"mix1": 0, "mixed": 0, "mix2": 1, "2comp": 1, "fifo": 2, "lifo": 3},
    "statistic": {"none": 0, "series": 0, "average": 1, "minimum": 2, "maximum": 3,
                  "range": 4},
}
PATTERN_VALUED = ("pattern", "sourcepat")

ILLEGAL_VALUE = 202
UNDEFINED = {"node": 203, "link": 204, "pattern": 205}
ILLEGAL_CODE = 251
# Code of a scenario that ended without a result code of the library: its
# Python function raised, or its worker process died each time it ran it.
NO_RESULT = -1


@dataclass(frozen=True)
class Change:
    """One change of a scenario, as in a row of a scenario table.

    element: "node", "link", "pattern", "option" or "time".
    id: the node, link or pattern ID (empty for options and times).
    property: the lower-case name of the header's parameter code without
        its prefix ("basedemand", "roughness", "initstatus", "duration", ...);
        for an option also "qualtype" (value "none", "age", "chem [name
        [units]]" or "trace NODE"); for a pattern "factors" (the whole
        pattern, numbers separated by blanks, commas or semicolons; an
        unknown pattern ID is added) or a period number 1, 2, ...
    value: a number, or its text; links take "open"/"closed" as statuses,
        "pattern" and "sourcepat" take a pattern ID, time parameters take
        seconds or h:mm[:ss], "sourcetype", "mixmodel" and "statistic" their
        keyword.
    """

    element: str
    id: str
    property: str
    value: object

    def __str__(self):
        where = f"{self.element} {self.id}" if self.id else self.element
        return f"{where} {self.property} = {self.value}"


@dataclass(frozen=True)
class Scenario:
    """A named scenario: data changes and/or a function called with the open
    project (after the data changes, before the run). A function must be
    importable or picklable by cloudpickle to run on workers."""

    name: str
    changes: tuple = ()
    function: object = None

    def __post_init__(self):
        object.__setattr__(self, "name", str(self.name))
        object.__setattr__(self, "changes", tuple(_as_change(c) for c in self.changes))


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


# ---------------------------------------------------------------- scenarios

def _as_change(item):
    if isinstance(item, Change):
        return item
    if isinstance(item, dict):
        return Change(str(item.get("element", "")).strip().lower(),
                      _text(item.get("id", "")), str(item.get("property", "")).strip().lower(),
                      item.get("value"))
    element, id_, prop, value = item
    return Change(str(element).strip().lower(), _text(id_), str(prop).strip().lower(), value)


def _text(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    return str(value).strip()


def scenarios_from_rows(rows):
    """Scenarios from rows of (scenario, element, id, property, value) - a
    DataFrame, or an iterable of mappings or sequences - in the order in
    which each scenario name first appears."""
    if isinstance(rows, pd.DataFrame):
        missing = [c for c in TABLE_COLUMNS if c not in rows.columns]
        if missing:
            raise ValueError(f"scenario table lacks the columns {', '.join(missing)}")
        rows = rows[list(TABLE_COLUMNS)].itertuples(index=False, name=None)
    grouped = {}
    for row in rows:
        if isinstance(row, dict):
            name, change = row.get("scenario"), _as_change(row)
        else:
            name, change = row[0], _as_change(row[1:])
        grouped.setdefault(_text(name), []).append(change)
    return [Scenario(name, changes) for name, changes in grouped.items()]


def _from_mapping(name, described):
    """A scenario from {"node": {ID: {property: value}}, "link": ..., "pattern":
    ..., "option": {property: value}, "time": {...}, "function": f}."""
    changes = []
    for element, entries in described.items():
        if element in ("function", "scenario", "name"):
            continue
        if element in ("option", "time"):
            changes += [Change(element, "", p, v) for p, v in entries.items()]
        else:
            for id_, properties in entries.items():
                changes += [Change(element, str(id_), p, v) for p, v in properties.items()]
    return Scenario(name, changes, described.get("function"))


def as_scenarios(described):
    """Normalise scenarios given as a DataFrame of changes, a mapping of
    names to scenarios, or a list of them. A scenario is a Scenario, a
    callable, a list of changes, or a mapping by element (see _from_mapping)."""
    if isinstance(described, (str, os.PathLike)):
        return read_scenarios(described)
    if isinstance(described, pd.DataFrame):
        return scenarios_from_rows(described)
    if isinstance(described, dict):
        items = list(described.items())
    else:
        items = [(None, s) for s in described]
    out = []
    for number, (name, item) in enumerate(items, 1):
        if isinstance(item, Scenario):
            out.append(item if name is None else Scenario(name, item.changes, item.function))
            continue
        if name is None:
            name = item.get("scenario", item.get("name")) if isinstance(item, dict) else None
            name = number if name is None else name
        if callable(item):
            out.append(Scenario(name, (), item))
        elif isinstance(item, dict):
            out.append(_from_mapping(name, item))
        else:
            out.append(Scenario(name, item))
    names = [s.name for s in out]
    if len(set(names)) != len(names):
        raise ValueError("scenario names must be unique")
    return out


def read_scenarios(path):
    """Scenarios from a CSV file or a JSON row set (a list of objects) with
    the columns scenario, element, id, property, value. IDs and values are
    read as text, so "01" stays "01"."""
    path = Path(path)
    if path.suffix.lower() == ".json":
        with open(path, encoding="utf-8") as file:
            rows = json.load(file)
        if not isinstance(rows, list):
            raise ValueError(f"{path}: expected a list of change objects")
        return scenarios_from_rows(rows)
    table = pd.read_csv(path, dtype=str, keep_default_na=False, skipinitialspace=True)
    table.columns = [c.strip().lower() for c in table.columns]
    return scenarios_from_rows(table)


# ----------------------------------------------------------- change values

def _number(value):
    if isinstance(value, str):
        value = value.strip()
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(value)
    return number


def _seconds(value):
    """Seconds from a number of seconds or an h:mm[:ss] text."""
    if isinstance(value, str) and ":" in value:
        parts = [int(p) for p in value.strip().split(":")]
        if len(parts) > 3 or any(p < 0 for p in parts):
            raise ValueError(value)
        parts += [0] * (3 - len(parts))
        return parts[0] * 3600 + parts[1] * 60 + parts[2]
    number = _number(value)
    if number != int(number):
        raise ValueError(value)
    return int(number)


def _coded(prop, value):
    words = VALUE_WORDS.get(prop)
    if words and isinstance(value, str) and value.strip().lower() in words:
        return float(words[value.strip().lower()])
    return _number(value)


class _ChangeError(Exception):
    def __init__(self, code, change):
        self.code = code
        self.change = change


def _find_pattern(project, pattern_id):
    """Index of a pattern ID, 0 when there is none."""
    try:
        return project.pattern_index(pattern_id) if pattern_id else 0
    except QueltahError:
        return 0


def _pattern_index(project, value, change):
    """Pattern index of a pattern ID, or a number that is no ID (0: none)."""
    index = _find_pattern(project, _text(value))
    if index:
        return float(index)
    try:
        return _number(value)
    except ValueError:
        raise _ChangeError(UNDEFINED["pattern"], change) from None


def apply_change(project, change):
    """Apply one change to an open project; QueltahError on a refusal."""
    try:
        _apply(project, change)
    except _ChangeError as refused:
        raise QueltahError(refused.code, _change_text(refused.code, change)) from None
    except QueltahError as error:
        raise QueltahError(error.code, _change_text(error.code, change)) from None
    except (ValueError, TypeError):
        raise QueltahError(ILLEGAL_VALUE, _change_text(ILLEGAL_VALUE, change)) from None


def _change_text(code, change):
    return f"{QueltahError(code).text} ({change})"


def _apply(project, change):
    element, prop, value = change.element, change.property, change.value
    if element not in ELEMENTS:
        raise _ChangeError(ILLEGAL_CODE, change)
    if element == "option":
        if prop == "qualtype":
            words = str(value).split()
            kind = QUALITY_TYPES.get(words[0].lower()) if words else None
            if kind is None:
                raise _ChangeError(ILLEGAL_VALUE, change)
            rest = words[1:] + ["", ""]
            if kind == QUALITY_TYPES["trace"]:
                project.set_quality_type(kind, "", "", rest[0])
            else:
                project.set_quality_type(kind, rest[0], rest[1], "")
            return
        if prop not in OPTION_CODES:
            raise _ChangeError(ILLEGAL_CODE, change)
        project.set_option(OPTION_CODES[prop], _number(value))
        return
    if element == "time":
        if prop not in TIME_CODES:
            raise _ChangeError(ILLEGAL_CODE, change)
        code = TIME_CODES[prop]
        project.set_time_parameter(code, int(_coded(prop, value)) if prop == "statistic"
                                   else _seconds(value))
        return
    if element == "pattern":
        _apply_pattern(project, change)
        return
    index = (project.node_index if element == "node" else project.link_index)(change.id)
    codes = NODE_CODES if element == "node" else LINK_CODES
    if prop not in codes:
        raise _ChangeError(ILLEGAL_CODE, change)
    number = (_pattern_index(project, value, change) if element == "node" and prop in PATTERN_VALUED
              else _coded(prop, value))
    setter = project.set_node_value if element == "node" else project.set_link_value
    setter(index, codes[prop], number)


def _apply_pattern(project, change):
    prop = change.property
    index = _find_pattern(project, change.id)
    if prop == "factors":
        text = str(change.value).replace(",", " ").replace(";", " ")
        factors = [_number(v) for v in text.split()]
        if not factors:
            raise _ChangeError(ILLEGAL_VALUE, change)
        if not index:
            index = project.add_pattern(change.id)
        project.set_pattern(index, factors)
        return
    if not prop.isdigit():
        raise _ChangeError(ILLEGAL_CODE, change)
    if not index:
        raise _ChangeError(UNDEFINED["pattern"], change)
    project.set_pattern_value(index, int(prop), _number(change.value))


# ------------------------------------------------------------- one scenario

def run_scenario(base, scenario, request=None, directory=None):
    """Run one scenario on the base network file and return its result row.

    The report goes to the null device and the output file to a file of its
    own in `directory` (the temporary directory by default), removed after."""
    request = request or Request()
    row = {"scenario": scenario.name, "code": 0, "text": ""}
    directory = directory or tempfile.gettempdir()
    output = os.path.join(directory, f"queltah-{os.getpid()}-{uuid.uuid4().hex}.out")
    caught = []
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", QueltahWarning)
            with Project(str(base), report=os.devnull, output=output) as project:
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


# ------------------------------------------------------------------ batches

def _frame(rows, request):
    table = pd.DataFrame(rows)
    columns = _columns(request)
    extra = [c for c in table.columns if c not in columns]
    table = table.reindex(columns=columns + extra)
    table["code"] = table["code"].astype(int)
    return table.reset_index(drop=True)


def run_serial(base, scenarios, request=None, progress=None):
    """Run the scenarios one by one in this process (no Dask): the reference
    for the distributed results."""
    request = request or Request()
    scenarios = as_scenarios(scenarios)
    report = _progress_function(progress)
    rows = []
    failed = 0
    for scenario in scenarios:
        rows.append(run_scenario(base, scenario, request))
        failed += not 0 <= rows[-1]["code"] <= 100
        if report:
            report(len(rows), len(scenarios), failed)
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


def write_results(table, path):
    """Write a results table as CSV or (by a .json extension) JSON records."""
    path = Path(path)
    if path.suffix.lower() == ".json":
        # json writes floats by repr, so they read back exactly; NaN is null.
        records = [{k: _plain(v) for k, v in row.items()} for row in table.to_dict("records")]
        with open(path, "w", encoding="utf-8") as file:
            json.dump(records, file, ensure_ascii=False, indent=1)
    else:
        table.to_csv(path, index=False, float_format="%r")
    return path


def _plain(value):
    if isinstance(value, (tuple, list, np.ndarray)):
        return [_plain(v) for v in value]
    if isinstance(value, (float, np.floating)):
        return None if math.isnan(value) else float(value)
    if isinstance(value, np.integer):
        return int(value)
    return value


class BaseNetworkPlugin(WorkerPlugin):
    """Worker plugin that writes the base network once into a directory of
    the worker's own; the scenario tasks find it by the plugin's name."""

    def __init__(self, data, name):
        self.data = data
        self.name = name
        self.directory = None
        self.path = None

    def setup(self, worker):
        # Inside the worker's own directory, which Dask removes, also after a crash.
        self.directory = tempfile.mkdtemp(prefix="queltah-base-", dir=worker.local_directory)
        self.path = os.path.join(self.directory, "base.inp")
        with open(self.path, "wb") as file:
            file.write(self.data)
        self.data = None

    def teardown(self, worker):
        if self.directory:
            for entry in os.listdir(self.directory):
                os.remove(os.path.join(self.directory, entry))
            os.rmdir(self.directory)


def _worker_task(plugin_name, scenario, request):
    plugin = get_worker().plugins[plugin_name]
    # The library puts its scratch files into the current directory: keep
    # them in the worker's directory, where a killed worker's leftovers do
    # not litter the caller's.
    here = os.getcwd()
    os.chdir(plugin.directory)
    try:
        return run_scenario(plugin.path, scenario, request, plugin.directory)
    finally:
        os.chdir(here)


class Ensemble:
    """Runs scenarios of one base network on a Dask cluster.

    With neither `scheduler` nor `client`, starts a LocalCluster of `workers`
    processes (default: the machine's cores), one thread each, listening on
    127.0.0.1 only and without a dashboard. `scheduler` is the address of an
    existing scheduler (its workers must be able to import queltah and load
    the library); `client` an existing distributed.Client. Use as a context
    manager, or call close(); a cluster it started is shut down.
    """

    def __init__(self, base, workers=None, scheduler=None, client=None, security=None):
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

    def run(self, scenarios, request=None, progress=None):
        """Run the scenarios; one row per scenario, in their order.

        progress: True to print the batch's progress on stderr, or a function
        (done, total, failed) called after each scenario that completes."""
        request = request or Request()
        scenarios = as_scenarios(scenarios)
        report = _progress_function(progress)
        batch = uuid.uuid4().hex[:12]
        futures = {}
        for number, scenario in enumerate(scenarios):
            future = self.client.submit(_worker_task, self.plugin_name, scenario, request,
                                        key=f"queltah-scenario-{batch}-{number}", pure=False)
            futures[future] = number
        rows = [None] * len(scenarios)
        failed = 0
        try:
            for future in as_completed(list(futures)):
                number = futures.pop(future)
                try:
                    row = future.result()
                except KilledWorker as error:
                    row = _complete({"scenario": scenarios[number].name, "code": NO_RESULT,
                                     "text": f"worker process died running it: {error}",
                                     "warnings": ""}, request)
                # Once gathered, a result need not stay in a worker's memory.
                future.release()
                rows[number] = row
                failed += not 0 <= row["code"] <= 100
                if report:
                    report(len(scenarios) - len(futures), len(scenarios), failed)
        finally:
            # Interrupted: withdraw what has not run yet.
            for future in futures:
                future.cancel()
        return _frame(rows, request)


def run_ensemble(base, scenarios, request=None, workers=None, scheduler=None, progress=None,
                 output=None):
    """Run scenarios on a new LocalCluster (or the scheduler at `scheduler`),
    return the results table and write it to `output` (CSV or JSON) if given."""
    with Ensemble(base, workers=workers, scheduler=scheduler) as ensemble:
        table = ensemble.run(scenarios, request, progress)
    if output is not None:
        write_results(table, output)
    return table


# ---------------------------------------------------------------- command

def command(args):
    """`python -m queltah ensemble BASE.inp SCENARIOS.csv [--workers N]
    [--scheduler ADDRESS] [-o results.csv]`: progress on stderr, the results
    as CSV on stdout unless -o names a CSV or JSON file."""
    if args.workers is not None and args.workers < 1:
        raise ValueError("--workers must be at least 1")
    table = run_ensemble(args.base, read_scenarios(args.scenarios), workers=args.workers,
                         scheduler=args.scheduler, progress=True, output=args.output)
    if not args.output:
        table.to_csv(sys.stdout, index=False, float_format="%r")
    return 0
