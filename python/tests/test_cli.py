"""python -m queltah: run, export, plot and report, and exports read back."""

import json
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import queltah
from conftest import HERE, network


def cli(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=str(HERE.parent))
    return subprocess.run([sys.executable, "-m", "queltah", *map(str, args)], env=env, cwd=cwd,
                          capture_output=True)


@pytest.fixture(scope="module")
def anytown_run(tmp_path_factory):
    where = tmp_path_factory.mktemp("cli")
    done = cli("run", network("anytown"), "--report", where / "a.rpt", "--output", where / "a.out",
               "--progress", "0")
    assert done.returncode == 0, done.stderr.decode()
    return where, done


def test_run_writes_report_and_output_with_progress(anytown_run):
    where, done = anytown_run
    progress = done.stderr.decode().splitlines()
    assert "hydraulics 0:00:00 of 24:00:00" in progress
    assert "quality 24:00:00 of 24:00:00" in progress
    read = queltah.read_output(where / "a.out")
    assert len(read.times) == 9
    report = (where / "a.rpt").read_bytes().decode("gbk")
    assert "分析开始于" in report and "分析终止于" in report
    shown = cli("report", where / "a.rpt")
    assert shown.returncode == 0 and shown.stdout.decode("utf-8") == report


def test_run_without_report_prints_it(tmp_path):
    done = cli("run", network("two-loop"), cwd=tmp_path)
    assert done.returncode == 0
    text = done.stdout.decode("utf-8")
    assert text.count("分析开始于") == 1 and text.splitlines()[-1].strip().startswith("分析终止于")
    assert list(tmp_path.iterdir()) == []  # nothing left behind


@pytest.mark.parametrize("command, options, written", [
    ("run", [], False),
    ("run", ["--report", "{work}/r.rpt"], False),
    ("run", ["--no-confine"], True),
    ("run", ["--confine", "{tmp}"], True),
    ("plot", ["--map", "pressure", "-o", "{work}/m.svg"], False),
    ("view", ["-o", "{work}/v.html"], False),
    ("view", ["-o", "{work}/v.html", "--no-confine"], True),
])
def test_commands_that_run_an_input_confine_the_files_it_names(tmp_path, command, options, written):
    # An input from elsewhere that saves its hydraulics outside the folder run in.
    outside, work = tmp_path / "outside", tmp_path / "work"
    outside.mkdir()
    work.mkdir()
    text = network("two-loop").read_text(encoding="gbk", errors="replace")
    (work / "in.inp").write_text(text.replace("[END]", f"[OPTIONS]\nHYDRAULICS SAVE {outside}/taken.hyd\n[END]"),
                                 encoding="gbk", errors="replace")
    arguments = [a.format(work=work, tmp=tmp_path) for a in options]
    done = cli(command, "in.inp", *arguments, cwd=work)
    assert (outside / "taken.hyd").exists() == written
    if written:
        assert done.returncode == 0, done.stderr.decode()
    else:
        assert done.returncode == 1
        assert "305" in done.stderr.decode() and "--no-confine" in done.stderr.decode()


def test_csv_and_json_exports_read_back_to_the_same_numbers(anytown_run, tmp_path):
    where, _ = anytown_run
    read = queltah.read_output(where / "a.out")
    assert cli("export", where / "a.out", "--csv", tmp_path / "csv").returncode == 0
    assert cli("export", where / "a.out", "--json", tmp_path / "a.json").returncode == 0
    data = json.loads((tmp_path / "a.json").read_text(encoding="utf-8"))
    assert data["times"] == list(read.times) and data["units"] == read.units
    for group in ("node", "link"):
        for q, table in getattr(read, group).items():
            back = pd.read_csv(tmp_path / "csv" / f"{group}_{q}.csv", index_col=0,
                               float_precision="round_trip")
            assert list(back.columns) == list(table.columns)
            assert list(back.index) == list(table.index)
            np.testing.assert_array_equal(back.to_numpy(), table.to_numpy())
            np.testing.assert_array_equal(pd.DataFrame(data[group][q]).to_numpy(),
                                          table.to_numpy())
    energy = pd.read_csv(tmp_path / "csv" / "energy.csv", index_col=0, float_precision="round_trip")
    np.testing.assert_array_equal(energy.to_numpy(), read.energy.to_numpy())
    assert list(data["energy"]) == [str(p) for p in read.energy.index]


