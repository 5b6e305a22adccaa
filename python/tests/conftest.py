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

import queltah  # noqa: E402
from queltah import _lib  # noqa: E402

DATA = ROOT / "tests" / "data"
NET1 = ROOT / "examples" / "net1.inp"


def network(name):
    return NET1 if name == "net1" else DATA / f"{name}.inp"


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

    def hydraulics(self, at_instant=None):
        """A whole saved hydraulic run; at_instant(t) is called after each solution.
        Returns the instants."""
        t, step, times = ctypes.c_int(), ctypes.c_int(), []
        self.ok(self.lib.TKopenH())
        self.ok(self.lib.TKinitH(1))
        while True:
            self.ok(self.lib.TKrunH(ctypes.byref(t)))
            times.append(t.value)
            if at_instant:
                at_instant(t.value)
            self.ok(self.lib.TKnextH(ctypes.byref(step)))
            if step.value == 0:
                break
        self.lib.TKcloseH()
        return times

    def quality(self, at_instant=None, save=0):
        t, step = ctypes.c_int(), ctypes.c_int()
        self.ok(self.lib.TKopenQ())
        self.ok(self.lib.TKinitQ(save))
        while True:
            self.ok(self.lib.TKrunQ(ctypes.byref(t)))
            if at_instant:
                at_instant(t.value)
            self.ok(self.lib.TKnextQ(ctypes.byref(step)))
            if step.value == 0:
                break
        self.lib.TKcloseQ()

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
