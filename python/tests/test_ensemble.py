"""Scenario ensembles: a local Dask cluster gives the rows of a serial run."""

import dataclasses
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

pytest.importorskip("distributed")
# The Debian tornado under distributed warns about its own event loop use.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

import queltah  # noqa: E402
from queltah import ensemble as ens  # noqa: E402
from queltah.ensemble import Change, Request, Scenario  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
NETWORKS = ROOT / "tests" / "data"
BWSN1 = NETWORKS / "bwsn1.inp"
ANYTOWN = NETWORKS / "anytown.inp"
ANYTOWN_SCENARIOS = Path(__file__).resolve().parent / "data" / "anytown-scenarios.csv"

# What the bwsn1 batch asks of every scenario besides the standard columns.
BWSN1_REQUEST = Request(series=[("node", "TANK-130", "head"), ("link", "PUMP-172", "flow")],
                        quality_nodes=["JUNCTION-10", "JUNCTION-40"], tank_levels=True,
                        unserved=True, service_pressure=20.0)


def bwsn1_scenarios(count, seed=14):
    """A reproducible mix of demand, pipe, pump, tank, pattern, option, time
    and source changes of bwsn1, one to three per scenario."""
    rng = random.Random(seed)
    with queltah.Project(BWSN1) as project:
        junctions = [n for n in project.node_ids if project.node_type(n) == "junction"]
        pipes = [k for k in project.link_ids if project.link_type(k) == "pipe"]
    makers = [
        lambda: Change("node", rng.choice(junctions), "basedemand", f"{rng.uniform(0, 400):.3f}"),
        lambda: Change("link", rng.choice(pipes), "roughness", f"{rng.uniform(60, 140):.2f}"),
        lambda: Change("link", rng.choice(pipes), "initstatus", "closed"),
        lambda: Change("link", "PUMP-170", "initsetting", f"{rng.uniform(0.7, 1.1):.3f}"),
        lambda: Change("node", rng.choice(["TANK-130", "TANK-131"]), "tanklevel",
                       f"{rng.uniform(5, 25):.2f}"),
        lambda: Change("pattern", "PATTERN-2", str(rng.randrange(1, 49)),
                       f"{rng.uniform(0.5, 1.5):.3f}"),
        lambda: Change("option", "", "demandmult", f"{rng.uniform(0.8, 1.4):.3f}"),
        lambda: Change("time", "", "duration", f"{rng.choice([24, 36, 48])}:00"),
        lambda: Change("node", rng.choice(junctions), "sourcequal",
                       f"{rng.uniform(1, 10):.2f}"),
    ]
    return [Scenario(f"s{k:03d}", [rng.choice(makers)() for _ in range(rng.randint(1, 3))])
            for k in range(count)]


def shorten(project):
    """A scenario function: the same change as the data row below makes."""
    project.set_time_parameter(ens.TIME_CODES["duration"], 12 * 3600)


@pytest.fixture(scope="module")
def bwsn1_batch():
    scenarios = bwsn1_scenarios(300)
    scenarios.append(Scenario("by function", function=shorten))
    scenarios.append(Scenario("as data", [("time", "", "duration", "12:00")]))
    return scenarios, ens.run_serial(BWSN1, scenarios, BWSN1_REQUEST)


@pytest.fixture(scope="module")
def cluster():
    with ens.Ensemble(BWSN1, workers=3) as ensemble:
        yield ensemble


def test_scenario_forms_agree(tmp_path):
    rows = [("a", "node", "J1", "BaseDemand", "2.5"), ("b", "link", "P1", "status", "closed"),
            ("a", "time", "", "duration", "1:30")]
    table = pd.DataFrame(rows, columns=ens.TABLE_COLUMNS)
    table.to_csv(tmp_path / "s.csv", index=False)
    (tmp_path / "s.json").write_text(json.dumps([dict(zip(ens.TABLE_COLUMNS, r)) for r in rows]))
    expected = [Scenario("a", [Change("node", "J1", "basedemand", "2.5"),
                               Change("time", "", "duration", "1:30")]),
                Scenario("b", [Change("link", "P1", "status", "closed")])]
    mapping = {"a": {"node": {"J1": {"basedemand": "2.5"}}, "time": {"duration": "1:30"}},
               "b": {"link": {"P1": {"status": "closed"}}}}
    for form in (table, tmp_path / "s.csv", tmp_path / "s.json", mapping):
        assert ens.as_scenarios(form) == expected
    with pytest.raises(ValueError):
        ens.as_scenarios([Scenario("a"), Scenario("a")])