def test_plot_writes_a_map_of_the_chosen_time(tmp_path):
    out = tmp_path / "map.svg"
    done = cli("plot", network("anytown"), "--map", "pressure", "--time", "3:00", "-o", out)
    assert done.returncode == 0, done.stderr.decode()
    text = out.read_text()
    assert "<!-- pressure (psi) -->" in text and 'id="nodes-junction"' in text


@pytest.mark.parametrize("args,message", [
    (("run", "missing.inp"), "queltah: 文件错误 302: 不能打开输入文件。"),
    (("run", "bad.inp"), "queltah: 输入错误 200: 输入文件中有一个或者多个错误。\n"
                         "bad.inp:3: 输入错误 202: Junction J2 包含了非法数值。\n"),
    (("export", "damaged.out", "--json", "x.json"), "cut short in the prolog"),
    (("plot", network("anytown"), "--map", "nonsense", "-o", "m.svg"), "unknown quantity"),
    (("plot", network("anytown"), "--map", "flow", "--time", "1:00", "-o", "m.svg"),
     "no reporting period at 3600 s"),
], ids=["missing input", "input errors", "damaged output", "unknown quantity", "no such period"])
def test_failures_exit_non_zero_with_the_reason(args, message, tmp_path):
    (tmp_path / "damaged.out").write_bytes(b"\x59\x2a\xc4\x1e")
    (tmp_path / "bad.inp").write_text("[JUNCTIONS]\nJ1 10 5\nJ2 abc\n[RESERVOIRS]\nR1 100\n"
                                      "[PIPES]\nP1 R1 J1 100 8 100\n")
    done = cli(*args, cwd=tmp_path)
    assert done.returncode != 0
    assert message in done.stderr.decode("utf-8")


def test_version_is_the_librarys():
    done = cli("--version")
    v = queltah.library_version()
    assert done.returncode == 0
    assert done.stdout.decode() == f"queltah {v // 10000}.{v // 100 % 100}.{v % 100}\n"


def test_encoding_reads_a_utf8_input_and_writes_its_report_so(tmp_path):
    from test_encoding import NETWORK
    from viewer_page import read_page

    (tmp_path / "net.inp").write_text(NETWORK, encoding="utf-8")
    done = cli("run", "net.inp", "--encoding", "utf-8", "--report", "r.rpt", cwd=tmp_path)
    assert done.returncode == 0, done.stderr.decode()
    report = (tmp_path / "r.rpt").read_bytes().decode("utf-8")
    assert "水厂 Réseau" in report and "节点二号" in report
    shown = cli("report", "--encoding", "utf-8", "r.rpt", cwd=tmp_path)
    assert shown.returncode == 0 and shown.stdout.decode("utf-8") == report
    printed = cli("run", "net.inp", "--encoding", "utf-8", cwd=tmp_path)
    assert printed.returncode == 0 and "节点二号" in printed.stdout.decode("utf-8")
    # The map's positions come from the input read in its encoding.
    done = cli("view", "net.inp", "--encoding", "utf-8", "-o", "p.html", cwd=tmp_path)
    assert done.returncode == 0, done.stderr.decode()
    meta, _ = read_page(tmp_path / "p.html")
    assert not meta["computedLayout"]
    refused = cli("run", "net.inp", "--encoding", "latin-1", cwd=tmp_path)
    assert refused.returncode == 2 and b"invalid choice: 'latin-1'" in refused.stderr
