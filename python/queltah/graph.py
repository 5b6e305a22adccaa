"""The network as a graph (networkx) and as a map (GeoJSON), built from the
tables Project.nodes and Project.links."""

import json
import math
from pathlib import Path

import numpy as np


def _plain(value):
    """A table value as plain Python: NaN becomes None, numpy scalars
    Python numbers, vertex lists lists of [x, y]."""
    if isinstance(value, (float, np.floating)):
        return None if math.isnan(value) else float(value)
    if isinstance(value, np.integer):
        return int(value)
    if isinstance(value, list):
        return [[_plain(x), _plain(y)] for x, y in value]
    return value


def _records(table):
    """(ID, {column: plain value}) for every row of a table."""
    columns = list(table.columns)
    for element_id, row in zip(table.index, table.itertuples(index=False, name=None)):
        yield element_id, {c: _plain(v) for c, v in zip(columns, row)}


def to_networkx(project):
    """The network as a networkx MultiDiGraph: one graph node per network node
    (keyed by ID, with the columns of Project.nodes as attributes) and one
    edge per link from its start to its end node (keyed by link ID, with the
    columns of Project.links as attributes). NaN values become None.
    Parallel links are parallel edges; a link's direction is its defined
    one, not that of its flow."""
    import networkx as nx

    graph = nx.MultiDiGraph(flow_units=project.flow_units, title=str(project.path))
    for node_id, attributes in _records(project.nodes):
        graph.add_node(node_id, **attributes)
    for link_id, attributes in _records(project.links):
        graph.add_edge(attributes["start"], attributes["end"], key=link_id, **attributes)
    return graph


def geojson(project):
    """The network as a GeoJSON FeatureCollection (a dict): a Point for every
    node and a LineString for every link (start node, its vertices, end
    node), each with its ID, "element" ("node" or "link") and the columns of
    the tables as properties. Coordinates are those of the input file, in
    its own units; an element without a position has a null geometry."""
    nodes, links = project.nodes, project.links
    features = []
    position = {}
    for node_id, properties in _records(nodes):
        x, y = properties["x"], properties["y"]
        point = None if x is None or y is None else [x, y]
        position[node_id] = point
        features.append({"type": "Feature", "id": node_id,
                         "geometry": point and {"type": "Point", "coordinates": point},
                         "properties": {"id": node_id, "element": "node", **properties}})
    for link_id, properties in _records(links):
        start, end = position[properties["start"]], position[properties["end"]]
        line = None
        if start is not None and end is not None:
            line = {"type": "LineString",
                    "coordinates": [start] + properties["vertices"] + [end]}
        features.append({"type": "Feature", "id": link_id, "geometry": line,
                         "properties": {"id": link_id, "element": "link", **properties}})
    return {"type": "FeatureCollection", "features": features}


def to_geojson(project, path):
    """Write geojson(project) to `path` as UTF-8 JSON; returns the Path."""
    path = Path(path)
    with open(path, "w", encoding="utf-8") as file:
        json.dump(geojson(project), file, ensure_ascii=False, allow_nan=False)
    return path
