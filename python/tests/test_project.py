"""Project: stepwise runs with changes against the same calls made through the
C interface, queries and changes, errors and warnings."""

import ctypes
import itertools
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import queltah
from conftest import HERE, network, write_grid

CHANGE_AT = 4 * 3600


def change_in_python(project):
    project.set_link_status("P3", False)
    project.set_pattern_value("DAY", 3, 2.0)
    project.set_control(1, "high_level", "PU1", 0.0, "T1", 15.0)


def change_in_c(host):
    lib = host.lib
    host.ok(lib.TKsetlinkvalue(host.index("TKgetlinkindex", "P3"), 11, ctypes.c_float(0)))
    host.ok(lib.TKsetpatternvalue(host.index("TKgetpatternindex", "DAY"), 3, ctypes.c_float(2)))
    host.ok(lib.TKsetcontrol(1, 1, host.index("TKgetlinkindex", "PU1"), ctypes.c_float(0),
                             host.index("TKgetnodeindex", "T1"), ctypes.c_float(15)))


def test_stepwise_change_mid_run_equals_the_same_change_through_c(net1, chost, tmp_path):
    c_out = tmp_path / "c.out"
    host = chost(net1, c_out)
    c_heads = {}

    def at_instant(t):
        c_heads[t] = host.nodes(10)
        if t == CHANGE_AT:
            change_in_c(host)

    host.hydraulics(at_instant)
    host.quality(save=1)
    host.close()

    py_heads = {}
    with queltah.Project(net1) as project:
        for t in project.hydraulic_steps():
            py_heads[t] = project.node_values("head").to_numpy()
            if t == CHANGE_AT:
                change_in_python(project)
        for _ in project.quality_steps():
            pass
        results = project.results()
        assert project.control(1) == queltah.Control("high_level", "PU1", 0.0, "T1",
                                                     pytest.approx(15.0))
    assert list(py_heads) == list(c_heads) and CHANGE_AT in py_heads
    for t in c_heads:
        np.testing.assert_array_equal(py_heads[t], c_heads[t])
    reference = queltah.read_output(c_out)
    for group in ("node", "link"):
        for q, table in getattr(reference, group).items():
            pd.testing.assert_frame_equal(getattr(results, group)[q], table)
    # The change shows: P3 is closed from the change on.
    assert (results.link["status"].loc[CHANGE_AT:, "P3"] <= 2).all()
    assert (results.link["status"].loc[:CHANGE_AT - 1, "P3"] > 2).all()


def test_quality_steps_follow_tkstepq(net1, chost):
    host = chost(net1)
    host.hydraulics()
    lib, t, left = host.lib, ctypes.c_int(), ctypes.c_int()
    host.ok(lib.TKopenQ())
    host.ok(lib.TKinitQ(0))
    host.ok(lib.TKrunQ(ctypes.byref(t)))
    c_steps = [(t.value, host.nodes(12))]
    duration = host.time(0)
    while True:
        host.ok(lib.TKstepQ(ctypes.byref(left)))
        c_steps.append((duration - left.value, host.nodes(12)))
        if left.value == 0:
            break
    host.close()

    with queltah.Project(net1) as project:
        project.solve_hydraulics()
        py_steps = [(t, project.node_values("quality").to_numpy())
                    for t in project.quality_steps(by="quality", save=False)]
    assert [t for t, _ in py_steps] == [t for t, _ in c_steps]
    assert len(py_steps) > 25  # finer than the hydraulic periods
    for (_, a), (_, b) in zip(py_steps, c_steps):
        np.testing.assert_array_equal(a, b)


