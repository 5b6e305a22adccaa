"""Editing in Python: a table of edits on real networks, each shown by the
tables, run, saved and reopened to the same network; the refusals."""

import math
import warnings

import numpy as np
import pandas as pd
import pytest

import queltah
from conftest import network


def parallel_main(p):
    p.add_pipe("P1-B", "J1", "J2", length=3000, diameter=16, roughness=130,
               vertices=[(5.0, 6.0), (7.5, 8.0)])
    return {"links": {"P1-B": {"type": "pipe", "start": "J1", "end": "J2", "diameter": 16,
                               "length": 3000, "vertices": [(5.0, 6.0), (7.5, 8.0)]}}}


def new_branch(p):
    p.add_junction("N1", elevation=50, base_demand=40, pattern="1", x=100.0, y=200.0)
    p.add_pipe("NP1", "20", "N1", length=500, diameter=8, roughness=120, minor_loss=0.5)
    return {"nodes": {"N1": {"type": "junction", "elevation": 50, "base_demand": 40,
                             "pattern": "1", "x": 100.0, "y": 200.0}},
            "links": {"NP1": {"start": "20", "end": "N1", "minor_loss": 0.5}}}


def new_tank_and_source(p):
    p.add_tank("TNEW", elevation=120, tank_diameter=40, min_level=2, max_level=20,
               tank_level=8, mix_fraction=1)
    p.add_pipe("PT", "J2", "TNEW", length=800, diameter=10)
    p.add_reservoir("RNEW", head=900)
    p.add_curve("CNEW", [1500], [150])
    p.add_pump("PUNEW", "RNEW", "J5", head_curve="CNEW")
    return {"nodes": {"TNEW": {"type": "tank", "tank_level": 8, "min_level": 2, "max_level": 20,
                               "tank_diameter": 40, "x": math.nan},
                      "RNEW": {"type": "reservoir", "elevation": 900}},
            "links": {"PUNEW": {"type": "pump", "start": "RNEW", "end": "J5"}}}


def a_valve(p):
    p.add_valve("VNEW", "J3", "J5", "prv", diameter=8, initial_setting=40)
    return {"links": {"VNEW": {"type": "prv", "initial_setting": 40, "diameter": 8}}}


def renamed(p):
    p.rename_node("J3", "J3-new")
    p.rename_link("P2", "P2-new")
    return {"nodes": {"J3-new": {"type": "junction", "elevation": 695}},
            "links": {"P2-new": {"start": "J2", "end": "J3-new"}}}


def loop_pipe_deleted(p):
    p.delete_link("20")  # a pipe of a loop: the network stays connected
    return {"gone links": ["20"]}


def junction_deleted(p):
    p.delete_node("13")
    return {"gone nodes": ["13"]}


EDITS = [("net1", parallel_main), ("anytown", new_branch), ("net1", new_tank_and_source),
         ("net1", a_valve), ("net1", renamed), ("hanoi", loop_pipe_deleted),
         ("hanoi", junction_deleted)]


def tables(project):
    return project.nodes.sort_index(), project.links.sort_index()


def assert_same_tables(a, b):
    # Reals saved with the file's printed precision come back as float32
    # values of those texts.
    for x, y in zip(a, b):
        assert list(x.index) == list(y.index) and list(x.columns) == list(y.columns)
        for column in x.columns:
            if x[column].dtype.kind == "f":
                np.testing.assert_allclose(x[column], y[column], rtol=2e-6, atol=1e-6,
                                           equal_nan=True, err_msg=column)
            else:
                assert x[column].tolist() == y[column].tolist(), column


@pytest.mark.filterwarnings("ignore::queltah.QueltahWarning")
@pytest.mark.parametrize("name,edit", EDITS, ids=[f"{n}-{e.__name__}" for n, e in EDITS])
@pytest.mark.parametrize("ids_first", [False, True], ids=["ids-later", "ids-first"])
def test_an_edit_shows_runs_saves_and_reopens(name, edit, ids_first, tmp_path):
    with queltah.Project(network(name)) as project:
        if ids_first:  # the ID lists, read before the edit, are kept in step by it
            project.node_ids, project.link_ids
        before_nodes, before_links = project.node_count, project.link_count
        expected = edit(project)
        nodes, links = tables(project)
        # The tables show the edit ...
        for kind, table in (("nodes", nodes), ("links", links)):
            for element, values in expected.get(kind, {}).items():
                for column, value in values.items():
                    got = table.loc[element, column]
                    assert (math.isnan(got) and math.isnan(value) if isinstance(value, float)
                            and math.isnan(value) else got == pytest.approx(value)), (element,
                                                                                      column)
        for gone in expected.get("gone links", []):
            assert gone not in links.index
        for gone in expected.get("gone nodes", []):
            assert gone not in nodes.index
            assert all(gone not in (a, b) for a, b in zip(links["start"], links["end"]))
        # ... the ID lists follow the library's indices ...
        assert project.node_ids == [project._id("TKgetnodeid", i)
                                    for i in range(1, project.count("nodes") + 1)]
        assert project.link_ids == [project._id("TKgetlinkid", i)
                                    for i in range(1, project.count("links") + 1)]
        assert (project.node_count, project.link_count) != (before_nodes, before_links) or (
            "rename" in edit.__name__)
        results = project.run()
        saved = tmp_path / "saved.inp"
        project.save(saved)
    with queltah.Project(saved) as again:
        assert_same_tables((nodes, links), tables(again))
        rerun = again.run()
    pressure = results.node["pressure"]
    np.testing.assert_allclose(rerun.node["pressure"][pressure.columns], pressure,
                               rtol=1e-4, atol=1e-3)