@pytest.mark.parametrize("change, code", [
    (("pipe", "2", "roughness", "100"), 251),          # unknown element
    (("node", "J99", "basedemand", "1"), 203),
    (("link", "L99", "roughness", "100"), 204),
    (("pattern", "P9", "3", "1.0"), 205),
    (("node", "90", "pattern", "no such pattern"), 205),
    (("node", "90", "colour", "1"), 251),              # unknown property
    (("node", "90", "head", "100"), 251),              # a result, refused by the library
    (("link", "2", "roughness", "smooth"), 202),       # not a number
    (("link", "2", "roughness", "0"), 202),            # refused by the library
    (("time", "", "reportstart", "48:00"), 202),
    (("option", "", "qualtype", "trace J99"), 203),
])
def test_refused_change_is_recorded(change, code):
    row = ens.run_serial(ANYTOWN, [Scenario("x", [change])]).iloc[0]
    assert row["code"] == code
    assert row["text"].startswith(("输入错误 %d" % code)) and str(Change(*change)) in row["text"]
    assert np.isnan(row["min_pressure"]) and np.isnan(row["energy"])


def test_summaries_follow_the_results():
    request = Request(quality_nodes=["90"], unserved=True, service_pressure=45.0)
    scenarios = [Scenario("base"), Scenario("age", [("option", "", "qualtype", "age")]),
                 Scenario("pump out", [("link", "82", "initstatus", "closed")])]
    table = ens.run_serial(ANYTOWN, scenarios, request).set_index("scenario")
    base, age, pump_out = table.loc["base"], table.loc["age"], table.loc["pump out"]
    assert base["code"] == 0 and base["warnings"] == "" and base["text"] == ""
    assert base["energy"] > 0 and pump_out["energy"] == 0
    assert base["quality:90"] == 0 and 0 < age["quality:90"] <= age["quality_max:90"]
    # The lowest pressure is that of its node at some period; no junction
    # that the series below show goes lower.
    lowest = base["min_pressure_node"]
    series = [("node", lowest, "pressure"), ("node", "90", "pressure"), ("node", "90", "demand")]
    again = ens.run_serial(ANYTOWN, [Scenario("base")], Request(series=series, unserved=True,
                                                                 service_pressure=45.0)).iloc[0]
    assert min(again[f"node:{lowest}:pressure"]) == base["min_pressure"]
    assert min(again["node:90:pressure"]) >= base["min_pressure"]
    assert len(again["node:90:pressure"]) == 9         # 24 h reported every 3 h
    short = any(p < 45.0 and d > 0 for p, d in zip(again["node:90:pressure"],
                                                    again["node:90:demand"]))
    assert ("90" in base["unserved_nodes"].split()) == short
    assert base["unserved"] == len(base["unserved_nodes"].split()) >= 1


def pump_kwh(path):
    """Pump energy summed over the hydraulic instants: power times the step."""
    with queltah.Project(path) as project:
        pumps = [k for k in project.link_ids if project.link_type(k) == "pump"]
        times, power = [], []
        for t in project.hydraulic_steps(save=False):
            times.append(t)
            power.append(sum(project.link_value(k, "energy") for k in pumps))
    return sum(p * (b - a) for p, a, b in zip(power, times, times[1:])) / 3600


@pytest.mark.parametrize("path", [ANYTOWN, NETWORKS / "ctown.inp", NETWORKS / "richmond.inp"])
def test_energy_is_the_pumps_kwh(path):
    energy = ens.run_serial(path, [Scenario("base")])["energy"][0]
    assert energy == pytest.approx(pump_kwh(path), rel=1e-5)