def test_queries_and_changes(net1, tmp_path):
    with queltah.Project(net1) as project:
        assert project.count("nodes") == project.node_count == 9
        assert project.count("tanks") == 2 and project.count("links") == 9
        assert project.node_index("J3") == 3 and project.node_ids[2] == "J3"
        assert [project.node_type(n) for n in ("J1", "LAKE", "T1")] == [
            "junction", "reservoir", "tank"]
        assert project.link_type("PU1") == "pump" and project.link_type("V1") == "prv"
        assert project.link_nodes("P1") == ("J1", "J2")
        assert project.flow_units == "GPM" and project.quality_type == ("age", None)
        assert project.node_value("J2", "elevation") == 700
        assert project.time_parameter("duration") == 24 * 3600
        assert project.option("trials") == 40
        assert project.pattern_ids == ["DAY"]

        project.set_link_value("P2", "diameter", 14)
        assert project.link_value("P2", "diameter") == pytest.approx(14)
        project.set_node_value("J2", "base_demand", 123.5)
        assert project.node_value("J2", "base_demand") == pytest.approx(123.5)
        project.set_option("demand_multiplier", 1.5)
        assert project.option("demand_multiplier") == 1.5
        project.set_time_parameter("duration", 6 * 3600)
        index = project.add_pattern("NIGHT", [0.5, 1.5, 1.0])
        assert project.pattern("NIGHT") == [0.5, 1.5, 1.0] and index == 2
        project.set_quality_type("trace", trace_node="LAKE")
        assert project.quality_type == ("trace", "LAKE")
        results = project.run()
        assert list(results.times) == [3600 * h for h in range(7)]
        saved = tmp_path / "saved.inp"
        project.save(saved)
    with queltah.Project(saved) as again:
        assert again.link_value("P2", "diameter") == pytest.approx(14)
        assert again.node_value("J2", "base_demand") == pytest.approx(123.5)
        assert again.pattern("NIGHT") == [0.5, 1.5, 1.0]
        assert again.time_parameter("duration") == 6 * 3600
        np.testing.assert_array_equal(again.run().node["head"], results.node["head"])


def bad_network(tmp_path):
    path = tmp_path / "bad.inp"
    path.write_text("[JUNCTIONS]\nJ1 10 5\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 J1 NOWHERE 100 8 100\n"
                    "[END]\n")
    return path


def in_hydraulics(project, action):
    for _ in project.hydraulic_steps():
        action(project)


ERRORS = [
    # (what is done, code, text)
    ("missing file", 302, "文件错误 302: 不能打开输入文件。"),
    ("bad network", 200, "输入错误 200: 输入文件中有一个或者多个错误。"),
    ("same file names", 301, "文件错误 301: 相同的文件名。"),
    ("quality before hydraulics", 104, "系统错误 104: 没有为水质分析的水力特性。"),
    ("report before a run", 106, "系统错误 106: 没有保存到报告的结果。"),
    ("results before a run", 106, "系统错误 106: 没有保存到报告的结果。"),
    ("time parameter while solving", 109, "系统错误 109: 当求解器被激活时，不能改变时间参数。"),
    ("closed project", 102, "系统错误 102: 没有可用的管网数据。"),
    ("unknown node", 203, "输入错误 203: function call NOPE 指向未定义节点。"),
    ("unknown link", 204, "输入错误 204: function call NOPE 指向未定义管段。"),
    ("node index out of range", 203, "输入错误 203: function call 99 指向未定义节点。"),
    ("unknown pattern", 205, "输入错误 205: function call NOPE 指向未定义时间模式。"),
    # The library has no text for a duplicate ID: the reader's format.
    ("duplicate pattern", 215, "输入错误 215: function call DAY 是一个重复的ID。"),
    ("bad value", 202, "输入错误 202: function call  包含了非法数值。"),
]


