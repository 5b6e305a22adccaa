"""Results of an analysis as pandas tables, with their unit labels and exports."""

import json
import math
from pathlib import Path

from ._lazy import numpy as np

NODE_QUANTITIES = ("demand", "head", "pressure", "quality")
# Link arrays of the output file, in their order in a reporting period.
LINK_FILE_QUANTITIES = ("flow", "velocity", "headloss", "quality", "status", "setting",
                        "reaction", "friction")
# "energy" is not in the output file: Project.run() gathers it at each reporting time.
LINK_QUANTITIES = LINK_FILE_QUANTITIES + ("energy",)

# The library's flow units (QTgetflowunitsinfo) by code: words, labels and
# units per cfs, written out here so that read_output needs no library; a test
# holds them to the library's.
FLOW_UNITS = ("CFS", "GPM", "MGD", "IMGD", "AFD", "LPS", "LPM", "MLD", "CMH", "CMD")
FLOW_LABELS = ("cfs", "gpm", "mgd", "Imgd", "a-f/d", "L/s", "Lpm", "ML/d", "m3/h", "m3/d")
FLOW_FACTORS = (1.0, 448.831, 0.64632, 0.5382, 1.9837, 28.317, 1699.0, 2.4466, 101.94, 2446.6)
PRESSURE_UNITS = ("PSI", "KPA", "METERS")
PRESSURE_LABELS = ("psi", "kPa", "m")
QUALITY_TYPES = ("none", "chem", "age", "trace")
STATISTICS = ("none", "average", "minimum", "maximum", "range")
LINK_TYPES = ("cvpipe", "pipe", "pump", "prv", "psv", "pbv", "fcv", "tcv", "gpv")
STATUS_TEXTS = ("closed because cannot deliver head", "temporarily closed", "closed", "open",
                "active", "open but exceeds maximum flow", "open but cannot deliver flow",
                "open but cannot deliver pressure", "filling", "emptying")
ENERGY_COLUMNS = ("utilization", "efficiency", "kwh_per_volume", "average_kw", "peak_kw",
                  "cost_per_day")


def unit_labels(flow_units, pressure_units, quality_type, quality_units):
    """Unit label of every result quantity, as the report prints them.

    Node and link quantities share the keys where they share the unit (demand
    and flow; quality of nodes and links). The head loss of a pipe is per 1000
    length units; that of a pump or valve is a head difference ("ft" or "m").
    """
    si = flow_units >= 5
    length = "m" if si else "ft"
    flow = FLOW_LABELS[flow_units] if 0 <= flow_units < len(FLOW_LABELS) else ""
    pressure = PRESSURE_LABELS[pressure_units] if 0 <= pressure_units < 3 else ""
    quality = quality_units if quality_type != 0 else ""
    return {
        "demand": flow, "head": length, "pressure": pressure, "quality": quality,
        "flow": flow, "velocity": "m/s" if si else "fps",
        # One table holds both: pipes per 1000 length units, others a head.
        "headloss": f"/1000{length} (pipes), {length} (pumps, valves)",
        "status": "", "setting": "",
        "reaction": quality_units + "/日" if quality_type == 1 else "",
        "friction": "", "energy": "kW",
        "elevation": length, "length": length, "diameter": "mm" if si else "in",
    }


class Tables(dict):
    """Result tables by quantity name; an unknown name says which exist."""

    def __missing__(self, name):
        known = ", ".join(self)
        hint = ("; link energy is gathered by Project.run(), the output file holds none"
                if name == "energy" else "")
        raise KeyError(f"no {name!r} table (there are: {known}){hint}")


# A cell a spreadsheet would take for a formula begins with one of these.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def spreadsheet_text(value):
    """A text cell as a CSV file holds it spreadsheet-safe: quoted by a
    leading apostrophe when a spreadsheet would run it as a formula (an ID
    or scenario name "=cmd|' /C calc'!A0", "@SUM(A1)"), as the
    spreadsheet-safety convention does; anything else as it is."""
    return "'" + value if isinstance(value, str) and value.startswith(FORMULA_STARTS) else value