def test_cluster_equals_serial(cluster, bwsn1_batch):
    scenarios, serial = bwsn1_batch
    seen = []
    table = cluster.run(scenarios, BWSN1_REQUEST, progress=lambda *p: seen.append(p))
    pd.testing.assert_frame_equal(table, serial, check_exact=True)
    assert list(table["scenario"]) == [s.name for s in scenarios]
    assert (table["code"] <= 100).all() and table["energy"].notna().all()
    assert table["min_pressure"].nunique() > 100       # the changes do change the runs
    by_name = table.set_index("scenario")
    assert by_name.loc["by function"].drop("scenario", errors="ignore").equals(
        by_name.loc["as data"])
    assert [p[0] for p in seen] == list(range(1, len(scenarios) + 1))
    assert {p[1] for p in seen} == {len(scenarios)}
    # Each worker holds one copy of the base network, written by the plugin.
    copies = cluster.client.run(_base_copy, cluster.plugin_name)
    assert len(copies) == 3 and set(copies.values()) == {BWSN1.read_bytes()}


def test_scenarios_on_copies_of_one_open_base_equal_fresh_opens(bwsn1_batch, tmp_path):
    bwsn1, bwsn1_serial = bwsn1_batch
    anytown = ens.read_scenarios(ANYTOWN_SCENARIOS)  # refused changes and a failed run too
    for base, scenarios, request, serial in [
            (BWSN1, bwsn1[:30] + bwsn1[-2:], BWSN1_REQUEST,
             pd.concat([bwsn1_serial.iloc[:30], bwsn1_serial.iloc[-2:]])),
            (ANYTOWN, anytown, Request(), ens.run_serial(ANYTOWN, anytown))]:
        opened = ens.run.open_base(base, tmp_path)
        rows = [ens.run_scenario(base, s, request, tmp_path, opened=opened) for s in scenarios]
        opened.close()
        pd.testing.assert_frame_equal(ens.run._frame(rows, request),
                                      serial.reset_index(drop=True), check_exact=True)


@pytest.mark.parametrize("base, request_", [
    (BWSN1, dataclasses.replace(BWSN1_REQUEST, series=())),
    (ANYTOWN, Request(quality_nodes=["90"], tank_levels=True, unserved=True,
                      service_pressure=40.0)),
    (NETWORKS / "ctown.inp", Request(tank_levels=True, unserved=True, service_pressure=30.0)),
])
def test_the_summary_of_the_output_arrays_is_that_of_the_results(base, request_, tmp_path):
    # Scenarios without series are summarised from the arrays, without tables.
    with queltah.Project(base, output=tmp_path / "run.out") as project:
        results = project.run()
    row = ens.summarize(queltah.output.read_arrays(tmp_path / "run.out"), request_)
    assert row == ens.summarize(results, request_)
    assert len(row) > 6 and row["energy"] > 0


def _base_copy(name):
    from distributed import get_worker

    with open(get_worker().plugins[name].path, "rb") as file:
        return file.read()


def test_failures_do_not_sink_the_batch(cluster):
    scenarios = ens.read_scenarios(ANYTOWN_SCENARIOS)
    with ens.Ensemble(ANYTOWN, client=cluster.client) as anytown:
        table = anytown.run(scenarios)
    serial = ens.run_serial(ANYTOWN, scenarios)
    pd.testing.assert_frame_equal(table, serial, check_exact=True)
    codes = dict(zip(table["scenario"], table["code"]))
    assert codes.pop("unknown node") == 203
    assert codes.pop("bad value") == 202
    assert codes.pop("cut off") == 110                 # valid changes, the run fails
    assert all(code <= 100 for code in codes.values())
    texts = table.set_index("scenario")["text"]
    assert texts["cut off"] == "系统错误 110: 不能求解管网水力方程组。"
    assert table.loc[table["code"] <= 100, "min_pressure"].notna().all()


def test_killed_worker_is_replaced(cluster, bwsn1_batch):
    scenarios, serial = bwsn1_batch
    before = cluster.client.run(os.getpid)
    killed = []

    def kill_a_busy_worker(done, total, failed):
        if done >= 30 and not killed:
            busy = {a: len(t) for a, t in cluster.client.processing().items() if t}
            address = max(busy, key=busy.get)
            os.kill(before[address], signal.SIGKILL)
            killed.append(address)

    table = cluster.run(scenarios, BWSN1_REQUEST, progress=kill_a_busy_worker)
    assert killed
    pd.testing.assert_frame_equal(table, serial, check_exact=True)
    assert table["scenario"].is_unique and len(table) == len(scenarios)
    cluster.client.wait_for_workers(3)
    after = cluster.client.run(os.getpid)
    assert before[killed[0]] not in after.values()


def crash(project):
    """A scenario function that takes its worker process down."""
    os._exit(3)


