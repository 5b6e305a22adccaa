"""The network as tables, graph and map: Project.nodes, .links and the other
tables against the single queries, to_networkx and to_geojson against the
tables, Results.to_si across unit choices, and the shared vocabulary."""

import json
import math

import numpy as np
import pytest

import queltah
import queltah.plot
from queltah import vocabulary
from conftest import network

# Every kind of node and link, a source, an emitter, parallel pipes, map
# positions for all but J4 and vertices on two links.
FIXTURE = """[TITLE]
Tables fixture
[JUNCTIONS]
J1 100 10 P1
J2 95 5
J3 90 0
J4 92 8 P2
[RESERVOIRS]
R1 200
R2 180 P1
[TANKS]
T1 150 10 2 20 30
[PIPES]
P1 R1 J1 1000 12 100
P2 J1 J2 500 10 110 0.5
P2B J1 J2 600 8 120
P3 J2 J3 500 8 120 CV
P4 J3 T1 300 10 100
P5 J3 J4 200 8 100 CLOSED
[PUMPS]
PU1 R2 J4 HEAD C1
[VALVES]
V1 J4 J2 6 PRV 30
V2 J2 J1 6 GPV C2
[EMITTERS]
J3 0.5
[SOURCES]
J1 MASS 1.5 P2
[QUALITY]
J1 0.5
[MIXING]
T1 2COMP 0.25
[PATTERNS]
P1 1.0 1.2 0.8
P2 0.5 1.5
[CURVES]
C1 100 50
C2 0 0
C2 100 10
[CONTROLS]
LINK P5 OPEN IF NODE T1 BELOW 5
LINK PU1 CLOSED AT TIME 6
[TIMES]
DURATION 6
[OPTIONS]
QUALITY CHEMICAL mg/L
UNITS {units}
[COORDINATES]
J1 0 0
J2 100 0.5
J3 200 -10
R1 -50 0
R2 -50 100
T1 300 20
[VERTICES]
P2B 50 30
P2B 60 31
V1 10 10
[END]
"""


@pytest.fixture
def fixture(tmp_path):
    def make(units="GPM", extra=""):
        path = tmp_path / f"fixture-{units}.inp"
        path.write_text(FIXTURE.format(units=units).replace("[END]", extra + "[END]"))
        return path
    return make