class Results:
    """Node and link results of every reporting period.

    node[q] (q in "demand", "head", "pressure", "quality") and link[q] (q in
    "flow", "velocity", "headloss", "quality", "status", "setting",
    "reaction", "friction" and, for a run made by Project.run, "energy") are
    DataFrames indexed by the time in seconds of each reporting period, with
    one column per node or link ID, in the units of the network's file
    (units[q] gives the label). With a time statistic there is one row, at
    the report start, and `statistic` names it.

    Also: energy (pump energy summary by pump ID: utilization and efficiency
    in percent, kWh per volume, average and peak kW, cost per day),
    demand_charge, reaction_rates (average mass rates per hour: bulk, wall,
    tank, source), period_count, warning (the run's last warning code),
    title (3 lines), flow_units, pressure_units, quality_type, trace_node,
    chem_name, quality_units, report_start, report_step, duration (s), and
    the network tables nodes (elevation), links (ends, type, length,
    diameter) and tanks (area in square feet, 0 for a reservoir).
    """

    def __init__(self, node, link, units, **info):
        self.node = Tables(node)
        self.link = Tables(link)
        self.units = units
        self.statistic = info.pop("statistic", "none")
        self.energy = info.pop("energy", None)
        self.info = info

    @property
    def times(self):
        """The time in seconds of each reporting period."""
        return next(iter(self.node.values())).index

    @property
    def node_ids(self):
        """The node IDs of the tables' columns."""
        return list(next(iter(self.node.values())).columns)

    @property
    def link_ids(self):
        """The link IDs of the tables' columns."""
        return list(next(iter(self.link.values())).columns)

    def __getattr__(self, name):
        info = self.__dict__.get("info", {})
        if name in info:
            return info[name]
        raise AttributeError(name)

    def __repr__(self):
        return (f"<Results: {len(self.times)} periods, {len(self.node_ids)} nodes, "
                f"{len(self.link_ids)} links>")

    def _tables(self):
        for group, tables in (("node", self.node), ("link", self.link)):
            for quantity, frame in tables.items():
                yield group, quantity, frame

    def to_si(self):
        """The same results in SI units: lengths, elevations, heads and
        pressures in m (pressure as metres of water), flows and demands in
        m3/s, velocities in m/s, pipe diameters in m, tank areas in m2;
        `units` says so. The head loss of a pipe stays per 1000 lengths
        (a ratio); that of a pump or valve, a head difference, becomes m.
        Quality, status, setting, reaction, friction and energy keep their
        units. Returns a new Results."""
        f = _si_factors(self.info["flow_units"], self.info["pressure_units"])
        node = {q: t.copy() for q, t in self.node.items()}
        link = {q: t.copy() for q, t in self.link.items()}
        for q in ("demand", "demand_deficit"):
            if q in node:
                node[q] *= f["flow"]
        node["head"] *= f["length"]
        node["pressure"] *= f["pressure"]
        link["flow"] *= f["flow"]
        link["velocity"] *= f["length"]
        links = self.info["links"]
        head_differences = [k for k in link["headloss"].columns
                            if links.at[k, "type"] not in ("cvpipe", "pipe")]
        link["headloss"][head_differences] *= f["length"]
        info = dict(self.info)
        nodes, links, tanks = info["nodes"].copy(), links.copy(), info["tanks"].copy()
        nodes["elevation"] *= f["length"]
        links["length"] *= f["length"]
        links["diameter"] *= f["diameter"]
        tanks["area"] *= METRES_PER_FOOT ** 2  # held in square feet whatever the units
        info.update(nodes=nodes, links=links, tanks=tanks, flow_units="CMS",
                    pressure_units="METERS")
        units = dict(self.units)
        units.update(SI_UNITS)
        return Results(node, link, units, statistic=self.statistic, energy=self.energy, **info)

    def to_csv(self, directory):
        """Write one CSV file per table (node_head.csv, link_flow.csv, ...,
        energy.csv) and units.csv into `directory`; returns the paths."""
        import pandas as pd
        directory = Path(directory)
        directory.mkdir(parents=True, exist_ok=True)
        paths = []
        for group, quantity, frame in self._tables():
            path = directory / f"{group}_{quantity}.csv"
            # The columns are the network's IDs, which its file chose.
            frame.rename(columns=spreadsheet_text).to_csv(path, float_format="%r")
            paths.append(path)
        if self.energy is not None:
            path = directory / "energy.csv"
            self.energy.rename(index=spreadsheet_text).to_csv(path, float_format="%r")
            paths.append(path)
        path = directory / "units.csv"
        pd.Series(self.units, name="unit").rename_axis("quantity").to_csv(path)
        paths.append(path)
        return paths

    def to_dict(self):
        """Plain-Python form of the results (the JSON export)."""

        def number(value):
            value = float(value)
            return None if math.isnan(value) else value

        def table(frame):
            return {str(column): [number(v) for v in frame[column].to_numpy()]
                    for column in frame.columns}

        out = {
            "statistic": self.statistic,
            "times": [int(t) for t in self.times],
            "units": dict(self.units),
            "node": {q: table(f) for q, f in self.node.items()},
            "link": {q: table(f) for q, f in self.link.items()},
        }
        if self.energy is not None:
            out["energy"] = {str(pump): {c: number(v) for c, v in row.items()}
                             for pump, row in self.energy.iterrows()}
        return out

    def to_json(self, path):
        """Write the results as one JSON file (see to_dict)."""
        with open(path, "w", encoding="utf-8") as file:
            json.dump(self.to_dict(), file, ensure_ascii=False)
        return Path(path)