def test_scenario_that_kills_its_worker_is_recorded():
    import dask

    others = [Scenario("before", [("option", "", "demandmult", "1.1")]), Scenario("after")]
    # The scheduler gives up on a task once this many of its workers died
    # (and on any other task that was running on the dying worker).
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}):
        with ens.Ensemble(ANYTOWN, workers=1) as single:
            crashed = single.run([Scenario("crash", function=crash)])
            # The replacement worker has the base network too.
            table = single.run(others)
            # A batch that dies with it is run again one scenario a task.
            mixed = single.run([others[0], Scenario("crash", function=crash), others[1]],
                               batch=3)
    assert crashed["code"].tolist() == [ens.NO_RESULT]
    assert crashed["text"][0].startswith("worker process died running it")
    serial = ens.run_serial(ANYTOWN, others)
    pd.testing.assert_frame_equal(table, serial, check_exact=True)
    assert mixed["code"][1] == ens.NO_RESULT
    pd.testing.assert_frame_equal(mixed.drop(index=1).reset_index(drop=True), serial,
                                  check_exact=True)


def test_cluster_listens_on_loopback_only(cluster):
    info = cluster.client.scheduler_info()
    addresses = [info["address"], *info["workers"],
                 *(w["nanny"] for w in info["workers"].values())]
    assert all(a.startswith("tcp://127.0.0.1:") for a in addresses)
    # The scheduler's HTTP server (no dashboard) listens on loopback only too.
    http = cluster._cluster.scheduler.http_server
    assert {s.getsockname()[0] for s in http._sockets.values()} == {"127.0.0.1"}
    # So does every other listener of this process and its workers (their
    # HTTP servers too), as the system lists them.
    psutil = pytest.importorskip("psutil")
    me = psutil.Process()
    processes = [me, *me.children(recursive=True)]
    listening = {c.laddr.ip for p in processes for c in p.connections(kind="inet")
                 if c.status == psutil.CONN_LISTEN}
    assert len(listening) >= 1 and listening <= {"127.0.0.1"}, listening


def test_command_line(tmp_path):
    out = tmp_path / "results.csv"
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    done = subprocess.run([sys.executable, "-m", "queltah", "ensemble", str(ANYTOWN),
                           str(ANYTOWN_SCENARIOS), "--workers", "2", "-o", str(out)],
                          capture_output=True, text=True, env=env, timeout=120, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "ensemble: 10/10 scenarios done, 3 failed" in done.stderr
    texts = ("scenario", "text", "min_pressure_node", "max_velocity_link", "warnings")
    table = pd.read_csv(out, float_precision="round_trip", dtype=dict.fromkeys(texts, str))
    assert list(table.columns) == list(ens.RESULT_COLUMNS)
    serial = ens.run_serial(ANYTOWN, ens.read_scenarios(ANYTOWN_SCENARIOS))
    serial["text"] = serial["text"].replace("", np.nan)
    serial["warnings"] = serial["warnings"].replace("", np.nan)
    pd.testing.assert_frame_equal(table, serial, check_exact=True, check_dtype=False)
    assert sorted(os.listdir(tmp_path)) == ["results.csv"]


def test_command_line_refuses_a_table_without_its_columns(tmp_path):
    table = tmp_path / "bad.csv"
    table.write_text("scenario,element,id,value\na,node,90,1\n")
    done = subprocess.run([sys.executable, "-m", "queltah", "ensemble", str(ANYTOWN), str(table)],
                          capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, PYTHONPATH=str(ROOT / "python")))
    assert done.returncode == 1
    assert done.stderr == "queltah: scenario table lacks the columns property\n"


def test_results_written_as_json(tmp_path):
    request = Request(series=[("link", "82", "flow")])
    serial = ens.run_serial(ANYTOWN, [Scenario("base"), Scenario("x", [("node", "J9", "basedemand",
                                                                         "1")])], request)
    path = ens.write_results(serial, tmp_path / "r.json")
    back = json.loads(path.read_text(encoding="utf-8"))
    assert [list(r) for r in back] == [list(serial.columns)] * 2
    assert [r["code"] for r in back] == [0, 203]
    assert back[0]["min_pressure"] == serial["min_pressure"][0]
    assert back[0]["link:82:flow"] == list(serial["link:82:flow"][0])
    assert back[1]["min_pressure"] is None and back[1]["text"] == serial["text"][1]