@pytest.mark.parametrize("case,code,text", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_raise_queltah_error_with_code_and_text(case, code, text, net1, tmp_path):
    def act():
        if case == "missing file":
            queltah.Project(tmp_path / "missing.inp")
        elif case == "bad network":
            queltah.Project(bad_network(tmp_path))
        elif case == "same file names":
            queltah.Project(net1, report=str(net1).upper().replace("NET1.INP", "net1.inp"))
        else:
            with queltah.Project(net1) as project:
                if case == "quality before hydraulics":
                    next(project.quality_steps())
                elif case == "report before a run":
                    project.report()
                elif case == "results before a run":
                    project.results()
                elif case == "time parameter while solving":
                    in_hydraulics(project, lambda p: p.set_time_parameter("duration", 3600))
                elif case == "closed project":
                    project.close()
                    project.node_value("J1", "head")
                elif case == "unknown node":
                    project.node_value("NOPE", "head")
                elif case == "unknown link":
                    project.set_link_status("NOPE", True)
                elif case == "node index out of range":
                    project.node_type(99)
                elif case == "unknown pattern":
                    project.pattern("NOPE")
                elif case == "duplicate pattern":
                    project.add_pattern("DAY")
                elif case == "bad value":
                    project.set_link_value("P1", "diameter", -1)

    with pytest.raises(queltah.QueltahError) as raised:
        act()
    assert raised.value.code == code and raised.value.text == text
    # An input file's errors follow on further lines (QueltahInputError).
    assert str(raised.value).split("\n")[0] == text
    # Whatever failed, the library is free again for the next project.
    with queltah.Project(net1) as project:
        assert project.node_count == 9


@pytest.mark.parametrize("call,error", [
    (lambda p: p.node_value(None, "head"), TypeError),
    (lambda p: p.node_value(1.5, "head"), TypeError),
    (lambda p: p.link_type(True), TypeError),
    (lambda p: p.pattern(2.0), TypeError),
    (lambda p: p.add_pattern(None), TypeError),
    (lambda p: p.set_link_status("P3", "shut"), ValueError),
    (lambda p: p.set_link_status("P3", 1), TypeError),
    (lambda p: p.set_link_status("P3", None), TypeError),
], ids=["None node", "float node", "bool link", "float pattern", "None pattern ID",
        "status word", "status number", "status None"])
def test_wrong_argument_types_and_words_raise_python_errors(call, error, net1):
    with queltah.Project(net1) as project:
        status = project.link_value("P3", "status")
        with pytest.raises(error):
            call(project)
        assert project.link_value("P3", "status") == status


@pytest.mark.parametrize("status,is_open", [
    ("closed", False), (" Closed ", False), ("open", True), (False, False), (True, True),
    (np.bool_(False), False),
])
def test_set_link_status_takes_booleans_and_words(status, is_open, net1):
    with queltah.Project(net1) as project:
        project.set_link_status("P3", not is_open)
        project.set_link_status("P3", status)
        assert project.link_value("P3", "status") == int(is_open)


def test_input_errors_carry_their_lines(tmp_path):
    path = tmp_path / "bad.inp"
    path.write_text("[JUNCTIONS]\nJ1 10 5\nJ2 abc\nJ3 1\n[RESERVOIRS]\nR1 100\n[PIPES]\n"
                    "P1 J1 NOWHERE 100 8 100\nP2 R1 J1 100 8 100\n[END]\n")
    with pytest.raises(queltah.QueltahInputError) as raised:
        queltah.Project(path)
    error = raised.value
    assert isinstance(error, queltah.QueltahError) and error.code == 200
    assert [(e.code, e.line, e.section, e.text) for e in error.errors] == [
        (202, 3, "JUNCTIONS", "J2 abc"), (203, 8, "PIPES", "P1 J1 NOWHERE 100 8 100")]
    assert [e.message for e in error.errors] == [
        "输入错误 202: Junction J2 包含了非法数值。", "输入错误 203: Pipe P1 指向未定义节点。"]
    assert str(error).split("\n")[1:] == [f"{path}:3: 输入错误 202: Junction J2 包含了非法数值。",
                                          f"{path}:8: 输入错误 203: Pipe P1 指向未定义节点。"]
    # A check after reading concerns no one line.
    path.write_text("[JUNCTIONS]\nJ1 10 5\nJ3 1\n[RESERVOIRS]\nR1 100\n[PIPES]\n"
                    "P2 R1 J1 100 8 100\n[END]\n")
    with pytest.raises(queltah.QueltahInputError) as raised:
        queltah.Project(path)
    assert [(e.code, e.line) for e in raised.value.errors] == [(233, 0)]
    assert str(raised.value).split("\n")[1] == f"{path}: 输入错误 233: 节点 J3 没有被连接。"


WARNING_TEXTS = {4: "警告: 水泵不能够输送充分的流量或者扬程。", 6: "警告: 系统具有负压。"}


def test_hydraulic_warning_is_a_python_warning(net1):
    with queltah.Project(net1) as project:
        project.set_node_value("J4", "base_demand", 50000)
        with pytest.warns(queltah.QueltahWarning) as caught:
            results = project.run()
    assert len(results.times) == 25  # a warning does not stop the run
    assert all(WARNING_TEXTS.get(w.message.code) == w.message.text for w in caught)


def test_one_project_at_a_time_without_project_handles(net1, lib, monkeypatch):
    if lib.has_projects:  # act as over a library without handles: the process-wide project
        lib.QTuseproject(None)
        monkeypatch.setattr(lib, "has_projects", False)
    with queltah.Project(net1) as first:
        with pytest.raises(RuntimeError, match="one project at a time"):
            queltah.Project(net1)
        assert first.node_count == 9


def test_breaking_out_of_the_steps_closes_the_solver(net1):
    with queltah.Project(net1) as project:
        for t in project.hydraulic_steps():
            if t >= 7200:
                break
        project.set_time_parameter("duration", 3600)  # no solver is open: allowed
        assert project.time_parameter("duration") == 3600


def test_several_projects_at_once(net1, lib):
    if not lib.has_projects:
        pytest.skip("the library has no project handles")
    alone = {}
    for name in ("anytown", "richmond"):
        with queltah.Project(network(name)) as project:
            alone[name] = project.run()
    # Interleaved on one thread: the steps of one do not disturb the other.
    with queltah.Project(network("anytown")) as a, queltah.Project(network("richmond")) as b:
        for _ in itertools.zip_longest(a.hydraulic_steps(), b.hydraulic_steps()):
            pass
        a.solve_quality()
        b.solve_quality()
        together = {"anytown": a.results(), "richmond": b.results()}
    # On threads of their own.
    from concurrent.futures import ThreadPoolExecutor

    def run(name):
        with queltah.Project(network(name)) as project:
            return project.run()

    with ThreadPoolExecutor(2) as pool:
        threaded = dict(zip(alone, pool.map(run, alone)))
    for name in alone:
        for other in (together[name], threaded[name]):
            for q in ("head", "quality"):
                pd.testing.assert_frame_equal(other.node[q], alone[name].node[q])
            pd.testing.assert_frame_equal(other.link["energy"], alone[name].link["energy"])


def test_saved_hydraulics_give_the_same_results(net1, tmp_path):
    hydraulics = tmp_path / "net1.hyd"
    with queltah.Project(net1) as project:
        solved = project.run()
        project.save_hydraulics(hydraulics)
    with queltah.Project(net1) as project:
        project.use_hydraulics(hydraulics)
        replayed = project.run()
        with pytest.raises(queltah.QueltahError) as raised:
            next(project.hydraulic_steps())
        assert raised.value.code == 107
    for q in replayed.node:
        pd.testing.assert_frame_equal(replayed.node[q], solved.node[q])
    assert replayed.link["energy"].isna().all().all()
    pd.testing.assert_frame_equal(replayed.link["flow"], solved.link["flow"])


def test_report_lines_and_tables(net1, tmp_path):
    with queltah.Project(net1, report=tmp_path / "net1.rpt") as project:
        project.write_line("脚本的注释 from a script")
        project.reset_report()
        project.set_report("LINKS P1 PU1")
        project.run()
        project.report()
        text = project.report_text()
    assert "脚本的注释 from a script" in text
    table_lines = [line.split()[0] for line in text.splitlines() if line.startswith("  P")]
    assert set(table_lines) == {"P1", "PU1"}
    closed = (tmp_path / "net1.rpt").read_bytes().decode("gbk")
    assert closed.startswith(text.rstrip()) and "分析终止于" in closed.splitlines()[-1]


@pytest.mark.parametrize("name,duration,hydraulic_step", [
    ("net1", 5400, None),       # 1:30 on hourly steps
    ("anytown", 7200, None),    # 2:00 on a 3-hour step
    ("net1", 4000, 1800),
])
def test_duration_off_the_hydraulic_step(name, duration, hydraulic_step):
    """The run ends at the first instant at or after the duration, with the
    results of a run whose duration is that instant."""
    def run(duration):
        with queltah.Project(network(name)) as project:
            project.set_time_parameter("duration", duration)
            if hydraulic_step:
                project.set_time_parameter("hydraulic_step", hydraulic_step)
            instants = list(project.hydraulic_steps())
            steps = list(project.quality_steps(by="quality", save=False))
            list(project.quality_steps())
            return instants, steps, project.results()

    instants, steps, results = run(duration)
    step = hydraulic_step or (3 * 3600 if name == "anytown" else 3600)
    assert duration < instants[-1] < duration + step
    assert steps == sorted(set(steps)) and steps[-1] == instants[-1]
    _, reference_steps, reference = run(instants[-1])
    assert steps == reference_steps
    assert list(results.times) == list(reference.times)
    for group in ("node", "link"):
        for q, table in getattr(reference, group).items():
            if q != "energy":
                pd.testing.assert_frame_equal(getattr(results, group)[q], table)


def test_the_solution_check_judges_each_solved_instant(net1):
    with queltah.Project(net1) as project:
        with pytest.raises(queltah.QueltahError) as outside:
            project.check_solution()
        assert outside.value.code == 103
        checks = [project.check_solution() for _ in project.hydraulic_steps()]
    assert len(checks) > 1
    for check in checks:
        assert check["failed"] == [] and check["flow_error"] < check["accuracy"]
        assert check["imbalance_node"] in project.node_ids
        assert check["flow_sum"] > 0 and 0 <= check["imbalance"] < 1e-6 * check["flow_sum"]


def test_scratch_folders_of_ended_processes_are_removed(net1, tmp_path):
    ended = subprocess.Popen([sys.executable, "-c", "pass"])
    ended.wait()
    left = tmp_path / f"queltah-{ended.pid}-x1"   # a killed process's, with its report
    left.mkdir()
    (left / "report.rpt").write_text("left behind")
    live = tmp_path / f"queltah-{os.getpid()}-x2"  # a running process's
    live.mkdir()
    other = tmp_path / f"queltah-notes-{ended.pid}"
    other.mkdir()
    package = os.path.dirname(os.path.dirname(queltah.__file__))
    code = "import queltah, sys; queltah.Project(sys.argv[1]).close()"
    done = subprocess.run([sys.executable, "-c", code, str(net1)], capture_output=True, text=True,
                          env=dict(os.environ, TMPDIR=str(tmp_path), PYTHONPATH=package), timeout=60)
    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in tmp_path.glob("queltah-*")) == sorted([live.name, other.name])


