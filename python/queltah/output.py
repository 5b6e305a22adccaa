"""Reader of the binary output file; needs neither the library nor an open project.

Layout (little-endian 32-bit integers and floats): a prolog (15 integers,
titles, file names, chemical name and units, IDs, link ends and types, tank
nodes and areas, elevations, lengths, diameters), an energy section (per
pump its link index and 6 values, then the demand charge), the reporting
periods (4 node arrays and 8 link arrays each), and an epilog (4 average
reaction rates, the period count, the warning code and the signature).
"""

from pathlib import Path
from types import SimpleNamespace

from ._lazy import numpy as np

from .errors import OutputFileError, decode
from .results import (ENERGY_COLUMNS, FLOW_UNITS, LINK_FILE_QUANTITIES, LINK_TYPES,
                      NODE_QUANTITIES, PRESSURE_UNITS, QUALITY_TYPES, STATISTICS, Results, frame,
                      unit_labels)

SIGNATURE = 516114521
VERSION = 20012
PROLOG_INTS = 15
EPILOG_BYTES = 28


class _Cursor:
    """Reads typed little-endian items from a file image, with bounds checks."""

    def __init__(self, data, path):
        self.data = data
        self.at = 0
        self.path = path

    def take(self, size, what):
        if self.at + size > len(self.data):
            raise OutputFileError(f"{self.path}: output file cut short in {what} "
                                  f"(needs {self.at + size} bytes, has {len(self.data)})")
        chunk = self.data[self.at:self.at + size]
        self.at += size
        return chunk

    def ints(self, n, what):
        return np.frombuffer(self.take(4 * n, what), dtype="<i4", count=n).astype(np.int64)

    def floats(self, n, what):
        return np.frombuffer(self.take(4 * n, what), dtype="<f4", count=n)

    def texts(self, n, size, what):
        return decode_cells(self.take(n * size, what), n, size)


def decode_cells(raw, n, size):
    """The texts of n fixed-width cells of GBK bytes, each cut at its first
    zero, as decode() gives them one by one. They are decoded in one call,
    joined by zeros: a zero is a character of its own in GBK, so the decoder
    takes up each cell afresh after it, and a cell's last bytes, when they
    are an unfinished character, give the one replacement character they
    give alone. Were a zero ever not kept as a separator, the count of the
    texts would show it, and the cells are decoded one by one."""
    if not n:
        return []
    cells = np.frombuffer(raw, dtype=np.uint8, count=n * size).reshape(n, size)
    zero = cells == 0
    # Each cell's length: up to its first zero, or the whole cell.
    lengths = np.where(zero.any(axis=1), zero.argmax(axis=1), size)
    kept = cells.copy()
    kept[np.arange(size) >= lengths[:, np.newaxis]] = 0
    # numpy's fixed-width bytes drop the trailing zeros: each cell as cut.
    cut = kept.view(f"S{size}").ravel().tolist()
    texts = decode(b"\0".join(cut)).split("\0")
    if len(texts) != n:
        texts = [decode(cell) for cell in cut]
    return texts


def read_output(path):
    """Read a binary output file into a Results (every table but link energy).

    Raises OutputFileError, naming what is wrong, for a file that is not an
    output file, is cut short, was not completed or is inconsistent.
    """
    return _results(read_arrays(path))