def test_results_csv_quotes_cells_a_spreadsheet_would_run(tmp_path):
    names = ["=cmd|' /C calc'!A0", "@SUM(A1)", "+1+1", "-2-2", "plain"]
    serial = ens.run_serial(ANYTOWN, [Scenario(n) for n in names])
    path = ens.write_results(serial, tmp_path / "r.csv")
    cells = [line.split(",")[0] for line in path.read_text(encoding="utf-8").splitlines()[1:]]
    assert [c.strip('"') for c in cells] == ["'=cmd|' /C calc'!A0", "'@SUM(A1)", "'+1+1", "'-2-2",
                                             "plain"]
    # Numbers keep their sign: the minimum pressure column reads back as numbers.
    back = pd.read_csv(path, float_precision="round_trip")
    assert back["min_pressure"].tolist() == serial["min_pressure"].tolist()


def _solver_of(project, results):
    return {"solver": f"{project.solver}/{project.threads}"}


def test_solver_and_threads_reach_every_scenario(cluster):
    scenarios = ens.read_scenarios(ANYTOWN_SCENARIOS)
    request = Request(collect=_solver_of)
    with ens.Ensemble(ANYTOWN, client=cluster.client, solver="large", threads=1) as anytown:
        table = anytown.run(scenarios, request)
    serial = ens.run_serial(ANYTOWN, scenarios, request, solver="large", threads=1)
    pd.testing.assert_frame_equal(table, serial, check_exact=True)
    assert set(table.loc[table["code"] <= 100, "solver"]) == {"large/1"}
    # The same codes and pressures as the literal solver's, also where all
    # pumps are closed and huge mains join the zone they cut off: the last
    # pivot of that zone is below the rounding of its own computation, the
    # large path ends that instant unbalanced, and solved again with the
    # literal solver it fails as the literal run does (110).
    literal = ens.run_serial(ANYTOWN, scenarios, solver="literal")
    assert list(table["code"]) == list(literal["code"])
    ran = table["code"] <= 100
    np.testing.assert_allclose(table.loc[ran, "min_pressure"], literal.loc[ran, "min_pressure"],
                               rtol=1e-5)
    with pytest.raises(ValueError):
        ens.Ensemble(ANYTOWN, client=cluster.client, solver="fast")