# The library's cubic metres per second per cfs (its LPS factor over 1000),
# so that SI values agree with its own conversions.
CMS_PER_CFS = 0.028317
METRES_PER_FOOT = 0.3048
# A pressure per foot of water (specific gravity 1) in each pressure unit:
# psi, kPa, and metres of water (the library's factors).
PRESSURE_PER_FOOT = {"PSI": 0.4333, "KPA": 2.9876035, "METERS": 0.3048}
SI_UNITS = {"demand": "m3/s", "demand_deficit": "m3/s", "head": "m", "pressure": "m", "flow": "m3/s",
            "velocity": "m/s", "headloss": "/1000m (pipes), m (pumps, valves)", "elevation": "m", "length": "m",
            "diameter": "m"}


def _si_factors(flow_units, pressure_units):
    """Multipliers from the file's units to SI, by quantity."""
    si_file = FLOW_UNITS.index(flow_units) >= 5
    length = 1.0 if si_file else METRES_PER_FOOT
    return {
        "flow": CMS_PER_CFS / FLOW_FACTORS[FLOW_UNITS.index(flow_units)],
        "length": length,
        # Pressure over its factor is feet of fluid times the specific gravity,
        # the same in each unit: feet of water.
        "pressure": METRES_PER_FOOT / PRESSURE_PER_FOOT[pressure_units],
        "diameter": 0.001 if si_file else 0.0254,
    }


def frame(values, times, ids, columns_name):
    """A results table: rows are reporting times, columns IDs, float64 values.
    `times` and `ids` may be Indexes made once for many tables: each table
    gets Index objects of its own over the same labels."""
    import pandas as pd

    def labels(items, name):
        # Renaming an Index shares its labels; making one infers their type.
        return items.rename(name) if isinstance(items, pd.Index) else pd.Index(items, name=name)

    return pd.DataFrame(np.asarray(values, dtype=np.float64), index=labels(times, "time"),
                        columns=labels(ids, columns_name))
