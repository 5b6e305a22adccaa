"""The viewer page's data: arrays against the Results, the quantities kept,
the summary, the computed layout, and the view command."""

import itertools

import numpy as np
import pytest

import queltah
from conftest import NET1, network
from queltah import viewer
from queltah.plot import NetworkLayout
from queltah.results import LINK_TYPES
from queltah.viewer.layout import computed_layout, fill_missing
from test_cli import cli
from viewer_page import array, read_page


@pytest.fixture(scope="module")
def runs():
    out = {}
    for name in ("net1", "anytown"):
        with queltah.Project(network(name)) as project:
            out[name] = project.run()
    return out


@pytest.mark.parametrize("name", ["net1", "anytown"])
def test_page_arrays_are_the_results(name, runs, tmp_path):
    results = runs[name]
    page = tmp_path / "page.html"
    queltah.view(results, page, network=network(name))
    meta, blobs = read_page(page)
    assert {k: len(v) for k, v in blobs.items()} == meta["blobs"]
    assert meta["nodeIds"] == results.node_ids and meta["linkIds"] == results.link_ids
    assert meta["times"] == list(results.times)

    # Every quantity the run has is on the page of these small networks, as float32
    # periods x elements.
    stored = {(q["group"], q["name"]) for q in meta["quantities"]}
    expected = {(g, q) for g, q in viewer.QUANTITIES
                if not (q == "quality" and results.quality_type == "none")}
    assert stored == expected and meta["omitted"] == []
    for q in meta["quantities"]:
        table = (results.node if q["group"] == "node" else results.link)[q["name"]]
        values = array(blobs, q["blob"], "<f4", table.shape[1])
        np.testing.assert_array_equal(values, table.to_numpy(np.float32))
        # A pipe's head loss unit; a pump's or valve's is the length unit.
        unit = "/1000" + results.units["length"] if q["name"] == "headloss" else \
            results.units[q["name"]]
        assert q["unit"] == unit

    index = {n: i for i, n in enumerate(results.node_ids)}
    ends = array(blobs, "link-ends", "<i4", 2)
    assert [results.node_ids[i] for i in ends[:, 0]] == list(results.links["from_node"])
    assert [results.node_ids[i] for i in ends[:, 1]] == list(results.links["to_node"])
    types = array(blobs, "link-type", "u1")
    assert [LINK_TYPES[t] for t in types] == list(results.links["type"])
    kinds = array(blobs, "node-kind", "u1")
    for node, area in results.tanks["area"].items():
        assert meta["nodeKinds"][kinds[index[node]]] == ("tank" if area > 0 else "reservoir")
    assert (kinds == 0).sum() == len(results.node_ids) - len(results.tanks)
    for blob, table, column in (("node-elevation", results.nodes, "elevation"),
                                ("link-length", results.links, "length"),
                                ("link-diameter", results.links, "diameter")):
        np.testing.assert_array_equal(array(blobs, blob, "<f4"), table[column].to_numpy(np.float32))

    xy = array(blobs, "node-xy", "<f4", 2) + np.array(meta["origin"])
    assert np.isfinite(xy).all()
    drawn = NetworkLayout.from_file(network(name))
    assert meta["computedLayout"] == (not drawn.coordinates)
    if drawn.coordinates:
        given = np.array([drawn.coordinates[n] for n in results.node_ids])
        np.testing.assert_allclose(xy, given, rtol=1e-6, atol=1e-3)
        starts = array(blobs, "link-bend-start", "<i4")
        bends = array(blobs, "link-bends", "<f4", 2) + np.array(meta["origin"])
        for k, link in enumerate(results.link_ids):
            np.testing.assert_allclose(bends[starts[k]:starts[k + 1]].reshape(-1, 2),
                                       np.array(drawn.vertices.get(link, [])).reshape(-1, 2),
                                       rtol=1e-6, atol=1e-3)
    else:
        distinct = {tuple(p) for p in np.round(xy, 6)}
        assert len(distinct) == len(xy)


