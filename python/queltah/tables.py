"""The network of an open Project as pandas tables: nodes, links, patterns,
curves, controls, rules, options and time parameters.

Values are those the library's queries give, in the units of the network's
file; patterns and curves are named by their IDs. Every table is read anew
from the library, so it shows each change and edit made before.
"""

import ctypes

from ._lazy import numpy as np

from . import vocabulary as vocab

# Node quantities that only storage nodes have: a junction's entry is NaN
# (the library gives 0 for it, or refuses it).
STORAGE_ONLY = ("tank_level", "initial_volume", "mix_model", "mix_zone_volume",
                "tank_diameter", "min_volume", "volume_curve", "min_level", "max_level",
                "mix_fraction", "tank_kbulk")
NODE_COLUMNS = ("type",) + vocab.NODE_PROPERTIES + ("x", "y")
LINK_COLUMNS = ("type", "start", "end") + vocab.LINK_PROPERTIES + ("vertices",)
CONTROL_COLUMNS = ("type", "link", "setting", "node", "level")


class NetworkTables:
    """The table properties of Project (a mixin: Project provides _call, _lib,
    the ID lists and the counts)."""

    # ---- values of every element

    def _all_values(self, kind, code):
        """Every node's or link's value of one code (float64, NaN where the
        library refuses the element)."""
        n = len(self._node_ids if kind == "node" else self._link_ids)
        buffer = (ctypes.c_float * max(n, 1))()
        self._call("QTgetnodevalues" if kind == "node" else "QTgetlinkvalues", int(code), buffer)
        return np.frombuffer(buffer, dtype=np.float32, count=n).astype(np.float64)

    def _ids_of(self, indices, ids):
        """IDs of 1-based indices, None for 0 (no pattern, no curve)."""
        table = np.array([None] + list(ids), dtype=object)
        indices = np.nan_to_num(np.asarray(indices, dtype=np.float64), nan=0.0).astype(np.int64)
        return table[np.clip(indices, 0, len(ids))]

    @property
    def nodes(self):
        """A DataFrame of the nodes indexed by ID: `type` ("junction",
        "reservoir" or "tank"), every property the node queries give
        (NODE_PROPERTIES) in the file's units (pattern, source_pattern and
        volume_curve as IDs, None when there is none; source values NaN for a
        node without a source; storage-only quantities NaN for a junction),
        and the map position `x`, `y` (NaN without one). The current results
        (demand, head, ...) are in node_values() and Results."""
        import pandas as pd
        n = len(self._node_ids)
        junctions = n - self.count("tanks")
        types = np.empty(n, dtype=object)
        types[:junctions] = "junction"
        for i in range(junctions + 1, n + 1):
            types[i - 1] = self.node_type(i)
        columns = {"type": types}
        for name in vocab.NODE_PROPERTIES:
            values = self._all_values("node", vocab.NODE_VALUES[name])
            if name in STORAGE_ONLY:
                values[:junctions] = np.nan
            columns[name] = values
        patterns = self.pattern_ids
        for name in vocab.PATTERN_VALUED:
            columns[name] = self._ids_of(columns[name], patterns)
        curves = columns["volume_curve"]
        columns["volume_curve"] = self._ids_of(
            curves, self.curve_ids if np.nansum(curves) > 0 else [])
        x, y = self._coordinates()
        columns["x"], columns["y"] = x, y
        return pd.DataFrame(columns, index=pd.Index(list(self._node_ids), name="node"))

    @property
    def links(self):
        """A DataFrame of the links indexed by ID: `type` (see LINK_TYPES),
        `start` and `end` node IDs, every property the link queries give
        (LINK_PROPERTIES) in the file's units, and `vertices`, the list of
        (x, y) points of the link's drawn path from start to end. The current
        results (flow, status, ...) are in link_values() and Results."""
        import pandas as pd
        n = len(self._link_ids)
        kind, a, b = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        refs = ctypes.byref(kind), ctypes.byref(a), ctypes.byref(b)
        lib = self._selected()
        get_type, get_nodes = lib.TKgetlinktype, lib.TKgetlinknodes
        types = np.empty(n, dtype=np.int64)
        ends = np.empty((n, 2), dtype=np.int64)
        for k in range(1, n + 1):
            get_type(k, refs[0])
            get_nodes(k, refs[1], refs[2])
            types[k - 1] = kind.value
            ends[k - 1] = a.value, b.value
        node_ids = np.array(self._node_ids, dtype=object)
        columns = {"type": np.array(vocab.LINK_TYPES, dtype=object)[types],
                   "start": node_ids[ends[:, 0] - 1], "end": node_ids[ends[:, 1] - 1]}
        for name in vocab.LINK_PROPERTIES:
            columns[name] = self._all_values("link", vocab.LINK_VALUES[name])
        columns["vertices"] = self._vertices()
        return pd.DataFrame(columns, index=pd.Index(list(self._link_ids), name="link"))

    def _coordinates(self):
        n = len(self._node_ids)
        x, y = np.empty(n), np.empty(n)
        cx, cy = ctypes.c_double(), ctypes.c_double()
        rx, ry = ctypes.byref(cx), ctypes.byref(cy)
        get = self._selected().QTgetcoord
        for i in range(1, n + 1):
            get(i, rx, ry)
            x[i - 1], y[i - 1] = cx.value, cy.value
        return x, y

    def _vertices(self):
        n = len(self._link_ids)
        count = ctypes.c_int()
        cx, cy = ctypes.c_double(), ctypes.c_double()
        rc, rx, ry = ctypes.byref(count), ctypes.byref(cx), ctypes.byref(cy)
        lib = self._selected()
        get_count, get = lib.QTgetvertexcount, lib.QTgetvertex
        out = np.empty(n, dtype=object)
        for k in range(1, n + 1):
            get_count(k, rc)
            points = []
            for v in range(1, count.value + 1):
                get(k, v, rx, ry)
                points.append((cx.value, cy.value))
            out[k - 1] = points
        return out

    def coordinates(self, node):
        """The map position (x, y) of a node; (nan, nan) without one."""
        x, y = ctypes.c_double(), ctypes.c_double()
        self._call("QTgetcoord", self.node_index(node), ctypes.byref(x), ctypes.byref(y))
        return x.value, y.value

    def set_coordinates(self, node, x, y):
        """Set the map position of a node (NaN for both removes it)."""
        self._call("QTsetcoord", self.node_index(node), float(x), float(y))

    def vertices(self, link):
        """The vertices of a link's drawn path, a list of (x, y)."""
        index = self.link_index(link)
        count = ctypes.c_int()
        self._call("QTgetvertexcount", index, ctypes.byref(count))
        x, y = ctypes.c_double(), ctypes.c_double()
        points = []
        for v in range(1, count.value + 1):
            self._call("QTgetvertex", index, v, ctypes.byref(x), ctypes.byref(y))
            points.append((x.value, y.value))
        return points

    def set_vertices(self, link, points):
        """Replace the vertices of a link by `points`, (x, y) pairs ([] removes them)."""
        points = [(float(x), float(y)) for x, y in points]
        xs = (ctypes.c_double * max(len(points), 1))(*(p[0] for p in points))
        ys = (ctypes.c_double * max(len(points), 1))(*(p[1] for p in points))
        self._call("QTsetvertices", self.link_index(link), xs, ys, len(points))

    # ---- patterns and curves

    @property
    def patterns(self):
        """A DataFrame of the time patterns indexed by ID: `length` and
        `multipliers` (a list)."""
        import pandas as pd
        ids = self.pattern_ids
        multipliers = [self.pattern(i) for i in range(1, len(ids) + 1)]
        return pd.DataFrame({"length": [len(m) for m in multipliers], "multipliers": multipliers},
                            index=pd.Index(ids, name="pattern"))

    @property
    def curve_ids(self):
        """The IDs of the curves, in index order."""
        return [self._id("QTgetcurveid", i) for i in range(1, self.count("curves") + 1)]

    def curve_index(self, curve):
        """1-based index of a curve given by ID (an int is returned as it is)."""
        if isinstance(curve, (int, np.integer)):
            return int(curve)
        value = ctypes.c_int()
        self._call("QTgetcurveindex", self._encode(curve), ctypes.byref(value), item=curve)
        return value.value

    def curve(self, curve):
        """The points of a curve given by ID or index, as (x, y) arrays."""
        index = self.curve_index(curve)
        length = ctypes.c_int()
        self._call("QTgetcurvelen", index, ctypes.byref(length))
        n = length.value
        x, y = (ctypes.c_float * max(n, 1))(), (ctypes.c_float * max(n, 1))()
        self._call("QTgetcurve", index, n, ctypes.byref(length), x, y)
        return (np.frombuffer(x, dtype=np.float32, count=n).astype(np.float64),
                np.frombuffer(y, dtype=np.float32, count=n).astype(np.float64))

    # ---- controls and rules

    @property
    def controls(self):
        """A DataFrame of the simple controls indexed by number (1-based), with
        the columns of Control: type, link (None when disabled), setting,
        node (None for a time control) and level (seconds for a time control)."""
        import pandas as pd
        rows = [self.control(c) for c in range(1, self.count("controls") + 1)]
        return pd.DataFrame(rows, columns=list(CONTROL_COLUMNS),
                            index=pd.RangeIndex(1, len(rows) + 1, name="control"))

    def rule(self, index):
        """The text of rule `index` (1-based), its lines as an input file holds them."""
        length = ctypes.c_int()
        self._call("QTgetrule", int(index), None, 0, ctypes.byref(length))
        buffer = ctypes.create_string_buffer(length.value + 1)
        self._call("QTgetrule", int(index), buffer, len(buffer), ctypes.byref(length))
        return self._decode(buffer.value)

    @property
    def rules(self):
        """A DataFrame of the rules indexed by rule ID, in evaluation order,
        with their `text`."""
        import pandas as pd
        count = ctypes.c_int()
        self._call("QTgetrulecount", ctypes.byref(count))
        texts = [self.rule(r) for r in range(1, count.value + 1)]
        ids = [text.split(None, 2)[1] if len(text.split(None, 2)) > 1 else "" for text in texts]
        return pd.DataFrame({"text": texts}, index=pd.Index(ids, name="rule"))

    # ---- options and times

    @property
    def options(self):
        """The analysis options as a Series: the OPTIONS by name, flow_units,
        quality (kind) and trace_node."""
        import pandas as pd
        values = {name: self.option(name) for name in vocab.OPTIONS}
        kind, trace = self.quality_type
        values.update(flow_units=self.flow_units, quality=kind, trace_node=trace)
        return pd.Series(values, name="option", dtype=object)

    @property
    def times(self):
        """The time parameters as a Series in seconds, by name; `statistic` as
        a word and `periods` as a count."""
        import pandas as pd
        values = {name: self.time_parameter(name) for name in vocab.TIME_PARAMETERS}
        values["statistic"] = vocab.STATISTICS[values["statistic"]]
        return pd.Series(values, name="time", dtype=object)

    # ---- graph and map

    def to_networkx(self):
        """The network as a networkx MultiDiGraph (see graph.to_networkx)."""
        from .graph import to_networkx
        return to_networkx(self)

    def geojson(self):
        """The network as a GeoJSON FeatureCollection dict (see graph.geojson)."""
        from .graph import geojson
        return geojson(self)

    def to_geojson(self, path):
        """Write the network as GeoJSON to `path` (see graph.to_geojson)."""
        from .graph import to_geojson
        return to_geojson(self, path)
