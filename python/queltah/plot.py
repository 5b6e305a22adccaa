"""Network maps and time series with matplotlib (drawn off screen with Agg).

The map takes node positions from the input file's [COORDINATES] section and
link bends from [VERTICES]; the library does not keep them, so they are read
here straight from the file.
"""

import os
from pathlib import Path

import numpy as np
import pandas as pd
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure
from matplotlib.lines import Line2D

FORMATS = (".svg", ".png")
NODE_MARKERS = {"junction": "o", "reservoir": "s", "tank": "^"}
LEGEND_MARKERS = {"junctions": "o", "reservoirs": "s", "tanks": "^", "pumps": "P", "valves": "X"}
LINK_SECTIONS = {"[pipe": "pipe", "[pump": "pump", "[valv": "valve"}
NODE_SECTIONS = {"[junc": "junction", "[rese": "reservoir", "[tank": "tank"}


class NetworkLayout:
    """What a map needs: node kinds and positions, link ends, kinds and bends."""

    def __init__(self, nodes, links, coordinates, vertices):
        self.nodes = nodes            # ID -> "junction" | "reservoir" | "tank"
        self.links = links            # ID -> (from ID, to ID, "pipe" | "pump" | "valve")
        self.coordinates = coordinates  # node ID -> (x, y)
        self.vertices = vertices      # link ID -> [(x, y), ...]

    @classmethod
    def from_file(cls, path, encoding="gbk"):
        """Read the layout from an input file in `encoding` (sections matched
        by their first letters, case-insensitively; ';' starts a comment)."""
        nodes, links, coordinates, vertices = {}, {}, {}, {}
        section = None
        text = Path(path).read_bytes().decode(encoding, errors="replace")
        for line in text.splitlines():
            tokens = line.split(";", 1)[0].split()
            if not tokens:
                continue
            if tokens[0].startswith("["):
                section = tokens[0][:5].lower()
                continue
            if section in NODE_SECTIONS:
                nodes[tokens[0]] = NODE_SECTIONS[section]
            elif section in LINK_SECTIONS and len(tokens) >= 3:
                links[tokens[0]] = (tokens[1], tokens[2], LINK_SECTIONS[section])
            elif section in ("[coor", "[vert") and len(tokens) >= 3:
                try:
                    point = (float(tokens[1]), float(tokens[2]))
                except ValueError:
                    continue
                if section == "[coor":
                    coordinates[tokens[0]] = point
                else:
                    vertices.setdefault(tokens[0], []).append(point)
        return cls(nodes, links, coordinates, vertices)

    @classmethod
    def from_project(cls, project):
        """The layout of an open Project as it stands, edits included: its
        tables give the kinds, ends, positions and vertices."""
        nodes, links = project.nodes, project.links
        kind = {"cvpipe": "pipe", "pipe": "pipe", "pump": "pump"}
        placed = nodes.dropna(subset=["x", "y"])
        return cls(dict(zip(nodes.index, nodes["type"])),
                   {k: (a, b, kind.get(t, "valve"))
                    for k, a, b, t in zip(links.index, links["start"], links["end"],
                                          links["type"])},
                   dict(zip(placed.index, zip(placed["x"], placed["y"]))),
                   {k: v for k, v in zip(links.index, links["vertices"]) if v})


def _layout(network):
    if isinstance(network, NetworkLayout):
        return network
    if isinstance(network, (str, os.PathLike)):
        return NetworkLayout.from_file(network)
    return NetworkLayout.from_project(network)


def _axes(ax, figsize):
    if ax is not None:
        return ax
    figure = Figure(figsize=figsize)
    FigureCanvasAgg(figure)
    return figure.add_subplot()


def _save(ax, path):
    if path is None:
        return
    suffix = Path(path).suffix.lower()
    if suffix not in FORMATS:
        raise ValueError(f"{path}: the plot is saved as SVG or PNG (.svg, .png), not {suffix!r}")
    ax.figure.savefig(path, format=suffix[1:], dpi=100)