def test_quantities_kept_under_the_size_limit_or_chosen(runs):
    results = runs["net1"]
    everything = [f"{g}:{q}" for g, q in viewer.QUANTITIES]
    cases = [
        # (quantities, max_size) -> stored
        ((None, 0), ["node:pressure"]),  # the first is kept whatever the limit
        ((None, viewer.MAX_SIZE), everything),
        ((["velocity", "link:quality", "pressure", "velocity"], 0),
         ["link:velocity", "link:quality", "node:pressure"]),
        ((["node:quality"], viewer.MAX_SIZE), ["node:quality"]),
    ]
    for (chosen, limit), stored in cases:
        meta, _ = viewer.page_data(results, quantities=chosen, max_size=limit)
        assert [f"{q['group']}:{q['name']}" for q in meta["quantities"]] == stored, (chosen, limit)
        assert meta["omitted"] == [q for q in everything if q not in stored]
    # Under a limit, the page keeps to it, and no quantity left out would
    # have fitted beside those kept.
    def size(chosen, limit=viewer.MAX_SIZE):
        meta, blobs = viewer.page_data(results, quantities=chosen, max_size=limit)
        return len(viewer.render(meta, blobs).encode("utf-8")), meta

    smallest, _ = size(["pressure"])
    largest, _ = size(None)
    for limit in np.linspace(smallest + 1, largest - 1, 7).astype(int):
        total, meta = size(None, limit)
        kept = [f"{q['group']}:{q['name']}" for q in meta["quantities"]]
        assert total <= limit and 1 <= len(kept) < len(everything)
        assert kept == [q for q in everything if q in kept]
        for left in meta["omitted"]:
            assert size(kept + [left])[0] > limit, (limit, kept, left)
    with pytest.raises(ValueError, match="unknown quantity 'speed'.*known: pressure, flow"):
        viewer.page_data(results, quantities=["speed"])


def test_colour_scale_spans_the_junctions_and_flow_magnitudes(runs):
    results = runs["net1"]
    meta, _ = viewer.page_data(results)
    scales = {q["name"] + q["group"]: q for q in meta["quantities"]}
    junctions = [n for n in results.node_ids if n not in results.tanks.index]
    pressure = results.node["pressure"][junctions].to_numpy(np.float32)
    assert scales["pressurenode"]["low"] == pytest.approx(np.percentile(pressure, 1))
    assert scales["pressurenode"]["low"] > 0  # the reservoir's 0 is outside the scale
    flow = np.abs(results.link["flow"].to_numpy(np.float32))
    assert scales["flowlink"]["magnitude"] is True
    assert scales["flowlink"]["high"] == pytest.approx(np.percentile(flow, 99))
    assert scales["statuslink"] == {**scales["statuslink"], "scale": "status"}


def test_summary_is_the_runs_extremes_and_energy(tmp_path):
    # Net1 with a junction lifted above its supply: negative pressures there.
    text = NET1.read_text().replace("J7    645", "J7    880")
    path = tmp_path / "high.inp"
    path.write_text(text)
    with queltah.Project(path) as project:
        results = project.run()
    junctions = [n for n in results.node_ids if n not in results.tanks.index]
    pressure = results.node["pressure"][junctions]
    velocity = results.link["velocity"]
    limit = float(np.sort(velocity.max().to_numpy())[-3]) - 1e-3  # three links above
    s = viewer.summary(results, velocity_limit=limit)

    low = pressure.min()
    assert s["lowestPressure"] == {"id": low.idxmin(), "value": low.min(),
                                   "time": int(pressure[low.idxmin()].idxmin()),
                                   "unit": "psi"}
    negative = low[low < 0].sort_values()
    assert len(negative) >= 1
    assert s["negativePressure"]["count"] == len(negative)
    assert s["negativePressure"]["periods"] == int((pressure < 0).to_numpy().sum())
    assert [e["id"] for e in s["negativePressure"]["listed"]] == list(negative.index)
    fastest = velocity.max().sort_values(ascending=False)
    assert s["velocity"]["count"] == 3 and s["velocity"]["limit"] == limit
    assert [(e["id"], e["value"]) for e in s["velocity"]["listed"]] == \
        list(fastest.iloc[:3].items())
    assert s["velocity"]["listed"][0]["time"] == int(velocity[fastest.index[0]].idxmax())
    energy = results.energy
    assert [p["id"] for p in s["energy"]["pumps"]] == list(energy.index)
    assert s["energy"]["averageKw"] == pytest.approx(energy["average_kw"].sum())
    assert s["energy"]["pumps"][0]["peak_kw"] == pytest.approx(energy["peak_kw"].iloc[0])
    assert viewer.summary(results)["velocity"]["limit"] == 5.0  # fps by default


def test_ids_and_titles_cannot_end_the_pages_scripts(tmp_path):
    text = NET1.read_text().replace("J7", "J7</script><b>").replace(
        "Example network:", "<Example> & network:")
    path = tmp_path / "odd.inp"
    path.write_text(text)
    page = tmp_path / "odd.html"
    with queltah.Project(path) as project:
        queltah.view(project, page)
    meta, blobs = read_page(page)
    assert "J7</script><b>" in meta["nodeIds"]
    assert meta["title"].startswith("<Example> & network:")
    assert "<title>&lt;Example&gt; &amp; network:" in page.read_text(encoding="utf-8")
    assert len(blobs) == len(meta["blobs"])