def test_base_network_cannot_write_outside_the_scratch_folder(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    base = tmp_path / "base.inp"
    text = ANYTOWN.read_text(encoding="gbk", errors="replace")
    base.write_text(text.replace("[END]", f"[OPTIONS]\nHYDRAULICS SAVE {outside}/taken.hyd\n[END]"),
                    encoding="gbk", errors="replace")
    table = ens.run_serial(base, [Scenario("base")])
    assert table["code"].tolist() == [305]
    with ens.Ensemble(base, workers=1) as one:
        assert one.run([Scenario("base")])["code"].tolist() == [305]
    assert list(outside.iterdir()) == []
    # Unconfined, the same network saves its hydraulics where it says.
    assert ens.run_scenario(base, Scenario("free"), confine=False)["code"] == 0
    assert [p.name for p in outside.iterdir()] == ["taken.hyd"]


@pytest.mark.parametrize("one, alias", [
    (("node", "90", "base_demand", "1500"), ("node", "90", "BaseDemand", "1500")),
    (("link", "82", "initial_status", "closed"), ("link", "82", "initstatus", "closed")),
    (("time", "", "pattern_step", "0:30"), ("time", "", "patternstep", "1800")),
    (("option", "", "demand_multiplier", "1.2"), ("option", "", "demandmult", "1.2")),
    (("time", "", "duration", "12:00"), ("time", "", "duration", 43200)),
])
def test_the_ensemble_speaks_the_project_vocabulary(one, alias):
    rows = ens.run_serial(ANYTOWN, [Scenario("one", [one]), Scenario("alias", [alias])])
    assert rows.loc[0, "code"] == 0
    assert rows.drop(columns="scenario").iloc[0].equals(rows.drop(columns="scenario").iloc[1])
    base = ens.run_serial(ANYTOWN, [Scenario("base")]).iloc[0]
    assert not rows.drop(columns="scenario").iloc[0].equals(base.drop("scenario"))


def test_pressure_driven_demand_in_a_scenario(tmp_path):
    path = tmp_path / "one.inp"
    path.write_text("[JUNCTIONS]\nJ 10 1.5\n[RESERVOIRS]\nR1 90\n[PIPES]\nP1 R1 J 2000 6 100\n"
                    "[TIMES]\nDURATION 0\n[OPTIONS]\nUNITS CFS\n[END]\n")
    request = ens.Request(series=(("node", "J", "demand"),))
    pda = [("option", "", "demand_model", "PDA"), ("option", "", "reqpressure", "20")]
    rows = ens.run_serial(path, [Scenario("dda"), Scenario("pda", pda)], request)
    demand = dict(zip(rows["scenario"], rows["node:J:demand"]))
    # Under DDA the full demand drives the junction's pressure negative (6).
    assert list(rows["code"]) == [6, 0]
    assert demand["dda"][0] == pytest.approx(1.5)
    assert 0 < demand["pda"][0] < 1.5


# ---- a scheduler and workers started with Dask's own commands

GATE = "QUELTAH_TEST_GATE"


def _pid_after_the_gate(project, results):
    """Holds every scenario until the test opens the gate (a file named by
    the workers' environment), then gives the worker's process ID."""
    gate = Path(os.environ[GATE])
    for _ in range(6000):  # 60 s at most, so that nothing hangs
        if gate.exists():
            break
        time.sleep(0.01)
    return {"pid": os.getpid()}


def dask_command(role):
    """`dask scheduler` / `dask worker`, or the dask-scheduler and
    dask-worker scripts where there is no `dask` command."""
    whole = shutil.which("dask")
    return [whole, role] if whole else [shutil.which(f"dask-{role}")]


def _wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"timed out waiting for {what}"
        time.sleep(0.05)


@pytest.mark.skipif(not (shutil.which("dask") or shutil.which("dask-scheduler")),
                    reason="Dask's command-line scripts are not installed")
def test_workers_of_dask_commands_that_join_and_die_mid_batch(bwsn1_batch, tmp_path):
    scenarios, serial = bwsn1_batch
    scenarios, serial = scenarios[:60], serial.iloc[:60]
    gate = tmp_path / "gate"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(ROOT / "python"), str(HERE)]),
               QUELTAH_LIBRARY=str(ROOT / "build" / "libqueltah.so"), **{GATE: str(gate)})
    log = open(tmp_path / "dask.log", "wb")
    started = []

    def start(arguments):
        started.append(subprocess.Popen(arguments, env=env, cwd=tmp_path, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log))
        return started[-1]

    # Every listener on loopback, on a port the system picks.
    loopback = ["--host", "127.0.0.1", "--no-dashboard", "--dashboard-address", "127.0.0.1:0"]

    def worker(name):
        return start(dask_command("worker") + [address, "--name", name, "--nthreads", "1",
                                               "--no-nanny", "--local-directory",
                                               str(tmp_path / name), "--death-timeout", "60",
                                               *loopback])

    file = tmp_path / "scheduler.json"
    try:
        start(dask_command("scheduler") + ["--port", "0", "--scheduler-file", str(file),
                                           *loopback])
        _wait_for(lambda: file.exists() and "address" in file.read_text(), "the scheduler file")
        address = json.loads(file.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        doomed = worker("doomed")
        worker("steady")
        request = dataclasses.replace(BWSN1_REQUEST, collect=_pid_after_the_gate)
        with ens.Ensemble(BWSN1, scheduler=address) as ensemble, ThreadPoolExecutor(1) as pool:
            client = ensemble.client
            client.wait_for_workers(2, timeout=60)
            running = pool.submit(ensemble.run, scenarios, request, batch=4)
            # Both workers hold a batch at the gate ...
            _wait_for(lambda: sum(1 for t in client.processing().values() if t) == 2,
                      "both workers to take a batch")
            # ... when a third joins and the first dies.
            late = worker("late")
            _wait_for(lambda: len(client.scheduler_info()["workers"]) == 3, "the late worker")
            doomed.kill()
            doomed.wait()
            _wait_for(lambda: len(client.scheduler_info()["workers"]) == 2, "the death noticed")
            gate.touch()
            table = running.result(timeout=120)
    finally:
        for process in started:
            process.terminate()
        for process in started:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        log.close()
    pd.testing.assert_frame_equal(table.drop(columns="pid"), serial, check_exact=True)
    assert late.pid in set(table["pid"]) and doomed.pid not in set(table["pid"])