def plot_network(network, node_values=None, link_values=None, path=None, ax=None,
                 title=None, node_label=None, link_label=None, cmap="viridis", link_cmap="plasma",
                 figsize=(8, 6)):
    """Draw the network map; returns the matplotlib Axes.

    network: an input-file path or a Project. node_values, link_values:
    Series by ID (e.g. results.node["pressure"].loc[3600]); nodes and links
    without a value are drawn grey. Each coloured group gets a colour bar
    (labelled node_label, link_label, or by the Series' name when it is a text);
    the legend shows the node kinds and pumps and valves. With `path` the
    figure is written as SVG or PNG by its extension.
    """
    layout = _layout(network)
    if not layout.coordinates:
        raise ValueError("the network has no [COORDINATES]: there is nothing to place on a map")
    ax = _axes(ax, figsize)
    figure = ax.figure
    where = layout.coordinates

    segments, link_ids, link_kinds = [], [], []
    for link, (a, b, kind) in layout.links.items():
        if a in where and b in where:
            segments.append([where[a]] + layout.vertices.get(link, []) + [where[b]])
            link_ids.append(link)
            link_kinds.append(kind)
    lines = LineCollection(segments, linewidths=1.5, zorder=1)
    lines.set_gid("links")
    if link_values is None:
        lines.set_color("0.6")
    else:
        values = pd.Series(link_values).reindex(link_ids).to_numpy(dtype=float)
        lines.set_array(np.ma.masked_invalid(values))
        lines.set_cmap(link_cmap)
        lines.cmap.set_bad("0.8")
        figure.colorbar(lines, ax=ax, label=link_label or _label(link_values, "link value"))
    ax.add_collection(lines)

    # Pumps and valves are marked at the middle of their drawn line.
    for kind, marker in (("pump", "P"), ("valve", "X")):
        middles = [_middle(s) for s, k in zip(segments, link_kinds) if k == kind]
        if middles:
            ax.scatter(*zip(*middles), marker=marker, s=60, c="black", zorder=3,
                       label=kind + "s", gid=kind + "s")

    colour = shown = None
    if node_values is not None:
        colour = pd.Series(node_values)
        finite = colour.dropna()
        limits = (finite.min(), finite.max()) if len(finite) else (0, 1)
    for kind, marker in NODE_MARKERS.items():
        ids = [n for n, k in layout.nodes.items() if k == kind and n in where]
        if not ids:
            continue
        xy = np.array([where[n] for n in ids])
        style = dict(marker=marker, s=25 if kind == "junction" else 70, zorder=2,
                     label=kind + "s", gid="nodes-" + kind, edgecolors="black", linewidths=0.5)
        if colour is not None:
            values = colour.reindex(ids).to_numpy(dtype=float)
            points = ax.scatter(xy[:, 0], xy[:, 1], c=np.ma.masked_invalid(values), cmap=cmap,
                                vmin=limits[0], vmax=limits[1], plotnonfinite=True, **style)
            points.cmap.set_bad("0.8")
            shown = points
        else:
            ax.scatter(xy[:, 0], xy[:, 1], c="tab:blue", **style)
    if shown is not None:
        figure.colorbar(shown, ax=ax, label=node_label or _label(node_values, "node value"))

    ax.legend(handles=_legend_handles(ax), loc="best", fontsize="small")
    ax.set_aspect("equal", adjustable="datalim")
    ax.autoscale_view()
    ax.set_xticks([])
    ax.set_yticks([])
    if title:
        ax.set_title(title)
    _save(ax, path)
    return ax


def _label(values, default):
    name = getattr(values, "name", None)
    return name if isinstance(name, str) else default


def _middle(points):
    points = np.asarray(points)
    lengths = np.hypot(*np.diff(points, axis=0).T)
    half, run = lengths.sum() / 2, 0.0
    for k, length in enumerate(lengths):
        if run + length >= half and length > 0:
            f = (half - run) / length
            return tuple(points[k] + f * (points[k + 1] - points[k]))
        run += length
    return tuple(points[0])


def _legend_handles(ax):
    handles = [Line2D([], [], color="0.6", lw=1.5, label="pipes")]
    for collection in ax.collections:
        label = collection.get_label()
        if label in LEGEND_MARKERS:
            face = "black" if label in ("pumps", "valves") else "white"
            handles.append(Line2D([], [], ls="", marker=LEGEND_MARKERS[label],
                                  markerfacecolor=face, markeredgecolor="black", label=label))
    return handles


def plot_series(data, ids=None, quantity=None, path=None, ax=None, title=None, figsize=(8, 4)):
    """Time series of chosen nodes or links; returns the Axes.

    data: a results DataFrame (e.g. results.node["head"]) or a Results with
    `quantity` ("pressure", "flow", ...; node quantities first, "link:quality"
    for the link one). ids: the columns to draw (all when None). The time axis
    is in hours.
    """
    label = quantity
    if not isinstance(data, pd.DataFrame):
        if quantity is None:
            raise ValueError("name the quantity to draw from a Results")
        group, _, name = quantity.rpartition(":")
        tables = {"node": data.node, "link": data.link}
        if group:
            table = tables[group][name]
        else:
            table = data.node.get(name)
            if table is None:
                table = data.link[name]
        unit = data.units.get(name, "")
        label = f"{name} ({unit})" if unit else name
        data = table
    columns = list(data.columns) if ids is None else list(ids)
    ax = _axes(ax, figsize)
    hours = np.asarray(data.index, dtype=float) / 3600.0
    for column in columns:
        ax.plot(hours, data[column].to_numpy(), marker=".", label=str(column),
                gid=f"series-{column}")
    ax.set_xlabel("time (h)")
    if label:
        ax.set_ylabel(label)
    ax.legend(loc="best", fontsize="small")
    ax.grid(True, alpha=0.3)
    if title:
        ax.set_title(title)
    _save(ax, path)
    return ax