SCRATCH_REUSE = """
import os, shutil, sys, queltah
net = sys.argv[1]
def folder(project):
    return project.report_path.parent
a = queltah.Project(net)
first = folder(a)
a.run()
a.close()
assert first.is_dir() and list(first.iterdir()) == [], "emptied, kept"
b = queltah.Project(net)
c = queltah.Project(net)
assert folder(b) == first and folder(c) != first, "taken again by one project at a time"
second = folder(c)
c.close()
b.close()
child = os.fork()
if child == 0:
    # A forked child makes its own (the kept ones are its parent's), and
    # removes it at close: it may end by os._exit.
    d = queltah.Project(net)
    code = 0 if folder(d) not in (first, second) else 1
    d.close()
    os._exit(code if not folder(d).exists() else 2)
assert os.waitpid(child, 0)[1] == 0, "the child took its parent's folder"
# A kept folder replaced by a link to another, or opened to others, is
# not taken again (nor touched).
elsewhere = first.parent / "elsewhere"
elsewhere.mkdir(mode=0o700)
shutil.rmtree(first)
first.symlink_to(elsewhere)
os.chmod(second, 0o755)
e = queltah.Project(net)
assert folder(e) not in (first, second), folder(e)
e.close()
assert list(elsewhere.iterdir()) == []
first.unlink()
shutil.rmtree(elsewhere)
os.chmod(second, 0o700)
print(second.name)
"""


