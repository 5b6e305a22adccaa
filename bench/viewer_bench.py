#!/usr/bin/python3
"""The viewer page of a large network in headless Chromium: size, first frame, slider step.

Generates a network with build/netgen (100,000 junctions, no coordinates,
24 h in hourly reporting periods: 25 periods), runs it, writes its page
with the default quantities (those that fit in 40 MB) and, for comparison,
with the quantities named by --quantities, then opens each page in headless
Chromium with each renderer and reports:

- the page's size;
- the first frame: milliseconds from the start of the navigation until the
  first full drawing of the map has been rasterised (the page's own
  performance.now(), which counts reading and parsing the file too);
- the slider step: milliseconds from the key press on the slider (the
  event's time stamp) to the end of the next animation frame after the map
  was recoloured and drawn, for --steps presses of the right arrow key;
- the machine's load average, since the machine may be shared.

    /usr/bin/python3 bench/viewer_bench.py [--junctions 100000] [--steps 24] [--webgl-steps 4]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "python" / "tests"))

import queltah  # noqa: E402
from chromium import Browser  # noqa: E402


def measure(browser, page, hash, steps):
    started = time.monotonic()
    browser.open(page, hash, timeout=300)
    loaded = time.monotonic() - started
    renderer, first = browser.evaluate("[queltahViewer.renderer, queltahViewer.firstFrameMs]")
    browser.evaluate("document.getElementById('period').focus()")
    periods = browser.evaluate("+document.getElementById('period').max") + 1
    for k in range(steps):
        if k and k % (periods - 1) == 0:
            browser.evaluate("queltahViewer.state.period = 0")
            browser.evaluate("document.getElementById('period').value = 0")
        done = browser.evaluate("queltahViewer.stepMs.length")
        browser.key("ArrowRight", "ArrowRight", 39)
        while browser.evaluate("queltahViewer.stepMs.length") == done:
            time.sleep(0.005)
    times = browser.evaluate("queltahViewer.stepMs")
    if browser.errors:
        raise SystemExit(f"{page}{hash}: script errors: {browser.errors}")
    return renderer, first, loaded, times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("--junctions", type=int, default=100_000)
    parser.add_argument("--steps", type=int, default=24)
    parser.add_argument("--webgl-steps", type=int, default=4,
                        help="slider steps with WebGL forced (slow where it is emulated)")
    parser.add_argument("--quantities", default="pressure,flow,velocity,head,demand,headloss,status",
                        help="the quantities of the comparison page")
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    os.environ.setdefault("QUELTAH_LIBRARY", str(Path(args.build) / "libqueltah.so"))

    with tempfile.TemporaryDirectory(prefix="viewer-bench-") as where:
        where = Path(where)
        source = where / "net.inp"
        subprocess.run([Path(args.build) / "netgen", "--junctions", str(args.junctions),
                        "--layout", "real", "--output", source], check=True)
        started = time.monotonic()
        with queltah.Project(source) as project:
            results = project.run()
        print(f"network: {len(results.node_ids)} nodes, {len(results.link_ids)} links, "
              f"{len(results.times)} periods; run {time.monotonic() - started:.1f} s")
        pages = []
        for label, chosen in (("default", None), ("chosen", args.quantities.split(","))):
            page = where / f"{label}.html"
            started = time.monotonic()
            meta = queltah.view(results, page, network=source, quantities=chosen)
            built = time.monotonic() - started
            kept = ",".join(q["name"] for q in meta["quantities"])
            print(f"page {label}: {page.stat().st_size / 1e6:.1f} MB ({kept}); "
                  f"written in {built:.1f} s")
            pages.append((label, page))
        with Browser(width=1280, height=800) as browser:
            for label, page in pages:
                for hash in ("", "#webgl"):
                    steps = args.webgl_steps if hash else args.steps
                    renderer, first, loaded, times = measure(browser, page, hash, steps)
                    print(f"{label:8} {renderer:9} first frame {first:7.0f} ms (ready after "
                          f"{loaded:.1f} s); slider step median {statistics.median(times):6.1f} "
                          f"ms, max {max(times):6.1f} ms over {len(times)} steps; "
                          f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
