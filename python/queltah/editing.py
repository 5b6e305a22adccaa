"""Editing the network of an open Project: adding, deleting and renaming
nodes and links, curves and rules.

Keyword arguments name the properties of the vocabulary (the columns of
Project.nodes and Project.links) in the units of the network's file. A new
element starts from the defaults an input line with only its required
fields gives, then takes the properties given. Edits are refused while a
solver is open (109). What is edited shows in the tables read after it and
is written by save().
"""

import ctypes

from ._lazy import numpy as np

from . import vocabulary as vocab
from .codes import TK_ERR_ILLEGAL_VALUE
from .errors import QueltahError

NODE_TYPE_CODES = dict(zip(vocab.NODE_TYPES, range(3)))
LINK_TYPE_CODES = dict(zip(vocab.LINK_TYPES, range(9)))
VALVE_TYPES = ("prv", "psv", "pbv", "fcv", "tcv", "gpv")
DELETE_MODES = {False: 0, True: 1}  # refuse, or delete the controls and rules with it

# The order in which a new tank takes its properties: its levels stay in
# order (lowest, initial, highest) and start at 0, so the highest comes
# first, then the initial level, then the lowest.
TANK_ORDER = ("elevation", "tank_diameter", "max_level", "tank_level", "min_level",
              "min_volume")