def read_arrays(path):
    """The output file's contents as read_output checks and reads them, as
    arrays and lists (no tables): `node_block` (periods, 4, nodes) and
    `link_block` (periods, 8, links) of float32 in the orders of
    NODE_QUANTITIES and LINK_FILE_QUANTITIES, `times`, `node_ids`,
    `link_ids`, and the prolog, energy section and epilog fields."""
    path = Path(path)
    data = path.read_bytes()
    cur = _Cursor(data, path)
    head = cur.ints(PROLOG_INTS, "the prolog")
    (signature, version, n_nodes, n_tanks, n_links, n_pumps, n_valves, quality_type, trace_node,
     flow_units, pressure_units, statistic, report_start, report_step, duration) = head.tolist()
    if signature != SIGNATURE:
        raise OutputFileError(f"{path}: not an output file (signature {signature}, "
                              f"expected {SIGNATURE})")
    if version != VERSION:
        raise OutputFileError(f"{path}: output file version {version}, this reader knows {VERSION}")
    counts_ok = (n_nodes >= 0 and n_links >= 0 and 0 <= n_tanks <= n_nodes
                 and 0 <= n_pumps <= n_links and 0 <= n_valves <= n_links)
    codes_ok = (0 <= quality_type < len(QUALITY_TYPES) and 0 <= flow_units <= 9
                and 0 <= pressure_units <= 2 and 0 <= statistic < len(STATISTICS)
                and 0 <= trace_node <= n_nodes and report_step >= 0)
    prolog_size = 884 + 36 * n_nodes + 52 * n_links + 8 * n_tanks
    if not counts_ok or not codes_ok:
        raise OutputFileError(f"{path}: damaged prolog (counts or codes out of range)")
    if prolog_size + 28 * n_pumps + 4 + EPILOG_BYTES > len(data):
        raise OutputFileError(f"{path}: output file cut short: its prolog and energy section "
                              f"need {prolog_size + 28 * n_pumps + 4} bytes, "
                              f"the file has {len(data)}")

    title = cur.texts(3, 80, "the title")
    input_file, report_file2 = cur.texts(2, 260, "the file names")
    chem_name, quality_units = cur.texts(2, 32, "the chemical name")
    node_ids = cur.texts(n_nodes, 32, "the node IDs")
    link_ids = cur.texts(n_links, 32, "the link IDs")
    from_nodes = cur.ints(n_links, "the link start nodes")
    to_nodes = cur.ints(n_links, "the link end nodes")
    link_types = cur.ints(n_links, "the link types")
    tank_nodes = cur.ints(n_tanks, "the tank nodes")
    tank_areas = cur.floats(n_tanks, "the tank areas")
    elevations = cur.floats(n_nodes, "the elevations")
    lengths = cur.floats(n_links, "the lengths")
    diameters = cur.floats(n_links, "the diameters")
    ends = np.concatenate([from_nodes, to_nodes, tank_nodes])
    if ends.size and (ends.min() < 1 or ends.max() > n_nodes):
        raise OutputFileError(f"{path}: damaged prolog (a link end or tank refers to no node)")
    if link_types.size and (link_types.min() < 0 or link_types.max() >= len(LINK_TYPES)):
        raise OutputFileError(f"{path}: damaged prolog (an unknown link type)")

    pump_links, pump_values = [], []
    for _ in range(n_pumps):
        pump_links.append(int(cur.ints(1, "the energy section")[0]))
        pump_values.append(cur.floats(6, "the energy section"))
    demand_charge = float(cur.floats(1, "the energy section")[0])
    if any(not 1 <= k <= n_links for k in pump_links):
        raise OutputFileError(f"{path}: damaged energy section (a pump refers to no link)")
    results_offset = cur.at

    tail = _Cursor(data[len(data) - EPILOG_BYTES:], path)
    rates = tail.floats(4, "the epilog")
    periods, warning, closing = tail.ints(3, "the epilog").tolist()
    if closing != SIGNATURE:
        raise OutputFileError(f"{path}: output file cut short or not completed "
                              "(no closing signature)")
    period_values = 4 * n_nodes + 8 * n_links
    expected = results_offset + 4 * period_values * periods + EPILOG_BYTES
    if periods < 0 or expected != len(data):
        raise OutputFileError(f"{path}: damaged output file: {periods} reporting periods need "
                              f"{expected} bytes, the file has {len(data)}")

    block = np.frombuffer(data, dtype="<f4", count=period_values * periods,
                          offset=results_offset).reshape(periods, period_values)
    if statistic != 0:
        times = [report_start] * periods
    else:
        times = [report_start + k * report_step for k in range(periods)]
    return SimpleNamespace(
        version=version, quality_type=quality_type, trace_node=trace_node,
        flow_units=flow_units, pressure_units=pressure_units, statistic=statistic,
        report_start=report_start, report_step=report_step, duration=duration,
        valve_count=n_valves, title=title, input_file=input_file, report_file2=report_file2,
        chem_name=chem_name, quality_units=quality_units, node_ids=node_ids, link_ids=link_ids,
        from_nodes=from_nodes, to_nodes=to_nodes, link_types=link_types, tank_nodes=tank_nodes,
        tank_areas=tank_areas, elevations=elevations, lengths=lengths, diameters=diameters,
        pump_links=pump_links, pump_values=pump_values, demand_charge=demand_charge,
        rates=rates, periods=periods, warning=warning, times=times,
        node_block=block[:, :4 * n_nodes].reshape(periods, 4, n_nodes),
        link_block=block[:, 4 * n_nodes:].reshape(periods, 8, n_links))