def test_a_closed_projects_scratch_folder_is_emptied_kept_and_removed_at_exit(net1, tmp_path):
    package = os.path.dirname(os.path.dirname(queltah.__file__))
    done = subprocess.run([sys.executable, "-c", SCRATCH_REUSE, str(net1)], capture_output=True,
                          text=True, env=dict(os.environ, TMPDIR=str(tmp_path),
                                              PYTHONPATH=package), timeout=120)
    assert done.returncode == 0, done.stderr
    # At exit the process removed the folders it kept, and left alone the
    # one it no longer took for its own.
    assert [p.name for p in tmp_path.glob("queltah-*")] == done.stdout.split()


@pytest.mark.parametrize("solver, threads, error", [
    ("fast", 0, ValueError),
    ("large", -1, ValueError),
    ("large", 2**32, ValueError),
    ("large", 1.0, TypeError),
    ("literal", True, TypeError),
])
def test_solver_arguments_are_checked_before_anything_opens(solver, threads, error, net1):
    with pytest.raises(error):
        queltah.Project(net1, solver=solver, threads=threads)


def test_large_solver_gives_the_literal_heads_to_rounding(tmp_path):
    path = network("anytown")

    def heads(**solver):
        with queltah.Project(path, **solver) as project:
            return project.run().node["head"]

    literal = heads(solver="literal")
    large = heads(solver="large", threads=2)
    assert list(large.index) == list(literal.index)
    np.testing.assert_allclose(large.to_numpy(), literal.to_numpy(), rtol=1e-6)
    pd.testing.assert_frame_equal(heads(solver="large", threads=2), large, check_exact=True)
    # The choice is the project's: a project opened next takes the default
    # solver again (auto, which keeps literal on anytown) and gives its
    # results bit for bit.
    pd.testing.assert_frame_equal(heads(), literal, check_exact=True)


