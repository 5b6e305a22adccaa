"""An interactive map of a run as one self-contained HTML page.

    queltah.view(project_or_results, "run.html")
    python -m queltah view net.inp [--results net.out] [-o run.html]

The page holds the network (positions from the input file's [COORDINATES]
and [VERTICES], or computed from the links when it has none), the series of
the chosen result quantities and a summary of the run; its code is the
JavaScript and CSS beside this file, inlined, so it opens from disk with no
server and loads nothing from elsewhere.

Every binary array is stored as its little-endian bytes in base64, in a
<script type="application/octet-stream" id="blob-NAME"> element: node
positions (float32 x, y relative to `origin`), link ends (int32, 0-based
from, to), link bends, node kinds and link types (uint8), and per quantity
one float32 array of periods x elements (period-major). The element
<script type="application/json" id="queltah-page"> describes them.
"""

import base64
import json
import math
import sys
from pathlib import Path

import numpy as np

from ..results import LINK_TYPES
from .layout import computed_layout, fill_missing

HERE = Path(__file__).resolve().parent
NODE_KINDS = ("junction", "reservoir", "tank")
# Colourable quantities, in the order they are kept when the page would
# grow past its size limit.
QUANTITIES = (("node", "pressure"), ("link", "flow"), ("link", "velocity"), ("node", "head"),
              ("node", "demand"), ("link", "headloss"), ("link", "status"),
              ("node", "quality"), ("link", "quality"))
MAX_SIZE = 40_000_000  # bytes of a page with the default quantities
# Velocity above which the summary lists a link, by unit system.
VELOCITY_LIMIT = {"fps": 5.0, "m/s": 1.5}
LISTED = 20  # elements listed under each summary heading


def view(source, path, network=None, quantities=None, max_size=MAX_SIZE, velocity_limit=None,
         encoding=None):
    """Write the page of a run to `path`; returns the page's description.

    source: a Project (its last run, or a new run when it has none) or a
    Results. network: the input file to take positions from (default: the
    Project's file, or none for a Results, which is then laid out from its
    links). quantities: names of quantities to store ("pressure",
    "flow", "link:quality", ...); by default all of QUANTITIES that fit in
    `max_size` bytes, in that order. velocity_limit: the velocity above which
    the summary lists a link (default 5 fps or 1.5 m/s). encoding: that of
    the input file (default: the Project's, else "gbk").
    """
    if encoding is None:
        encoding = getattr(source, "encoding", "gbk")
    results, network = _results(source, network)
    meta, blobs = page_data(results, network, quantities, max_size, velocity_limit, encoding)
    Path(path).write_text(render(meta, blobs), encoding="utf-8")
    return meta


def _results(source, network):
    from ..errors import QueltahError
    from ..project import Project

    if not isinstance(source, Project):
        return source, network
    try:
        results = source.results()
    except QueltahError as error:
        if error.code not in (106,):  # 106: no results saved yet
            raise
        results = source.run()
    return results, network if network is not None else source.path


def _present(results):
    """(group, name) of the colourable quantities the results hold."""
    return [(g, q) for g, q in QUANTITIES
            if q in (results.node if g == "node" else results.link)
            and not (q == "quality" and results.quality_type == "none")]


def _chosen(present, quantities):
    """The quantities named by the user ("pressure", "link:quality", ...)."""
    chosen = []
    names = [q for _, q in present]
    for text in quantities:
        group, _, name = text.rpartition(":")
        match = [(g, q) for g, q in present if q == name and group in ("", g)]
        if not match:
            known = ", ".join(q if names.count(q) == 1 or g == "node" else f"{g}:{q}"
                              for g, q in present)
            raise ValueError(f"unknown quantity {text!r}; known: {known}")
        if match[0] not in chosen:
            chosen.append(match[0])
    return chosen


