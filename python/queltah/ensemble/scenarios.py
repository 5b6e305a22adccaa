"""Scenarios: a name, data changes (rows of element, id, property, value)
and an optional function of the open project; read from tables, CSV or JSON
row sets, mappings or lists."""

import json
import math
import os
from dataclasses import dataclass
from pathlib import Path

import pandas as pd

ELEMENTS = ("node", "link", "pattern", "option", "time")
TABLE_COLUMNS = ("scenario", "element", "id", "property", "value")


@dataclass(frozen=True)
class Change:
    """One change of a scenario, as in a row of a scenario table.

    element: "node", "link", "pattern", "option" or "time".
    id: the node, link or pattern ID (empty for options and times).
    property: a name of the vocabulary, as Project and its tables use it
        ("base_demand", "roughness", "initial_status", "duration",
        "hydraulic_step", ...; the header's names such as "basedemand" and
        "initstatus" are aliases, and case does not matter); for an option
        also "qualtype" (value "none", "age", "chem [name [units]]" or
        "trace NODE"); for a pattern "factors" (the whole pattern, numbers
        separated by blanks, commas or semicolons; an unknown pattern ID is
        added) or a period number 1, 2, ...
    value: a number, or its text; links take "open"/"closed" as statuses,
        "pattern" and "source_pattern" take a pattern ID, time parameters
        take seconds or h:mm[:ss], "source_type", "mix_model" and
        "statistic" their keyword.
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