def test_auto_solver_gives_the_bits_of_the_solver_it_chose():
    # anytown is small and tree-like enough for the literal solver to win.
    with queltah.Project(network("anytown"), solver="auto") as project:
        assert project.solver_used is None
        heads = project.run().node["head"]
        assert project.solver_used == "literal"
    with queltah.Project(network("anytown"), solver="literal") as project:
        pd.testing.assert_frame_equal(project.run().node["head"], heads, check_exact=True)
        assert project.solver_used == "literal"


def test_solver_is_auto_unless_told(tmp_path):
    # On a 60 x 60 grid over a day auto keeps the large path: Project, its
    # run, the serial ensemble and python -m queltah run give the large path's
    # results bit for bit unless told otherwise; literal's output differs by
    # rounding.
    grid = write_grid(tmp_path / "grid.inp", 60, hours=24)

    def heads(**solver):
        with queltah.Project(grid, **solver) as project:
            return project.run().node["head"], project.solver_used

    by_default, used = heads()
    assert used == "large"
    pd.testing.assert_frame_equal(heads(solver="large")[0], by_default, check_exact=True)
    literal, used = heads(solver="literal")
    assert used == "literal"
    np.testing.assert_allclose(literal.to_numpy(), by_default.to_numpy(), rtol=1e-6)

    from queltah import ensemble
    request = ensemble.Request(collect=lambda project, results: {"used": project.solver_used})
    assert list(ensemble.run_serial(grid, [ensemble.Scenario("base")], request)["used"]) == ["large"]

    def output(*solver):
        out = tmp_path / f"run{len(solver)}.out"
        done = subprocess.run([sys.executable, "-m", "queltah", "run", str(grid), "--output", str(out),
                               "--report", str(tmp_path / "r.rpt"), "--progress", "0", *solver],
                              capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, PYTHONPATH=str(HERE.parent)))
        assert done.returncode == 0, done.stderr
        return out.read_bytes()

    assert output() == output("--solver", "large")
    assert output() != output("--solver", "literal")