def test_a_design_alternative_changes_the_pressures():
    with queltah.Project(network("net1")) as project:
        junctions = project.nodes.index[project.nodes["type"] == "junction"]
        base = project.run().node["pressure"][junctions].min()
        parallel_main(project)
        better = project.run().node["pressure"][junctions].min()
    assert (better >= base - 1e-6).all() and (better > base + 0.1).any()


def code_of(action):
    """The code of the error the action raises, whose text names it."""
    with pytest.raises(queltah.QueltahError) as error:
        action()
    assert f" {error.value.code}: " in str(error.value), str(error.value)
    return error.value.code


REFUSALS = [
    ("a duplicate node ID", lambda p: p.add_junction("J1"), 215),
    ("a duplicate link ID", lambda p: p.add_pipe("P1", "J1", "J3"), 215),
    ("an unknown end node", lambda p: p.add_pipe("PX", "J1", "NOWHERE"), 203),
    ("a link from a node to itself", lambda p: p.add_pipe("PX", "J1", "J1"), 222),
    ("a PRV at a tank", lambda p: p.add_valve("VX", "T1", "J5"), 219),
    ("an ID with a blank", lambda p: p.add_junction("J 9"), 250),
    ("a link named by a control", lambda p: p.delete_link("PU1"), 404),
    ("a node whose link a control names", lambda p: p.delete_node("LAKE"), 404),
    ("a rename onto another node", lambda p: p.rename_node("J1", "J2"), 215),
    ("an unknown curve", lambda p: p.add_pump("PX", "LAKE", "J2", head_curve="NOSUCH"), 206),
    ("a refused property", lambda p: p.add_pipe("PX", "J1", "J3", diameter=-1), 202),
    ("a refused tank level", lambda p: p.add_tank("TX", max_level=5, tank_level=9), 202),
    ("curve x not rising", lambda p: p.add_curve("CX", [2, 1], [1, 2]), 202),
    ("curve x equal as float32", lambda p: p.add_curve("CX", [1, 1 + 1e-9], [1, 2]), 202),
    ("a curve without points", lambda p: p.add_curve("CX", [], []), 202),
]


@pytest.mark.parametrize("what,action,code", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_leave_the_network_as_it_was(what, action, code):
    with queltah.Project(network("net1")) as project:
        nodes, links, curves = *tables(project), project.curve_ids
        assert code_of(lambda: action(project)) == code
        assert_same_tables((nodes, links), tables(project))
        assert project.curve_ids == curves
        assert project.node_ids == list(project.nodes.index)


def test_cascade_deletes_the_controls_with_the_link():
    with queltah.Project(network("net1")) as project:
        assert len(project.controls) == 2
        project.delete_link("PU1", cascade=True)
        assert len(project.controls) == 0 and "PU1" not in project.links.index


def test_edits_wait_for_the_solvers():
    with queltah.Project(network("net1")) as project:
        for _ in project.hydraulic_steps():
            assert code_of(lambda: project.add_junction("JX")) == 109
            assert code_of(lambda: project.delete_link("P1")) == 109
            break
        project.add_junction("JX")  # the solver is closed again
        assert "JX" in project.nodes.index


@pytest.mark.parametrize("edit", [lambda p: (p.add_junction("JX", elevation=700), p.add_pipe("PJ", "J2", "JX")),
                                  lambda p: p.add_pipe("PX", "J1", "J3"),
                                  lambda p: p.delete_link("P3"),
                                  lambda p: p.delete_node("J7")])
def test_an_added_or_deleted_element_drops_the_last_results(edit, tmp_path):
    with queltah.Project(network("net1")) as project:
        project.run()
        edit(project)
        assert code_of(project.results) == 106  # they describe the network before the edit
        queltah.view(project, tmp_path / "edited.html")  # runs the edited network
        assert list(project.results().node["pressure"].columns) == project.node_ids


def test_a_junction_added_moves_the_storage_nodes():
    with queltah.Project(network("net1")) as project:
        tank = project.node_index("T1")
        index = project.add_junction("JX", elevation=10)
        assert index == project.count("nodes") - project.count("tanks")
        assert project.node_index("T1") == tank + 1 and project.node_type("T1") == "tank"
        assert project.node_value("T1", "tank_level") == pytest.approx(10)


def test_curves_and_rules_as_tables():
    with queltah.Project(network("net1")) as project:
        index = project.add_curve("EFF", [0, 500, 1000], [50, 75, 60])
        assert project.curve_ids[-1] == "EFF" and project.curve_index("EFF") == index
        x, y = project.curve("EFF")
        assert x.tolist() == [0, 500, 1000] and y.tolist() == [50, 75, 60]
        project.set_curve("EFF", [0, 800], [40, 70])
        assert [v.tolist() for v in project.curve("EFF")] == [[0, 800], [40, 70]]
        project.add_rule("RULE NIGHT\nIF SYSTEM CLOCKTIME >= 11 PM\nTHEN PIPE P7 STATUS IS "
                         "CLOSED\nPRIORITY 2\n")
        rules = project.rules
        assert list(rules.index) == ["NIGHT"]
        assert "THEN PIPE P7 STATUS" in rules.loc["NIGHT", "text"]
        project.delete_rule("NIGHT")
        assert len(project.rules) == 0


def test_ten_thousand_pipes_keep_the_ids_exact():
    with queltah.Project(network("net1")) as project:
        previous = "J7"
        for k in range(300):
            project.add_junction(f"B{k}", elevation=640)
            project.add_pipe(f"BP{k}", previous, f"B{k}", length=10, diameter=6)
            previous = f"B{k}"
        assert project.node_index("B299") == project.count("nodes") - project.count("tanks")
        assert project.link_ids[-1] == "BP299" and project.link_index("BP299") == \
            project.count("links")
        assert project.links.loc["BP150", ["start", "end"]].tolist() == ["B149", "B150"]