class NetworkEditing:
    """The editing methods of Project (a mixin: Project provides _call, the
    ID lists and the setters)."""

    # ---- nodes

    def add_junction(self, junction_id, *, x=None, y=None, **properties):
        """Add a junction; keyword arguments set its properties (elevation,
        base_demand, pattern, emitter, initial_quality, ...) and its map
        position x, y. Returns its index: junctions come before the
        reservoirs and tanks, whose indices move up by one."""
        return self._add_node(junction_id, "junction", x, y, properties)

    def add_reservoir(self, reservoir_id, *, head=None, x=None, y=None, **properties):
        """Add a reservoir of fixed `head`; other keyword arguments set its
        properties (pattern for its head pattern, initial_quality, ...).
        Returns its index (the last)."""
        if head is not None:
            properties["tank_level"] = head  # a reservoir's level is its head
        return self._add_node(reservoir_id, "reservoir", x, y, properties)

    def add_tank(self, tank_id, *, x=None, y=None, **properties):
        """Add a tank; keyword arguments set its properties (elevation,
        tank_diameter, min_level, max_level, tank_level for its initial level,
        min_volume, mix_model, mix_fraction, tank_kbulk, initial_quality, ...)
        in an order the library accepts. Returns its index (the last)."""
        return self._add_node(tank_id, "tank", x, y, properties)

    def _add_node(self, node_id, kind, x, y, properties):
        names = _property_names("node", properties)
        if (x is None) != (y is None):
            raise ValueError("a map position needs both x and y")
        index = ctypes.c_int()
        self._call("QTaddnode", self._encode(node_id), NODE_TYPE_CODES[kind], ctypes.byref(index),
                   item=node_id)
        self._node_added(self._id("TKgetnodeid", index.value), index.value)
        try:
            ordered = sorted(names, key=lambda n: TANK_ORDER.index(n) if n in TANK_ORDER
                             else len(TANK_ORDER))
            for name in ordered:
                self.set_node_value(index.value, name, names[name])
            if x is not None or y is not None:
                self.set_coordinates(index.value, x, y)
        except (QueltahError, ValueError):
            self.delete_node(index.value)  # a refused property leaves no half-made node
            raise
        return index.value

    def delete_node(self, node, cascade=False):
        """Delete a node and its links. A node named by a simple control or a
        rule is refused (404, 405) unless `cascade`, which deletes those
        controls and rules with it. Later nodes move down by one index."""
        index = self.node_index(node)
        self._call("QTdeletenode", index, DELETE_MODES[bool(cascade)], item=node)
        self._results_dropped()
        self._forget_ids()  # its links went with it

    def rename_node(self, node, new_id):
        """Give a node a new ID (215 when another element has it)."""
        self._rename("node", self.node_index(node), new_id, "QTsetnodeid", "TKgetnodeid")

    # ---- links

    def add_pipe(self, pipe_id, start, end, *, check_valve=False, vertices=None,
                 **properties):
        """Add a pipe from node `start` to node `end` (a check valve with
        `check_valve`); keyword arguments set its properties (length,
        diameter, roughness, minor_loss, initial_status, kbulk, kwall) and
        `vertices` its drawn path. Returns its index (the last)."""
        return self._add_link(pipe_id, "cvpipe" if check_valve else "pipe", start, end,
                              vertices, properties)

    def add_pump(self, pump_id, start, end, *, power=None, head_curve=None, vertices=None,
                 **properties):
        """Add a pump from `start` to `end`: a constant `power` (hp or kW) or
        a `head_curve` (a curve ID); keyword arguments set its other
        properties (initial_setting for its speed, initial_status). Returns
        its index (the last)."""
        def finish(index):
            if power is not None:
                self._call("QTsetpumppower", index, float(power))
            if head_curve is not None:
                self._call("QTsetlinkcurve", index, self.curve_index(head_curve))

        return self._add_link(pump_id, "pump", start, end, vertices, properties, finish)

    def add_valve(self, valve_id, start, end, type="prv", *, curve=None, vertices=None,
                  **properties):
        """Add a valve of `type` (prv, psv, pbv, fcv, tcv or gpv) from `start`
        to `end`; keyword arguments set its properties (diameter,
        initial_setting, minor_loss, initial_status); a gpv takes its
        head-loss `curve` (a curve ID). Returns its index (the last)."""
        kind = str(type).lower()
        if kind not in VALVE_TYPES:
            raise ValueError(f"unknown valve type {type!r}; known: {', '.join(VALVE_TYPES)}")
        def finish(index):
            if curve is not None:
                self._call("QTsetlinkcurve", index, self.curve_index(curve))

        return self._add_link(valve_id, kind, start, end, vertices, properties, finish)

    def _add_link(self, link_id, kind, start, end, vertices, properties, finish=None):
        names = _property_names("link", properties)
        index = ctypes.c_int()
        self._call("QTaddlink", self._encode(link_id), LINK_TYPE_CODES[kind],
                   self._encode(self._node_id(start)), self._encode(self._node_id(end)),
                   ctypes.byref(index), item=link_id)
        self._results_dropped()
        table = self._id_tables["link"]
        if table is not None:  # kept in step: adding many links stays linear
            table[0].append(self._id("TKgetlinkid", index.value))
            table[1][table[0][-1]] = index.value
        try:
            for name, value in names.items():
                self.set_link_value(index.value, name, value)
            if finish is not None:
                finish(index.value)
            if vertices is not None:
                self.set_vertices(index.value, vertices)
        except (QueltahError, ValueError):
            self.delete_link(index.value)  # a refused property leaves no half-made link
            raise
        return index.value

    def delete_link(self, link, cascade=False):
        """Delete a link. A link named by a simple control or a rule is
        refused (404, 405) unless `cascade`, which deletes those controls and
        rules with it. Later links move down by one index."""
        index = self.link_index(link)
        self._call("QTdeletelink", index, DELETE_MODES[bool(cascade)], item=link)
        self._results_dropped()
        table = self._id_tables["link"]
        if table is not None:
            ids, known = table
            del known[ids.pop(index - 1)]
            for k in range(index, len(ids) + 1):
                known[ids[k - 1]] = k

    def rename_link(self, link, new_id):
        """Give a link a new ID (215 when another element has it)."""
        self._rename("link", self.link_index(link), new_id, "QTsetlinkid", "TKgetlinkid")

    def _rename(self, kind, index, new_id, setter, getter):
        """Rename element `index` and keep its ID list and index in step."""
        self._call(setter, index, self._encode(new_id), item=new_id)
        table = self._id_tables[kind]
        if table is not None:
            ids, known = table
            del known[ids[index - 1]]
            ids[index - 1] = self._id(getter, index)
            known[ids[index - 1]] = index

    def _node_id(self, node):
        return self._id("TKgetnodeid", self.node_index(node))

    def _results_dropped(self):
        """An added or deleted element drops the saved results, as the library
        does: they hold the elements as they were, and the next results()
        asks for a run."""
        self._results_saved = False
        self._energy = self._deficit = None
        self._last_instant = None

    def _node_added(self, node_id, index):
        """Keep the node ID list in step with an added node at `index`."""
        self._results_dropped()
        table = self._id_tables["node"]
        if table is not None:
            ids, known = table
            ids.insert(index - 1, node_id)
            for i in range(index, len(ids) + 1):
                known[ids[i - 1]] = i

    # ---- curves and rules

    def add_curve(self, curve_id, x, y):
        """Add a curve with the points (x[i], y[i]), x strictly increasing, in
        the units of its use; returns its index. Points the library would
        refuse (202) add no curve."""
        xs, ys = _curve_points(x, y)
        if not (len(xs) and np.isfinite(xs).all() and np.isfinite(ys).all()
                and (np.diff(xs) > 0).all()):
            raise QueltahError(TK_ERR_ILLEGAL_VALUE, item=curve_id)
        self._call("QTaddcurve", self._encode(curve_id), item=curve_id)
        index = self.count("curves")
        self.set_curve(index, xs, ys)
        return index

    def set_curve(self, curve, x, y):
        """Replace the points of a curve (by ID or index); the pumps and tanks
        that use it follow (202, and nothing changes, when one cannot)."""
        x, y = _curve_points(x, y)
        xs = (ctypes.c_float * max(len(x), 1))(*x)
        ys = (ctypes.c_float * max(len(y), 1))(*y)
        self._call("QTsetcurve", self.curve_index(curve), xs, ys, len(x), item=curve)

    def add_rule(self, text):
        """Add a rule given as its text ("RULE id", "IF ...", "THEN ...",
        ...); it is evaluated after the existing rules."""
        self._call("QTaddrule", self._encode(text))

    def delete_rule(self, rule):
        """Delete a rule given by its ID or its 1-based index."""
        if not isinstance(rule, (int, np.integer)):
            ids = list(self.rules.index)
            if rule not in ids:
                raise QueltahError(407)
            rule = ids.index(rule) + 1
        self._call("QTdeleterule", int(rule))


def _curve_points(x, y):
    """The points of a curve as the library holds them (float32 arrays)."""
    x = np.asarray(x, dtype=np.float64).ravel()
    y = np.asarray(y, dtype=np.float64).ravel()
    if len(x) != len(y):
        raise ValueError(f"a curve needs as many y as x values ({len(x)} x, {len(y)} y)")
    return x.astype(np.float32), y.astype(np.float32)


def _property_names(kind, properties):
    """The properties of keyword arguments under their one names."""
    named = {}
    for name, value in properties.items():
        named[vocab.canonical(kind, name)] = value
    return named