def grid_links(side, first=0):
    """Links of a side x side lattice of nodes numbered from `first`."""
    links = []
    for r, c in itertools.product(range(side), range(side)):
        n = first + r * side + c
        if c + 1 < side:
            links.append((n, n + 1))
        if r + 1 < side:
            links.append((n, n + side))
    return links


def test_computed_layout_keeps_linked_nodes_close_and_parts_apart():
    # A 12 x 12 lattice, a 3-node path beside it and a node with no link.
    links = grid_links(12) + [(144, 145), (145, 146)]
    a, b = (np.array(x) for x in zip(*links))
    xy = computed_layout(148, a, b)
    assert np.isfinite(xy).all()
    gaps = np.hypot(*(xy[:, None, :] - xy[None, :, :]).transpose(2, 0, 1))
    np.fill_diagonal(gaps, np.inf)
    assert gaps.min() > 0.3  # no two nodes on one spot
    linked = np.hypot(*(xy[a] - xy[b]).T)
    grid = gaps[:144, :144][np.isfinite(gaps[:144, :144])]
    assert linked[:len(grid_links(12))].max() < 0.2 * grid.max()
    # A lattice stays a lattice: corner to corner is the longest distance.
    corners = [0, 11, 132, 143]
    far = max(gaps[i, j] for i in corners for j in corners if i != j)
    assert far == pytest.approx(grid.max())

    def box(nodes):
        return xy[nodes].min(axis=0), xy[nodes].max(axis=0)

    parts = [list(range(144)), [144, 145, 146], [147]]
    for p, q in itertools.combinations(parts, 2):
        (p0, p1), (q0, q1) = box(p), box(q)
        assert (p1 < q0).any() or (q1 < p0).any(), "two parts overlap"


def test_computed_layout_follows_the_link_lengths():
    # A path of five nodes whose last link is four times as long as the others
    # (in steps of half the median length: 2, 2, 2, 8).
    a, b = np.arange(4), np.arange(1, 5)
    xy = computed_layout(5, a, b, lengths=[100.0, 100.0, 100.0, 400.0])
    gaps = np.hypot(*np.diff(xy, axis=0).T)
    assert gaps[3] / gaps[:3].mean() == pytest.approx(4, rel=0.1)
    # Without lengths (or with all alike) the links are equally long.
    for lengths in (None, [7.0] * 4):
        gaps = np.hypot(*np.diff(computed_layout(5, a, b, lengths), axis=0).T)
        assert gaps.max() / gaps.min() == pytest.approx(1, rel=0.05)


def test_missing_positions_come_from_placed_neighbours():
    # 0 - 1 - 2 with 1 unplaced; 3 - 4 placed by no one.
    xy = np.array([[0.0, 0.0], [np.nan, np.nan], [4.0, 2.0], [np.nan, np.nan], [np.nan, np.nan]])
    known = np.array([True, False, True, False, False])
    filled = fill_missing(xy, known, np.array([0, 1, 3]), np.array([1, 2, 4]))
    np.testing.assert_array_equal(filled[[0, 1, 2]], [[0, 0], [2, 1], [4, 2]])
    assert np.isfinite(filled).all()
    assert (filled[[3, 4], 1] < 0).all() and filled[3, 0] != filled[4, 0]


def test_view_command_runs_or_reads_an_output_file(tmp_path):
    out, page = tmp_path / "a.out", tmp_path / "a.html"
    assert cli("run", network("anytown"), "--report", tmp_path / "a.rpt", "--output", out,
               "--progress", "0").returncode == 0
    done = cli("view", network("anytown"), "--results", out, "-o", page,
               "--quantities", "pressure,status")
    assert done.returncode == 0, done.stderr.decode()
    assert f"wrote {page}" in done.stderr.decode()
    meta, blobs = read_page(page)
    assert [q["name"] for q in meta["quantities"]] == ["pressure", "status"]
    read = queltah.read_output(out)
    np.testing.assert_array_equal(array(blobs, "node-pressure", "<f4", len(read.node_ids)),
                                  read.node["pressure"].to_numpy(np.float32))
    assert not meta["computedLayout"]

    done = cli("view", network("two-loop"), cwd=tmp_path)
    assert done.returncode == 0 and (tmp_path / "two-loop.html").exists()
    done = cli("view", network("two-loop"), "-o", page, "--quantities", "speed")
    assert done.returncode == 1 and "unknown quantity 'speed'" in done.stderr.decode()