def energy_table(out):
    """The pump energy summary of read_arrays' `out` as a table by pump ID."""
    import pandas as pd
    return pd.DataFrame(np.array(out.pump_values, dtype=np.float64).reshape(len(out.pump_links), 6),
                        index=pd.Index([out.link_ids[k - 1] for k in out.pump_links], name="pump"),
                        columns=list(ENERGY_COLUMNS))


def _results(out):
    """The Results of read_arrays' `out`."""
    import pandas as pd
    node_ids, link_ids, times = out.node_ids, out.link_ids, out.times
    node_block, link_block = out.node_block, out.link_block
    # The row and column labels are made once and shared by every table
    # (an Index is immutable; each table gets its own Index object).
    time_index = pd.Index(times, name="time")
    node_columns, link_columns = pd.Index(node_ids, name="node"), pd.Index(link_ids, name="link")
    node = {q: frame(node_block[:, k, :], time_index, node_columns, "node")
            for k, q in enumerate(NODE_QUANTITIES)}
    link = {q: frame(link_block[:, k, :], time_index, link_columns, "link")
            for k, q in enumerate(LINK_FILE_QUANTITIES)}

    energy = energy_table(out)
    node_table = pd.DataFrame({
        "elevation": out.elevations.astype(np.float64),
    }, index=pd.Index(node_columns, name="node"))
    node_array, type_array = node_columns.to_numpy(), np.array(LINK_TYPES, dtype=object)
    link_table = pd.DataFrame({
        "from_node": node_array[out.from_nodes - 1],
        "to_node": node_array[out.to_nodes - 1],
        "type": type_array[out.link_types],
        "length": out.lengths.astype(np.float64),
        "diameter": out.diameters.astype(np.float64),
    }, index=pd.Index(link_columns, name="link"))
    tank_table = pd.DataFrame({"area": out.tank_areas.astype(np.float64)},
                              index=pd.Index(node_array[out.tank_nodes - 1], name="node"))
    return Results(
        node, link, unit_labels(out.flow_units, out.pressure_units, out.quality_type,
                                out.quality_units),
        statistic=STATISTICS[out.statistic], energy=energy, demand_charge=out.demand_charge,
        version=out.version, title=out.title, input_file=out.input_file,
        report_file2=out.report_file2, quality_type=QUALITY_TYPES[out.quality_type],
        trace_node=node_ids[out.trace_node - 1] if out.trace_node > 0 else None,
        chem_name=out.chem_name, quality_units=out.quality_units,
        flow_units=FLOW_UNITS[out.flow_units], pressure_units=PRESSURE_UNITS[out.pressure_units],
        report_start=out.report_start, report_step=out.report_step,
        duration=out.duration, valve_count=out.valve_count, nodes=node_table, links=link_table,
        tanks=tank_table, reaction_rates=dict(zip(("bulk", "wall", "tank", "source"),
                                                 (float(r) for r in out.rates))),
        period_count=out.periods, warning=out.warning)
