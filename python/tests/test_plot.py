"""Maps and time series written as SVG and PNG, checked for their elements."""

import xml.etree.ElementTree as ET

import matplotlib.image
import numpy as np
import pytest
from matplotlib import colormaps

import queltah
from conftest import NET1, network

SVG = "{http://www.w3.org/2000/svg}"
ANYTOWN = network("anytown")


@pytest.fixture(scope="module")
def anytown():
    with queltah.Project(ANYTOWN) as project:
        results = project.run()
        kinds = {n: project.node_type(n) for n in project.node_ids}
        links = project.link_ids
    return results, kinds, links


def marks(svg_path):
    """Drawn elements per group id: markers (<use>) or, when inlined, paths."""
    out = {}
    for group in ET.parse(svg_path).getroot().iter(SVG + "g"):
        gid = group.get("id", "")
        if gid in ("links", "pumps") or gid.startswith(("nodes-", "series-")):
            uses = list(group.iter(SVG + "use"))
            paths = [p for p in group.iter(SVG + "path")]
            out[gid] = len(uses) if uses else len(paths)
    return out


@pytest.mark.parametrize("given", ["path", "project"])
def test_map_svg_has_an_element_per_node_and_link(given, anytown, tmp_path):
    results, kinds, links = anytown
    pressure = results.node["pressure"].loc[10800]
    flow = results.link["flow"].loc[10800].abs()
    path = tmp_path / "map.svg"
    if given == "path":
        queltah.plot_network(ANYTOWN, pressure, flow, path=path, node_label="pressure (psi)",
                             link_label="flow (gpm)")
    else:
        with queltah.Project(ANYTOWN) as project:
            queltah.plot_network(project, pressure, flow, path=path,
                                 node_label="pressure (psi)", link_label="flow (gpm)")
    counts = marks(path)
    assert counts["links"] == len(links)
    for kind in ("junction", "reservoir"):
        assert counts["nodes-" + kind] == sum(k == kind for k in kinds.values())
    assert counts["pumps"] >= 1
    text = path.read_text()
    # Two colour bars, their labels, and the legend entries.
    assert text.count("<image") == 2
    for label in ("pressure (psi)", "flow (gpm)", "pipes", "pumps", "junctions", "reservoirs"):
        assert f"<!-- {label} -->" in text


def test_map_png_has_the_size_and_the_colours_of_the_values(anytown, tmp_path):
    results, kinds, links = anytown
    pressure = results.node["pressure"].loc[10800]
    flow = results.link["flow"].loc[10800].abs()
    path = tmp_path / "map.png"
    ax = queltah.plot_network(ANYTOWN, pressure, flow, path=path, figsize=(8, 6))
    image = matplotlib.image.imread(path)
    assert image.shape[:2] == (600, 800)

    def pixel(x, y):
        px, py = ax.transData.transform((x, y))
        return image[int(round(600 - py)), int(round(px)), :3]

    layout = queltah.plot.NetworkLayout.from_file(ANYTOWN)
    top_node = pressure[[n for n in pressure.index if kinds[n] == "junction"]].idxmax()
    assert np.allclose(pixel(*layout.coordinates[top_node]), colormaps["viridis"](1.0)[:3],
                       atol=0.08)
    top_pipe = flow[[k for k in links if layout.links[k][2] == "pipe"]].idxmax()
    a, b, _ = layout.links[top_pipe]
    (xa, ya), (xb, yb) = layout.coordinates[a], layout.coordinates[b]
    expected = colormaps["plasma"](flow[top_pipe] / flow.max())[:3]
    assert np.allclose(pixel(0.7 * xa + 0.3 * xb, 0.7 * ya + 0.3 * yb), expected, atol=0.08)


def test_series_draws_the_chosen_nodes(anytown, tmp_path):
    results, _, _ = anytown
    path = tmp_path / "series.svg"
    ax = queltah.plot_series(results, ["20", "30", "40"], quantity="pressure", path=path)
    # One marker per reporting period on each line.
    assert marks(path) == {f"series-{n}": len(results.times) for n in ("20", "30", "40")}
    assert ax.get_ylabel() == "pressure (psi)"
    np.testing.assert_array_equal(ax.lines[0].get_xdata(), results.times / 3600)
    np.testing.assert_array_equal(ax.lines[1].get_ydata(), results.node["pressure"]["30"])
    png = tmp_path / "series.png"
    queltah.plot_series(results.link["flow"], ["2"], path=png)
    assert png.stat().st_size > 5000


@pytest.mark.parametrize("network_path,out,message", [
    (NET1, "map.svg", "no \\[COORDINATES\\]"),
    (ANYTOWN, "map.pdf", "SVG or PNG"),
])
def test_map_errors(network_path, out, message, tmp_path):
    with pytest.raises(ValueError, match=message):
        queltah.plot_network(network_path, path=tmp_path / out)
