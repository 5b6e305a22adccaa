"""The viewer page in headless Chromium: it loads without script errors and
draws, the slider recolours the map, a click shows an element and its series.

Each test drives the page as a user does (mouse and keys through the
DevTools protocol) and reads what the page shows: pixels of a screenshot and
the texts of the panel. Set QUELTAH_VIEWER_SCREENSHOT=FILE.png to keep the
screenshot of a real network coloured by pressure (the README's picture).
"""

import os
import shutil
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

import queltah
from chromium import CHROMIUM, Browser
from conftest import NET1, ROOT, network

if CHROMIUM is None:
    pytest.skip("chromium is not installed (Debian package chromium)", allow_module_level=True)

LIBRARY = Path(os.environ.get("QUELTAH_LIBRARY", ROOT / "build" / "libqueltah.so"))
NETGEN = LIBRARY.parent / "netgen"


@pytest.fixture(scope="module")
def browser():
    with Browser(width=1280, height=800) as b:
        yield b


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """name -> (page, Results), made when first asked for."""
    where = tmp_path_factory.mktemp("pages")
    made = {}

    def make(name):
        if name not in made:
            source = network(name)
            if name == "big":  # 100,000 junctions without coordinates
                source = where / "big.inp"
                subprocess.run([NETGEN, "--junctions", "100000", "--layout", "real",
                                "--output", source], check=True, capture_output=True)
            elif name == "average":  # net1's averages over the run: one period
                source = where / "average.inp"
                source.write_text(NET1.read_text().replace("[TIMES]", "[TIMES]\nSTATISTIC AVERAGE"))
            with queltah.Project(source) as project:
                results = project.run()
            page = where / f"{name}.html"
            queltah.view(results, page, network=source)
            made[name] = page, results
        return made[name]

    return make