def same(a, b):
    return (a is None and b is None) or a == b or (
        isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


@pytest.mark.parametrize("name", ["fixture", "net1", "anytown", "richmond", "ky3"])
def test_tables_equal_the_single_queries(name, fixture):
    path = fixture() if name == "fixture" else network(name)
    with queltah.Project(path) as project:
        nodes, links = project.nodes, project.links
        assert list(nodes.index) == project.node_ids and list(links.index) == project.link_ids
        assert list(nodes.columns) == list(queltah.tables.NODE_COLUMNS)
        assert list(links.columns) == list(queltah.tables.LINK_COLUMNS)
        patterns = [None] + project.pattern_ids
        for node in project.node_ids:
            row = nodes.loc[node]
            assert row["type"] == project.node_type(node)
            for prop in vocabulary.NODE_PROPERTIES:
                try:
                    value = project.node_value(node, prop)
                except queltah.QueltahError as error:
                    assert error.code in (240, 251), (node, prop)
                    value = math.nan
                if row["type"] == "junction" and prop in queltah.tables.STORAGE_ONLY:
                    value = math.nan
                # Patterns and curves by ID; None for none.
                if prop in vocabulary.PATTERN_VALUED:
                    value = None if math.isnan(value) else patterns[int(value)]
                if prop == "volume_curve":
                    value = (None if math.isnan(value) or value == 0
                             else project.curve_ids[int(value) - 1])
                assert same(row[prop], value), (node, prop, row[prop], value)
            x, y = project.coordinates(node)
            assert same(row["x"], x) and same(row["y"], y), node
        for link in project.link_ids:
            row = links.loc[link]
            assert row["type"] == project.link_type(link)
            assert (row["start"], row["end"]) == project.link_nodes(link)
            for prop in vocabulary.LINK_PROPERTIES:
                assert row[prop] == project.link_value(link, prop), (link, prop)
            assert row["vertices"] == project.vertices(link)


def test_fixture_tables_hold_the_file(fixture):
    with queltah.Project(fixture()) as project:
        nodes, links = project.nodes, project.links
        assert nodes.loc["J1", ["pattern", "source_type", "source_pattern"]].tolist() == [
            "P1", 1, "P2"]
        assert nodes.loc["J3", "emitter"] == pytest.approx(0.5)
        assert math.isnan(nodes.loc["J2", "source_quality"])  # no source
        assert nodes.loc["R2", "pattern"] == "P1" and nodes.loc["R1", "pattern"] is None
        assert nodes.loc["T1", ["tank_level", "min_level", "max_level", "tank_diameter",
                                "mix_model"]].tolist() == [10, 2, 20, 30, 1]
        assert math.isnan(nodes.loc["J1", "tank_diameter"])
        assert (nodes.loc["J2", "x"], nodes.loc["J2", "y"]) == (100, 0.5)
        assert math.isnan(nodes.loc["J4", "x"])
        assert links.loc["P2B", "vertices"] == [(50, 30), (60, 31)]
        assert links.loc["P3", "type"] == "cvpipe" and links.loc["V2", "type"] == "gpv"
        assert links.loc["P5", "initial_status"] == 0
        assert project.patterns.loc["P2", "multipliers"] == [0.5, 1.5]
        assert project.patterns["length"].tolist() == [3, 2]
        controls = project.controls
        assert list(controls.index) == [1, 2]
        assert controls.loc[1].tolist() == ["low_level", "P5", 1.0, "T1", pytest.approx(5)]
        assert controls.loc[2, ["type", "node", "level"]].tolist() == ["timer", None, 6 * 3600]
        options, times = project.options, project.times
        assert options["flow_units"] == "GPM" and options["quality"] == "chem"
        assert options["trials"] == project.option("trials")
        assert times["duration"] == 6 * 3600 and times["statistic"] == "none"
        project.set_time_parameter("statistic", "maximum")
        assert project.times["statistic"] == "maximum"


def plain(value):
    if isinstance(value, float) and math.isnan(value):
        return None
    if isinstance(value, list):
        return [list(point) for point in value]
    return value


def test_to_networkx_matches_the_tables(fixture):
    with queltah.Project(fixture()) as project:
        graph = project.to_networkx()
        nodes, links = project.nodes, project.links
    assert graph.is_directed() and graph.is_multigraph()
    assert sorted(graph.nodes) == sorted(nodes.index)
    for node, row in nodes.iterrows():
        assert graph.nodes[node] == {c: plain(v) for c, v in row.items()}
    assert graph.number_of_edges() == len(links)
    for link, row in links.iterrows():
        attributes = graph.edges[row["start"], row["end"], link]
        assert {c: (list(map(list, v)) if c == "vertices" else v)
                for c, v in attributes.items()} == {c: plain(v) for c, v in row.items()}
    assert set(graph["J1"]["J2"]) == {"P2", "P2B"}  # parallel pipes stay apart
    assert not graph.has_edge("J2", "J1", "P2")


def test_to_geojson_matches_the_tables(fixture, tmp_path):
    with queltah.Project(fixture()) as project:
        path = project.to_geojson(tmp_path / "net.geojson")
        nodes, links = project.nodes, project.links
    data = json.loads(path.read_text(encoding="utf-8"))
    assert data["type"] == "FeatureCollection"
    features = {(f["properties"]["element"], f["id"]): f for f in data["features"]}
    assert len(features) == len(nodes) + len(links)
    for node, row in nodes.iterrows():
        feature = features["node", node]
        expected = {c: plain(v) for c, v in row.items()}
        assert feature["properties"] == {"id": node, "element": "node", **expected}
        if math.isnan(row["x"]):
            assert feature["geometry"] is None
        else:
            assert feature["geometry"] == {"type": "Point", "coordinates": [row["x"], row["y"]]}
    for link, row in links.iterrows():
        feature = features["link", link]
        ends = [nodes.loc[row[end], ["x", "y"]].tolist() for end in ("start", "end")]
        if any(math.isnan(v) for point in ends for v in point):
            assert feature["geometry"] is None, link
        else:
            assert feature["geometry"]["coordinates"] == (
                [ends[0]] + [list(p) for p in row["vertices"]] + [ends[1]]), link
        assert feature["properties"]["start"] == row["start"]
    assert features["link", "P5"]["geometry"] is None  # its end J4 has no position
    assert features["link", "P2B"]["geometry"]["coordinates"] == [
        [0, 0], [50, 30], [60, 31], [100, 0.5]]


# Every flow unit, and each pressure unit of an SI network: the same network
# in any of them gives the same SI results.
UNIT_CHOICES = [("CFS", ""), ("GPM", ""), ("MGD", ""), ("IMGD", ""), ("AFD", ""),
                ("LPS", ""), ("LPM", ""), ("MLD", ""), ("CMH", ""), ("CMD", ""),
                ("LPS", "PRESSURE KPA\n"), ("CMH", "PRESSURE METERS\n")]


@pytest.mark.parametrize("units,extra", UNIT_CHOICES)
def test_to_si_gives_the_same_results_in_every_unit(units, extra, tmp_path):
    # The same network written in each unit choice: a reservoir, a pipe
    # main, a branch through a valve.
    def results_in(units, extra):
        us = queltah.results.FLOW_UNITS.index(units) < 5
        factor = queltah.results.FLOW_FACTORS[queltah.results.FLOW_UNITS.index(units)]
        length, diameter = (1.0, 12) if us else (0.3048, 304.8)
        text = (f"[JUNCTIONS]\nJ1 {10 * length!r} {100 / 448.831 * factor!r}\n"
                f"J2 {5 * length!r} {50 / 448.831 * factor!r}\nJ3 0 0\n"
                f"[RESERVOIRS]\nR1 {200 * length!r}\n"
                f"[PIPES]\nP1 R1 J1 {1000 * length!r} {diameter!r} 100\n"
                f"P2 J1 J2 {800 * length!r} {8 / 12 * diameter!r} 100\n"
                f"[VALVES]\nV1 J2 J3 {8 / 12 * diameter!r} TCV 2\n"
                f"[OPTIONS]\nUNITS {units}\n{extra}[END]\n")
        path = tmp_path / f"{units}-{len(extra)}.inp"
        path.write_text(text)
        with queltah.Project(path) as project:
            return project.run().to_si()

    reference = results_in("CFS", "")
    si = results_in(units, extra)
    assert si.units["flow"] == "m3/s" and si.units["pressure"] == "m" and si.units["head"] == "m"
    assert si.units["headloss"] == "/1000m (pipes), m (pumps, valves)"  # the valve's is a head
    for group in ("node", "link"):
        for q in ("demand", "head", "pressure") if group == "node" else (
                "flow", "velocity", "headloss"):
            np.testing.assert_allclose(getattr(si, group)[q].to_numpy(),
                                       getattr(reference, group)[q].to_numpy(),
                                       rtol=2e-4, atol=1e-7, err_msg=f"{units} {extra} {q}")
    np.testing.assert_allclose(si.links["length"], [304.8, 243.84, 0], rtol=1e-6)
    np.testing.assert_allclose(si.nodes["elevation"], [3.048, 1.524, 0, 60.96], rtol=1e-6)
    # Pressure is metres of water: head less elevation.
    np.testing.assert_allclose(si.node["pressure"].to_numpy(),
                               (si.node["head"] - si.nodes["elevation"].to_numpy()).to_numpy(),
                               rtol=2e-4, atol=1e-4)


@pytest.mark.parametrize("alias,name", [("basedemand", "base_demand"),
                                        ("INITSTATUS", "initial_status"),
                                        ("minorloss", "minor_loss"),
                                        ("tankdiam", "tank_diameter")])
def test_the_header_names_are_aliases_of_the_one_name(alias, name):
    kind = "node" if name in vocabulary.NODE_VALUES else "link"
    assert vocabulary.canonical(kind, alias) == name
    assert vocabulary.code(kind, alias) == vocabulary.code(kind, name)


@pytest.mark.parametrize("text,seconds", [("90", 90), (5400, 5400), ("1:30", 5400),
                                          ("1:30:15", 5415), ("25:00", 90000), (3600.0, 3600)])
def test_times_read_as_seconds_or_hours_and_minutes(text, seconds):
    assert vocabulary.seconds(text) == seconds


@pytest.mark.parametrize("text", ["1:xx", "1:2:3:4", "1.5", "", "nan", "1:-5"])
def test_times_that_are_neither_are_refused(text):
    with pytest.raises(ValueError):
        vocabulary.seconds(text)


def test_project_takes_the_aliases_words_ids_and_time_forms(fixture):
    with queltah.Project(fixture()) as project:
        project.set_node_value("J2", "basedemand", 7.5)
        assert project.node_value("J2", "base_demand") == 7.5
        project.set_node_value("J2", "pattern", "P2")
        assert project.nodes.loc["J2", "pattern"] == "P2"
        project.set_link_value("P2", "initstatus", "closed")
        assert project.links.loc["P2", "initial_status"] == 0
        project.set_node_value("T1", "mixmodel", "fifo")
        assert project.node_value("T1", "mix_model") == 2
        project.set_time_parameter("duration", "2:30")
        project.set_time_parameter("hydstep", "0:30")
        assert project.times[["duration", "hydraulic_step"]].tolist() == [9000, 1800]
        with pytest.raises(ValueError, match="unknown node value 'basedemond'"):
            project.set_node_value("J2", "basedemond", 1)
        with pytest.raises(queltah.QueltahError) as error:
            project.set_node_value("J2", "pattern", "NOSUCH")
        assert error.value.code == 205


@pytest.mark.parametrize("name", ["anytown", "ky3", "ctown"])
def test_the_map_layout_of_a_project_is_that_of_its_file(name):
    drawn = queltah.plot.NetworkLayout.from_file(network(name))
    with queltah.Project(network(name)) as project:
        layout = queltah.plot.NetworkLayout.from_project(project)
    assert layout.nodes == drawn.nodes and layout.links == drawn.links
    assert layout.coordinates == drawn.coordinates and len(layout.coordinates) > 0
    assert layout.vertices == drawn.vertices