def test_confined_project_refuses_files_its_input_names_outside(net1, tmp_path):
    text = net1.read_text(encoding="gbk", errors="replace")
    named = tmp_path / "names.inp"
    named.write_text(text.replace("[END]", f"[REPORT]\nFILE {tmp_path}/../tables.rpt\n[END]"),
                     encoding="gbk", errors="replace")
    with pytest.raises(queltah.QueltahError) as refused:
        queltah.Project(named, report=tmp_path / "r.rpt", confine=True)
    assert refused.value.code == 301
    with queltah.Project(named, report=tmp_path / "r.rpt", confine=tmp_path.parent):
        pass
    with queltah.Project(named, report=tmp_path / "r.rpt"):
        pass


@pytest.mark.parametrize("call, text", [
    (lambda p: p.node_value("J1", 2**32), "does not fit a 32-bit integer"),
    (lambda p: p.set_time_parameter("duration", 2**32 + 3600), "does not fit a 32-bit integer"),
    (lambda p: p.set_time_parameter("duration", -2**31 - 1), "does not fit a 32-bit integer"),
    (lambda p: p.node_value("J1\x00junk", "elevation"), "NUL"),
    (lambda p: p.node_value("J\U0001F600", "elevation"), "'J\\U0001f600'"),
])
def test_values_the_library_cannot_take_raise_value_error(net1, call, text):
    with queltah.Project(net1) as project:
        duration = project.time_parameter("duration")
        with pytest.raises(ValueError, match=text):
            call(project)
        assert project.time_parameter("duration") == duration
        project.set_time_parameter("duration", 7200)
        assert project.time_parameter("duration") == 7200


@pytest.mark.parametrize("argument", ["path", "report", "output", "confine"])
def test_a_file_name_holding_nul_is_refused_before_any_file_opens(net1, tmp_path, argument):
    # Cut at the NUL, the name would be another file's: net1 itself, or "r".
    names = {"path": net1, "report": tmp_path / "r.rpt", "output": tmp_path / "r.out",
             "confine": tmp_path}
    names[argument] = str(names[argument]) + "\0junk"
    before = sorted(tmp_path.iterdir())
    with pytest.raises(ValueError, match=f"{argument} .* holds a NUL character"):
        queltah.Project(names.pop("path"), **names)
    assert sorted(tmp_path.iterdir()) == before
    with queltah.Project(net1) as project:
        with pytest.raises(ValueError, match="holds a NUL character"):
            project.save(str(tmp_path / "r") + "\0.inp")
    assert sorted(tmp_path.iterdir()) == before


# One pipe from a reservoir 80 ft up to a junction of 1.5 cfs whose pressure
# cannot carry its demand: under PDA it delivers what 20 psi of required
# pressure allows.
ONE_PIPE = ("[JUNCTIONS]\nJ 10 1.5\n[RESERVOIRS]\nR1 90\n[PIPES]\nP1 R1 J 2000 6 100\n"
            "[TIMES]\nDURATION 2\n[OPTIONS]\nUNITS CFS\nACCURACY 0.00001\n[END]\n")


