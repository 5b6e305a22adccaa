"""Shared fixtures: the test networks and a direct ctypes host of the C interface."""

import ctypes
import shutil
import sys
from pathlib import Path

import numpy as np
import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE.parent))

from queltah import _lib  # noqa: E402

DATA = ROOT / "tests" / "data"
NET1 = ROOT / "examples" / "net1.inp"


def network(name):
    return NET1 if name == "net1" else DATA / f"{name}.inp"


def write_grid(path, side, hours=2):
    """A side x side grid of junctions fed by one reservoir at a corner: a
    meshed network on which the automatic solver choice keeps the large path
    from side 60 on over a day."""
    lines = ["[JUNCTIONS]"]
    lines += [f"J{i} {100 + i % 7} {0.2 + 0.1 * (i % 5):.1f}" for i in range(side * side)]
    lines += ["[RESERVOIRS]", "R 250", "[PIPES]", "P0 R J0 100 24 100"]
    for r in range(side):
        for c in range(side):
            i = r * side + c
            ends = ([i + 1] if c + 1 < side else []) + ([i + side] if r + 1 < side else [])
            lines += [f"P{i}_{j} J{i} J{j} 300 8 100" for j in ends]
    lines += ["[TIMES]", f"DURATION {hours}:00", "[OPTIONS]", "UNITS GPM", "[END]"]
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.fixture
def lib():
    return _lib.load()


@pytest.fixture
def net1(tmp_path):
    """A copy of the example network in a scratch directory."""
    path = tmp_path / "net1.inp"
    shutil.copy(NET1, path)
    return path


class CHost:
    """Drives the library through its C functions only, as a C host would."""

    def __init__(self, path, report, output=b""):
        self.lib = _lib.load()
        # The library's own default solver, which an earlier Project of this
        # process may have changed.
        self.ok(self.lib.QTsetordering(0))
        self.opened = self.lib.TKopen(str(path).encode(), str(report).encode(),
                                str(output).encode() if output else b"")
        self.ok(self.opened)

    def ok(self, code):
        assert code <= 100, f"library call failed with {code}"
        return code

    def count(self, code):
        n = ctypes.c_int()
        self.ok(self.lib.TKgetcount(code, ctypes.byref(n)))
        return n.value

    def time(self, code):
        t = ctypes.c_int()
        self.ok(self.lib.TKgettimeparam(code, ctypes.byref(t)))
        return t.value

    def node(self, i, code):
        v = ctypes.c_float()
        self.ok(self.lib.TKgetnodevalue(i, code, ctypes.byref(v)))
        return v.value

    def link(self, i, code):
        v = ctypes.c_float()
        self.ok(self.lib.TKgetlinkvalue(i, code, ctypes.byref(v)))
        return v.value

    def link_type(self, i):
        v = ctypes.c_int()
        self.ok(self.lib.TKgetlinktype(i, ctypes.byref(v)))
        return v.value

    def nodes(self, code):
        return np.array([self.node(i, code) for i in range(1, self.count(0) + 1)])

    def links(self, code):
        return np.array([self.link(i, code) for i in range(1, self.count(2) + 1)])

    def index(self, function, text):
        i = ctypes.c_int()
        self.ok(getattr(self.lib, function)(text.encode(), ctypes.byref(i)))
        return i.value

    def _run(self, stage, init, at_instant):
        """open, init, then run/next until the step is 0, then close; at_instant(t)
        after each run. Returns the instants."""
        t, step, times = ctypes.c_int(), ctypes.c_int(), []
        run, next_, close = (getattr(self.lib, f"TK{verb}{stage}")
                             for verb in ("run", "next", "close"))
        self.ok(getattr(self.lib, f"TKopen{stage}")())
        self.ok(getattr(self.lib, f"TKinit{stage}")(init))
        while True:
            self.ok(run(ctypes.byref(t)))
            times.append(t.value)
            if at_instant:
                at_instant(t.value)
            self.ok(next_(ctypes.byref(step)))
            if step.value == 0:
                break
        close()
        return times

    def hydraulics(self, at_instant=None):
        """A whole saved hydraulic run; at_instant(t) is called after each solution."""
        return self._run("H", 1, at_instant)

    def quality(self, at_instant=None, save=0):
        return self._run("Q", save, at_instant)

    def close(self):
        if self.lib is not None:
            self.lib.TKclose()
            self.lib = None


@pytest.fixture
def chost(tmp_path):
    hosts = []

    def open_host(path, output=b""):
        host = CHost(path, tmp_path / f"c_host{len(hosts)}.rpt", output)
        hosts.append(host)
        return host

    yield open_host
    for host in hosts:
        host.close()