def _blob_size(name, size):
    """Bytes of the <script> element that carries `size` bytes as blob `name`."""
    return len(_blob_element(name, b"")) + 4 * ((size + 2) // 3) + 1


def _positions(results, network, encoding="gbk"):
    """Node positions, link bends (per link, a list of points) and whether the
    positions were computed."""
    node_ids = results.node_ids
    index = {n: i for i, n in enumerate(node_ids)}
    links = results.links
    from_nodes = np.array([index[n] for n in links["from_node"]], dtype=np.int64)
    to_nodes = np.array([index[n] for n in links["to_node"]], dtype=np.int64)
    coordinates, vertices = {}, {}
    if network is not None:
        from ..plot import NetworkLayout
        drawn = NetworkLayout.from_file(network, encoding)
        coordinates, vertices = drawn.coordinates, drawn.vertices
    known = np.array([n in coordinates for n in node_ids], dtype=bool)
    if known.sum() * 2 < len(node_ids) or not known.any():
        xy = computed_layout(len(node_ids), from_nodes, to_nodes, links["length"].to_numpy())
        return xy, {}, True, from_nodes, to_nodes
    xy = np.array([coordinates.get(n, (0.0, 0.0)) for n in node_ids], dtype=np.float64)
    xy = fill_missing(xy, known, from_nodes, to_nodes)
    return xy, vertices, False, from_nodes, to_nodes


def page_data(results, network=None, quantities=None, max_size=MAX_SIZE, velocity_limit=None,
              encoding="gbk"):
    """The page's description (a dict for JSON) and its arrays (name -> bytes);
    `network`, the input file the positions come from, is in `encoding`."""
    xy, vertices, computed, from_nodes, to_nodes = _positions(results, network, encoding)
    node_ids, link_ids = results.node_ids, results.link_ids
    finite = xy[np.isfinite(xy).all(axis=1)]
    origin = ((finite.min(axis=0) + finite.max(axis=0)) / 2) if len(finite) else np.zeros(2)

    kinds = np.zeros(len(node_ids), dtype=np.uint8)
    tank_area = results.tanks["area"]
    node_index = {n: i for i, n in enumerate(node_ids)}
    for node, area in tank_area.items():
        kinds[node_index[node]] = 2 if area > 0 else 1
    link_types = np.array([LINK_TYPES.index(t) for t in results.links["type"]], dtype=np.uint8)
    bend_start = np.zeros(len(link_ids) + 1, dtype=np.int32)
    bends = []
    for k, link in enumerate(link_ids):
        points = vertices.get(link, ())
        bends.extend(points)
        bend_start[k + 1] = bend_start[k] + len(points)
    bend_xy = (np.array(bends, dtype=np.float64).reshape(-1, 2) - origin).astype("<f4")

    units = results.units
    blobs = {
        "node-xy": (xy - origin).astype("<f4").tobytes(),
        "node-kind": kinds.tobytes(),
        "node-elevation": results.nodes["elevation"].to_numpy("<f4").tobytes(),
        "link-ends": np.column_stack([from_nodes, to_nodes]).astype("<i4").tobytes(),
        "link-type": link_types.tobytes(),
        "link-length": results.links["length"].to_numpy("<f4").tobytes(),
        "link-diameter": results.links["diameter"].to_numpy("<f4").tobytes(),
        "link-bend-start": bend_start.astype("<i4").tobytes(),
        "link-bends": bend_xy.tobytes(),
    }
    meta = {
        "title": next((t for t in results.title if t.strip()), "") if results.title else "",
        "source": Path(network).name if network is not None else "",
        "computedLayout": bool(computed),
        "origin": [float(origin[0]), float(origin[1])],
        "times": [int(t) for t in results.times],
        "statistic": results.statistic,
        "nodeIds": list(node_ids),
        "linkIds": list(link_ids),
        "nodeKinds": list(NODE_KINDS),
        "linkTypes": list(LINK_TYPES),
        "units": {q: units.get(q, "") for q in ("elevation", "length", "diameter")},
        "quantities": [],
        "omitted": [],
        "summary": summary(results, velocity_limit),
        "blobs": {},
    }

    # Node colour scales span the junctions: a reservoir's pressure of 0 or a
    # tank's head would otherwise stretch them.
    junction = kinds == 0 if (kinds == 0).any() else np.ones(len(kinds), dtype=bool)
    present = _present(results)
    candidates = {}
    for group, name in present:
        table = (results.node if group == "node" else results.link)[name]
        values = table.to_numpy(np.float64).astype("<f4")
        key = f"{group}-{name}"
        scaled = values[:, junction] if group == "node" else values
        unit = units.get(name, "")
        if name == "headloss":
            # A pipe's loss is per 1000 length units; a pump's or valve's is a
            # head difference (the page shows that with the length unit).
            unit = "/1000" + units.get("length", "")
        described = {"group": group, "name": name, "unit": unit, "blob": key,
                     **_colour_range(name, scaled)}
        candidates[group, name] = (described, values.tobytes())

    if quantities is not None:
        chosen = _chosen(present, quantities)
    else:
        # The page without quantities, then each quantity's description, its
        # entries in "omitted" and "blobs" and its element, in order while they fit.
        # (A few bytes are counted over, for the separators.)
        meta["omitted"] = [f"{g}:{q}" for g, q in present]
        meta["blobs"] = {name: len(data) for name, data in blobs.items()}
        total = len(render(meta, blobs).encode("utf-8"))
        chosen = []
        for key, (described, data) in candidates.items():
            cost = (len(_json(described).encode("utf-8")) + 2
                    + len(json.dumps(described["blob"])) + len(str(len(data))) + 4
                    + _blob_size(described["blob"], len(data)) + 1
                    - len(_json(f"{key[0]}:{key[1]}")))
            if total + cost <= max_size or not chosen:
                chosen.append(key)
                total += cost
    for key in chosen:
        described, data = candidates[key]
        meta["quantities"].append(described)
        blobs[described["blob"]] = data
    meta["omitted"] = [f"{g}:{q}" for g, q in present if (g, q) not in chosen]
    meta["blobs"] = {name: len(data) for name, data in blobs.items()}
    return meta, blobs


def _colour_range(name, values):
    """Colour scale ends: for flow, of its magnitude (its sign is the direction);
    the 1st and 99th percentiles so that a few extremes do not wash out the
    map; status codes are drawn by category."""
    if name == "status":
        return {"scale": "status"}
    finite = values[np.isfinite(values)]
    if name == "flow":
        finite = np.abs(finite)
    if not finite.size:
        return {"scale": "linear", "low": 0.0, "high": 1.0, "magnitude": name == "flow"}
    low, high = (float(v) for v in np.percentile(finite, [1, 99]))
    if high <= low:
        low, high = float(finite.min()), float(finite.max())
    if high <= low:
        high = low + 1.0
    return {"scale": "linear", "low": low, "high": high, "magnitude": name == "flow"}


def _number(value):
    value = float(value)
    return value if math.isfinite(value) else None


def summary(results, velocity_limit=None):
    """Lowest pressure and where, negative pressures, links above a velocity,
    and the pumps' energy, over every reporting period."""
    times = np.asarray(results.times)
    out = {}
    pressure = results.node["pressure"]
    junctions = [n for n in results.node_ids if n not in results.tanks.index]
    if junctions and len(times):
        table = pressure[junctions].to_numpy(np.float64)
        low = np.nanmin(table, axis=0)
        k = int(np.nanargmin(low))
        row = int(np.nanargmin(table[:, k]))
        out["lowestPressure"] = {"id": junctions[k], "value": float(low[k]),
                                 "time": int(times[row]), "unit": results.units["pressure"]}
        negative = np.flatnonzero(low < 0)
        order = negative[np.argsort(low[negative])]
        out["negativePressure"] = {
            "count": int(len(negative)),
            "periods": int((table < 0).sum()),
            "listed": [{"id": junctions[j], "value": float(low[j]),
                        "time": int(times[int(np.nanargmin(table[:, j]))])} for j in order[:LISTED]],
        }
    unit = results.units["velocity"]
    limit = VELOCITY_LIMIT.get(unit, 5.0) if velocity_limit is None else float(velocity_limit)
    velocity = results.link["velocity"].to_numpy(np.float64)
    if velocity.size:
        high = np.nanmax(velocity, axis=0)
        above = np.flatnonzero(high > limit)
        order = above[np.argsort(-high[above])]
        out["velocity"] = {
            "limit": limit, "unit": unit, "count": int(len(above)),
            "listed": [{"id": results.link_ids[j], "value": float(high[j]),
                        "time": int(times[int(np.nanargmax(velocity[:, j]))])}
                       for j in order[:LISTED]],
        }
    energy = results.energy
    if energy is not None and len(energy):
        out["energy"] = {
            "pumps": [{"id": str(pump), **{c: _number(v) for c, v in row.items()}}
                      for pump, row in energy.iterrows()],
            "averageKw": _number(energy["average_kw"].sum()),
            "costPerDay": _number(energy["cost_per_day"].sum()),
            "demandCharge": _number(results.demand_charge),
        }
    return out


def _asset(name):
    return (HERE / name).read_text(encoding="utf-8")


def _script_text(text):
    # Inside <script>, "</" could end the element early; "<\/" reads the same in JSON and JS.
    return text.replace("</", "<\\/")


def _json(value):
    return _script_text(json.dumps(value, ensure_ascii=False, allow_nan=False))


def _blob_element(name, data):
    return (f'<script type="application/octet-stream" id="blob-{name}">'
            f'{base64.b64encode(data).decode("ascii")}</script>')


def render(meta, blobs):
    """The whole page: the template with the style, the script, the
    description and the arrays inlined."""
    parts = [_blob_element(name, data) for name, data in blobs.items()]
    page = _asset("page.html")
    replacements = {
        "/*STYLE*/": _asset("viewer.css"),
        "<!--DATA-->": '<script type="application/json" id="queltah-page">' + _json(meta)
                       + "</script>\n" + "\n".join(parts),
        "/*SCRIPT*/": _script_text(_asset("viewer.js")),
        "<!--TITLE-->": _html_text(meta["title"] or meta["source"] or "network"),
    }
    for mark, text in replacements.items():
        before, found, after = page.partition(mark)
        if not found:
            raise RuntimeError(f"page template lacks {mark}")
        page = before + text + after
    return page


def _html_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def command(args):
    """python -m queltah view: run INPUT (or read --results) and write the page."""
    from ..output import read_output
    from ..project import Project

    out = Path(args.o) if args.o else Path(Path(args.input).stem + ".html")
    quantities = [q for q in args.quantities.split(",") if q] if args.quantities else None
    if args.results:
        results = read_output(args.results)
        meta = view(results, out, network=args.input, quantities=quantities,
                    velocity_limit=args.velocity_limit, encoding=args.encoding)
    else:
        from ..cli import confinement
        with Project(args.input, encoding=args.encoding, confine=confinement(args)) as project:
            results = project.run()
            meta = view(results, out, network=args.input, quantities=quantities,
                        velocity_limit=args.velocity_limit, encoding=args.encoding)
    size = out.stat().st_size
    shown = ", ".join(f"{q['group']}:{q['name']}" for q in meta["quantities"])
    print(f"wrote {out} ({size / 1e6:.1f} MB; {shown})", file=sys.stderr)
    if meta["omitted"]:
        print(f"left out to keep the page under {MAX_SIZE / 1e6:.0f} MB: "
              f"{', '.join(meta['omitted'])} (choose with --quantities)", file=sys.stderr)
    return 0