def map_pixels(browser):
    box = browser.evaluate("(() => { const r = document.getElementById('map')"
                           ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    clip = dict(zip(("x", "y", "width", "height"), box))
    return browser.pixels(clip)[:, :, :3]


def drawn(pixels):
    """Share of pixels that are not the white background, and the distinct colours."""
    ink = (pixels < 0.95).any(axis=2)
    colours = {tuple(c) for c in (pixels[ink] * 255).round().astype(int)}
    return ink.mean(), len(colours)


@pytest.mark.parametrize("name, hash, renderer", [
    ("net1", "#webgl", "webgl2"),
    ("net1", "#canvas2d", "canvas2d"),
    ("ctown", "", None),
    ("big", "", None),
])
def test_page_loads_without_errors_and_draws(name, hash, renderer, browser, pages, tmp_path):
    page, results = pages(name)
    browser.errors.clear()
    browser.open(page, hash, timeout=120)
    assert browser.errors == []
    shown = browser.evaluate("[queltahViewer.renderer, document.querySelector('.colour-bar')"
                             ".textContent, document.getElementById('time').textContent]")
    if renderer:
        assert shown[0] == renderer
    assert shown[1].startswith("Nodes: pressure (" + results.units["pressure"] + ")")
    assert shown[2].startswith("0:00") and f"/{len(results.times)})" in shown[2]
    ink, colours = drawn(map_pixels(browser))
    assert ink > 0.004 and colours >= 8, (ink, colours)
    lowest = browser.evaluate("document.getElementById('lowest-pressure').textContent")
    junctions = [n for n in results.node_ids if n not in results.tanks.index]
    low = results.node["pressure"][junctions].min()
    assert f" at {low.idxmin()}, " in lowest
    if name == "ctown":
        shot = tmp_path / "ctown.png"
        shot.write_bytes(browser.screenshot())
        keep = os.environ.get("QUELTAH_VIEWER_SCREENSHOT")
        if keep:
            shutil.copy(shot, keep)


def node_pixel(browser, node):
    at = browser.evaluate(f"queltahViewer.screenPoint('node', {node!r})")
    pixels = browser.pixels({"x": at["x"] - 1, "y": at["y"] - 1, "width": 3, "height": 3})
    return pixels[1, 1, :3]


@pytest.mark.parametrize("name, hash", [("net1", "#webgl"), ("net1", "#canvas2d"), ("big", "")])
def test_slider_recolours_the_map(name, hash, browser, pages):
    page, results = pages(name)
    browser.open(page, hash, timeout=120)
    pressure = results.node["pressure"]
    # The junction whose pressure moves most between the first periods (on
    # the small network, where no other element covers it).
    steps = 4
    change = (pressure.iloc[steps] - pressure.iloc[0]).abs()
    node = change.idxmax()
    assert change.max() > 1.0
    before, map_before = node_pixel(browser, node), map_pixels(browser)
    browser.evaluate("document.getElementById('period').focus()")
    for _ in range(steps):
        browser.key("ArrowRight", "ArrowRight", 39)
    assert browser.evaluate("queltahViewer.state.period") == steps
    assert browser.evaluate("document.getElementById('time').textContent").startswith(
        f"{steps}:00")
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
    after, map_after = node_pixel(browser, node), map_pixels(browser)
    if name == "net1":
        assert np.abs(after - before).max() > 0.05, (node, before, after)
    assert (np.abs(map_after - map_before).max(axis=2) > 0.05).sum() > 50
    assert browser.errors == []


@pytest.mark.parametrize("hash", ["#webgl", "#canvas2d", "#canvas2d-pixels"])
def test_links_are_drawn_in_the_colour_of_their_flows_magnitude(hash, browser, pages):
    page, results = pages("net1")
    browser.open(page, hash)
    scale = next(q for q in browser.evaluate("queltahViewer.state.link && "
                                             "[queltahViewer.state.link]"))
    assert scale["name"] == "flow"
    period = 2
    browser.evaluate("document.getElementById('period').focus()")
    for _ in range(period):
        browser.key("ArrowRight", "ArrowRight", 39)
    flow = results.link["flow"].iloc[period]
    assert (flow < 0).any()
    expected = np.clip((np.abs(flow.to_numpy(np.float32)) - np.float32(scale["low"]))
                       * np.float32(255 / (scale["high"] - scale["low"])), 0, 255).astype(int)
    levels = browser.evaluate("queltahViewer.levels('link')")
    assert np.abs(np.array(levels) - expected).max() <= 1  # float rounding at a level's edge
    # The middle of each pipe is drawn in its level's colour (one of the pixels
    # around it, for the one-pixel lines of #pixels).
    for k, link in enumerate(results.link_ids):
        if results.links["type"][link] not in ("pipe", "cvpipe"):
            continue  # the pump's and valve's lines end under their nodes' marks
        at = browser.evaluate(f"queltahViewer.screenPoint('link', {link!r})")
        around = browser.pixels({"x": at["x"] - 1, "y": at["y"] - 1, "width": 3, "height": 3})
        colour = np.array(browser.evaluate(f"queltahViewer.colour('link', {levels[k]})")) / 255
        off = np.abs(around[:, :, :3] - colour).max(axis=2)
        assert off.min() < 0.06, (link, around[1, 1, :3], colour)


def test_a_time_statistic_is_one_period_without_slider_or_chart(browser, pages):
    page, results = pages("average")
    assert len(results.times) == 1
    browser.open(page)
    assert browser.evaluate("[document.getElementById('period').disabled, "
                            "document.getElementById('play').disabled, "
                            "document.getElementById('time').textContent]") == \
        [True, True, "average over the run"]
    at = browser.evaluate("queltahViewer.screenPoint('link', 'P3')")
    browser.click(at["x"], at["y"])
    panel = browser.evaluate("document.getElementById('selection').textContent")
    assert "The run's average" in panel
    assert f"flow{float(results.link['flow']['P3'].iloc[0]):.5g} gpm" in panel
    assert browser.evaluate("document.getElementById('chart')") is None
    assert browser.errors == []


def test_play_steps_through_the_periods_until_paused(browser, pages):
    page, _ = pages("net1")
    browser.open(page)
    box = browser.evaluate("(() => { const r = document.getElementById('play')"
                           ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    period = "queltahViewer.state.period"
    browser.click(*box)
    deadline = time.monotonic() + 10
    while browser.evaluate(period) < 2:
        assert time.monotonic() < deadline, "play did not advance"
        time.sleep(0.05)
    browser.click(*box)
    stopped = browser.evaluate(period)
    time.sleep(1.0)  # more than two play intervals
    assert browser.evaluate(period) == stopped
    assert browser.evaluate("document.getElementById('period').value") == str(stopped)


def test_wheel_zooms_about_the_pointer_and_dragging_pans(browser, pages):
    page, _ = pages("ctown")
    browser.open(page)
    node = "J285"
    # Mouse events carry whole pixels: point at the node's pixel.
    at = {k: round(v) for k, v in
          browser.evaluate(f"queltahViewer.screenPoint('node', {node!r})").items()}
    offset = browser.evaluate(f"queltahViewer.screenPoint('node', {node!r})")
    offset = {k: offset[k] - at[k] for k in at}
    scale = browser.evaluate("queltahViewer.state.view.scale")
    browser.wheel(at["x"], at["y"], -500)
    zoomed = browser.evaluate("queltahViewer.state.view.scale")
    assert zoomed > 1.5 * scale
    # The point under the pointer stays there; the node's offset from it grows with the zoom.
    still = browser.evaluate(f"queltahViewer.screenPoint('node', {node!r})")
    for k in at:
        assert still[k] - at[k] == pytest.approx(offset[k] * zoomed / scale, abs=1e-3)
    browser.drag(at["x"], at["y"], at["x"] - 120, at["y"] + 70)
    moved = browser.evaluate(f"queltahViewer.screenPoint('node', {node!r})")
    assert moved["x"] - still["x"] == pytest.approx(-120, abs=1e-3)
    assert moved["y"] - still["y"] == pytest.approx(70, abs=1e-3)
    assert browser.evaluate("queltahViewer.state.selected") is None  # a drag selects nothing
    browser.key("f", "KeyF", 70)
    assert browser.evaluate("queltahViewer.state.view.scale") == pytest.approx(scale)
    assert browser.errors == []


def test_click_on_a_link_shows_its_id_and_series(browser, pages):
    page, results = pages("net1")
    browser.open(page)
    at = browser.evaluate("queltahViewer.screenPoint('link', 'P3')")
    browser.move(at["x"], at["y"])
    tip = browser.evaluate("document.getElementById('tip').textContent")
    flow = results.link["flow"]["P3"]
    assert tip.startswith("pipe P3: flow ") and tip.endswith(" gpm")
    browser.click(at["x"], at["y"])
    assert browser.evaluate("document.getElementById('selected-id').textContent") == "P3"
    panel = browser.evaluate("document.getElementById('selection').textContent")
    assert "fromJ3" in panel and "toJ4" in panel and "length2000 ft" in panel
    chart = browser.evaluate("[queltahViewer.chart.id, queltahViewer.chart.quantity, "
                             "queltahViewer.chart.values]")
    assert chart[:2] == ["P3", "flow"]
    np.testing.assert_array_equal(np.array(chart[2], dtype=np.float32),
                                  flow.to_numpy(np.float32))
    box = browser.evaluate("(() => { const r = document.getElementById('chart')"
                           ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    plot = browser.pixels(dict(zip(("x", "y", "width", "height"), box)))[:, :, :3]
    line = (np.abs(plot - np.array([31, 95, 191]) / 255).max(axis=2) < 0.1).sum()
    assert line > 100  # the series is drawn in its blue
    # Choosing another quantity charts that one.
    browser.evaluate("(() => { const s = document.getElementById('chart-quantity');"
                     " s.value = 'link-velocity'; s.dispatchEvent(new Event('change')); })()")
    velocity = browser.evaluate("queltahViewer.chart.values")
    np.testing.assert_array_equal(np.array(velocity, dtype=np.float32),
                                  results.link["velocity"]["P3"].to_numpy(np.float32))
    # The search box finds a pump; its head loss is a head difference, in ft.
    browser.evaluate("(() => { const f = document.getElementById('find'); f.value = 'PU1';"
                     " f.focus(); })()")
    browser.key("Enter", "Enter", 13)
    assert browser.evaluate("document.getElementById('selected-id').textContent") == "PU1"
    rows = browser.evaluate("[...document.querySelectorAll('#selection tr')]"
                            ".map((r) => r.textContent)")
    headloss = results.link["headloss"]["PU1"].iloc[0]
    assert "typepump" in rows and any(r.startswith("headloss") and r.endswith(" ft") for r in rows)
    assert abs(float(next(r for r in rows if r.startswith("headloss"))[8:-3]) - headloss) \
        <= 1e-4 * abs(headloss)
    # A click on empty ground (the map's margin) clears the selection.
    edge = browser.evaluate("(() => { const r = document.getElementById('map')"
                            ".getBoundingClientRect(); return [r.x + 4, r.y + r.height / 2]; })()")
    browser.click(*edge)
    assert browser.evaluate("document.getElementById('selected-id')") is None
    assert browser.errors == []