def test_pressure_driven_demand_options_and_results(tmp_path):
    path = tmp_path / "one.inp"
    path.write_text(ONE_PIPE)
    with queltah.Project(path) as project:
        assert project.option("demand_model") == "DDA"
        full = project.run()
        assert project.options["demand_model"] == "DDA"
    np.testing.assert_allclose(full.node["demand"]["J"], 1.5, rtol=1e-6)
    np.testing.assert_array_equal(full.node["demand_deficit"]["J"], 0.0)

    with queltah.Project(path) as project:
        project.set_option("demand_model", "PDA")
        project.set_option("minimum_pressure", 0)
        project.set_option("required_pressure", 20)
        project.set_option("pressexpon", 0.5)  # the header's name is an alias
        assert project.option("demand_model") == "PDA"
        assert project.option("required_pressure") == pytest.approx(20)
        steps = []
        for _ in project.hydraulic_steps():
            steps.append((project.node_value("J", "demand"),
                          project.node_value("J", "demand_deficit"),
                          project.node_value("J", "pressure")))
        for _ in project.quality_steps():
            pass
        short = project.results()
    for delivered, deficit, psi in steps:
        assert delivered < 1.5 and delivered + deficit == pytest.approx(1.5, rel=1e-6)
        assert delivered == pytest.approx(1.5 * (psi / 20) ** 2, rel=1e-3)
    # The output file holds the delivered demand; the deficit is gathered.
    np.testing.assert_allclose(short.node["demand"]["J"], steps[0][0], rtol=1e-6)
    np.testing.assert_allclose(short.node["demand"]["J"] + short.node["demand_deficit"]["J"],
                               1.5, rtol=1e-6)
    assert short.units["demand_deficit"] == short.units["demand"] == "cfs"
    assert short.to_si().units["demand_deficit"] == "m3/s"
    with queltah.Project(path) as project:
        with pytest.raises(ValueError):
            project.set_option("demand_model", "XDA")
        with pytest.raises(queltah.QueltahError) as refused:
            project.set_option("required_pressure", 0)  # not above the minimum
        assert refused.value.code == 202


def test_ids_are_read_when_first_needed(net1):
    with queltah.Project(net1) as project:
        project.set_node_value("J2", "elevation", 701)  # looked up by the library
        assert project.node_index("J3") == 3 and project.link_index("P2") == 2
        assert project._id_tables == {"node": None, "link": None}
        assert project.node_ids[:2] == ["J1", "J2"] and project._id_tables["link"] is None
        with pytest.raises(queltah.QueltahError) as unknown:
            project.node_index("NOPE")
        assert unknown.value.code == 203


def test_a_copy_runs_as_a_fresh_open_and_leaves_the_original_alone(lib, tmp_path):
    if not hasattr(lib, "QTcopyproject"):
        pytest.skip("the library cannot copy a project")

    def edit(project):
        project.set_node_value("20", "base_demand", 900)
        project.add_junction("new", elevation=30)
        project.add_pipe("newpipe", "20", "new")

    def assert_same(results, expected):
        for group in ("node", "link"):
            for q, table in getattr(expected, group).items():
                pd.testing.assert_frame_equal(getattr(results, group)[q], table, check_exact=True)

    with queltah.Project(network("anytown")) as fresh:
        edit(fresh)
        expected = fresh.run()
    with queltah.Project(network("anytown")) as base:
        edit(base)
        ids = list(base.node_ids)  # read before the copies: theirs are their own
        with base.copy() as copy:
            assert_same(copy.run(), expected)
        with base.copy(report=tmp_path / "c.rpt", output=tmp_path / "c.out") as changed:
            changed.add_junction("only_in_copy")
            changed.add_pipe("pipe_in_copy", "30", "only_in_copy")
            changed.rename_node("new", "renamed")
            changed.set_node_value("30", "base_demand", 2000)
            other = changed.run()
            assert {"only_in_copy", "renamed"} <= set(changed.node_ids) and "new" not in changed.node_ids
            assert (tmp_path / "c.rpt").exists()
        assert not other.node["pressure"].equals(expected.node["pressure"])
        assert base.node_ids == ids
        with pytest.raises(queltah.QueltahError) as unknown:
            base.node_index("only_in_copy")
        assert unknown.value.code == 203
        assert_same(base.run(), expected)
        # A copy made after a run runs alike.
        with base.copy() as after:
            assert_same(after.run(), expected)
    with pytest.raises(queltah.QueltahError) as closed:
        base.copy()
    assert closed.value.code == 102
