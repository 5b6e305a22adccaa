"""Project.run() results against the values the C functions give at the same
instants, and the output reader against what the library reports."""

import numpy as np
import pandas as pd
import pytest

import queltah
from conftest import network

NETWORKS = ["net1", "anytown", "richmond", "two-loop", "bwsn1"]
PIPE, PUMP, GPV = (0, 1), 2, 8
EPS32 = 2.0 ** -23


def assert_float32_close(actual, expected, scale=None, what=""):
    """Equal up to a few float32 roundings of `scale` (default: the values).

    The output file's hydraulic values come from the hydraulics file, which
    holds them as 32-bit floats in internal units; converting those to the
    file's units rounds once more than converting the double directly."""
    actual, expected = np.asarray(actual), np.asarray(expected)
    scale = np.maximum(np.abs(actual), np.abs(expected)) if scale is None else np.abs(scale)
    bad = np.abs(actual - expected) > 4 * EPS32 * scale
    assert not bad.any(), (f"{what}: {bad.sum()} values differ, "
                           f"e.g. {actual[bad][:3]} vs {expected[bad][:3]}")


def c_reference(host):
    """Node and link values at every reporting instant, read through the C
    functions during a stepwise run, keyed by quantity."""
    start, step = host.time(6), host.time(5)
    rows = {q: [] for q in ("demand", "head", "pressure", "quality", "flow", "velocity",
                            "headloss", "status", "setting", "energy")}
    times = []
    state = {"next": start}

    def at_hydraulic(t):
        if t >= state["next"]:
            times.append(state["next"])
            state["next"] += step
            for q, code in (("demand", 9), ("head", 10), ("pressure", 11)):
                rows[q].append(host.nodes(code))
            for q, code in (("flow", 8), ("velocity", 9), ("headloss", 10), ("status", 11),
                            ("setting", 12), ("energy", 13)):
                rows[q].append(host.links(code))

    host.hydraulics(at_hydraulic)
    state["next"] = start

    def at_quality(t):
        if t >= state["next"]:
            state["next"] += step
            rows["quality"].append(host.nodes(12))

    host.quality(at_quality)
    lengths = host.links(1)
    types = np.array([host.link_type(i) for i in range(1, host.count(2) + 1)])
    return times, {q: np.array(v) for q, v in rows.items()}, lengths, types


@pytest.mark.filterwarnings("ignore::queltah.QueltahWarning")  # two-loop: negative pressures
@pytest.mark.parametrize("name", NETWORKS)
def test_run_results_equal_the_c_values_at_each_reporting_time(name, chost, tmp_path):
    host = chost(network(name))
    times, c, lengths, types = c_reference(host)
    host.close()

    with queltah.Project(network(name), output=tmp_path / "run.out", solver="literal") as project:
        results = project.run()
        ids = project.node_ids, project.link_ids
        si = project.flow_units not in ("CFS", "GPM", "MGD", "IMGD", "AFD")
    # None of these networks names pressure units: SI flows give metres.
    assert (results.units["pressure"], results.units["head"]) == (("m", "m") if si else ("psi", "ft"))

    for group, quantities in (("node", results.node), ("link", results.link)):
        for q, table in quantities.items():
            assert list(table.index) == times, (group, q)
            assert list(table.columns) == list(ids[group == "link"])
    heads = results.node["head"].to_numpy()
    for q in ("demand", "head"):
        assert_float32_close(results.node[q].to_numpy(), c[q], what=q)
    assert_float32_close(results.node["pressure"].to_numpy(), c["pressure"], heads, "pressure")
    np.testing.assert_array_equal(results.node["quality"].to_numpy(), c["quality"])
    np.testing.assert_array_equal(results.link["energy"].to_numpy(), c["energy"])

    # The output file keeps the flow of a closed link and its status code;
    # the C functions give 0 and 1/0 (open/closed).
    is_open = c["status"] == 1
    np.testing.assert_array_equal(results.link["status"].to_numpy() > 2, is_open)
    for q in ("flow", "velocity"):
        assert_float32_close(results.link[q].to_numpy()[is_open], c[q][is_open], what=q)
    # Head loss: per 1000 length units for pipes, a head difference otherwise.
    length = "m" if si else "ft"
    assert results.units["headloss"] == f"/1000{length} (pipes), {length} (pumps, valves)"
    loss = results.link["headloss"].to_numpy()
    pipe = np.isin(types, PIPE)
    head_scale = np.max(np.abs(heads))  # a loss is at most a head, in the same units
    assert_float32_close(loss[:, ~pipe], c["headloss"][:, ~pipe], head_scale, "valve loss")
    assert_float32_close(loss[:, pipe] * lengths[pipe] / 1000, c["headloss"][:, pipe],
                         head_scale, "pipe loss")
    # Settings of pumps and valves (a GPV's is its curve in C, 0 in the file).
    valve = ~pipe & (types != GPV)
    assert_float32_close(results.link["setting"].to_numpy()[:, valve], c["setting"][:, valve],
                         what="setting")


def test_output_reader_prolog_and_epilog_match_the_library(tmp_path):
    path = network("anytown")
    with queltah.Project(path, output=tmp_path / "a.out") as project:
        results = project.run()
        links = project.link_ids
        expect = {
            "elevation": project.node_values("elevation"),
            "length": project.link_values("length"),
            "diameter": project.link_values("diameter"),
            "types": [project.link_type(k) for k in links],
            "ends": [project.link_nodes(k) for k in links],
            "tanks": [n for n in project.node_ids if project.node_type(n) != "junction"],
            "times": [project.time_parameter(q) for q in
                      ("report_start", "report_step", "duration", "periods")],
            "flow_units": project.flow_units,
            "quality": project.quality_type[0],
        }
    read = queltah.read_output(tmp_path / "a.out")
    pd.testing.assert_series_equal(read.nodes["elevation"], expect["elevation"],
                                   check_names=False)
    for q in ("length", "diameter"):
        pd.testing.assert_series_equal(read.links[q], expect[q], check_names=False)
    assert list(read.links["type"]) == expect["types"]
    assert list(zip(read.links["from_node"], read.links["to_node"])) == expect["ends"]
    assert list(read.tanks.index) == expect["tanks"]
    assert [read.report_start, read.report_step, read.duration,
            read.period_count] == expect["times"]
    assert read.flow_units == expect["flow_units"]
    pumps = [k for k, t in zip(links, expect["types"]) if t == "pump"]
    assert list(read.energy.index) == pumps and read.energy.notna().all().all()
    assert read.valve_count == sum(t not in ("pipe", "cvpipe", "pump") for t in expect["types"])
    assert read.warning == 0 and read.quality_type == expect["quality"]
    # The project's Results are the file's, plus the gathered energy.
    for q, table in read.link.items():
        pd.testing.assert_frame_equal(results.link[q], table)
    with pytest.raises(KeyError, match="the output file holds none"):
        read.link["energy"]
    assert read.units["flow"] == "gpm" and read.units["pressure"] == "psi"


def test_time_statistic_gives_one_row_of_that_statistic(net1, tmp_path):
    with queltah.Project(net1) as project:
        series = project.run()
        project.set_time_parameter("statistic", "maximum")
        peak = project.run()
    assert peak.statistic == "maximum" and len(peak.times) == 1
    np.testing.assert_array_equal(peak.node["head"].iloc[0], series.node["head"].max().to_numpy(
        dtype=np.float32))
    np.testing.assert_array_equal(peak.link["flow"].iloc[0],
                                  series.link["flow"].abs().max().to_numpy(dtype=np.float32))
    np.testing.assert_allclose(peak.link["energy"].iloc[0], series.link["energy"].max())


def test_the_flow_units_of_the_reader_are_the_librarys():
    # read_output keeps its own copy of the flow units (it needs no library):
    # each word, label and factor is the library's, and CMS_PER_CFS its LPS
    # factor over 1000.
    import ctypes

    from queltah import _lib, results
    lib = _lib.load()
    for code, (word, label, factor) in enumerate(zip(results.FLOW_UNITS, results.FLOW_LABELS,
                                                     results.FLOW_FACTORS)):
        got_word, got_label = ctypes.create_string_buffer(8), ctypes.create_string_buffer(8)
        per_cfs = ctypes.c_double()
        assert lib.QTgetflowunitsinfo(code, got_word, got_label, ctypes.byref(per_cfs)) == 0
        assert (got_word.value.decode(), got_label.value.decode(), per_cfs.value) == \
            (word, label, factor)
    assert lib.QTgetflowunitsinfo(len(results.FLOW_UNITS), None, None, None) == 251
    assert lib.QTgetflowunitsinfo(-1, None, None, None) == 251
    assert results.CMS_PER_CFS == pytest.approx(
        results.FLOW_FACTORS[results.FLOW_UNITS.index("LPS")] / 1000, rel=1e-15)


def _values_or_refusal(project, kind, quantity):
    try:
        return (project.node_values if kind == "node" else project.link_values)(quantity)
    except queltah.QueltahError as error:
        return error.code


@pytest.mark.filterwarnings("ignore::queltah.QueltahWarning")
@pytest.mark.parametrize("name,model", [("net1", "DDA"), ("anytown", "PDA"), ("ctown", "PDA")])
def test_tables_read_in_one_call_equal_those_read_element_by_element(name, model):
    """Whole tables (QTgetnodevalues, QTgetlinkvalues, the ID lists) give
    what the single queries give: the gathered energy and deficit, every
    value code at an instant, and a refusal raising as the single one does."""
    runs, instants = {}, {}
    for bulk in (True, False):
        with queltah.Project(network(name)) as project:
            project._bulk = bulk
            if model == "PDA":
                project.set_option("demand_model", "PDA")
                project.set_option("required_pressure", 40)
            for step, _ in enumerate(project.hydraulic_steps()):
                if step == 2:
                    instants[bulk] = {(kind, q): _values_or_refusal(project, kind, q)
                                      for kind, names in (("node", queltah.NODE_VALUES),
                                                          ("link", queltah.LINK_VALUES))
                                      for q in names}
            for _ in project.quality_steps():
                pass
            runs[bulk] = project.results()
            assert project.node_ids == [project._id("TKgetnodeid", i)
                                        for i in range(1, project.node_count + 1)]
    refused = 0
    for key, table in instants[True].items():
        if isinstance(table, int):  # an element refused: the same code both ways
            assert table == instants[False][key], key
            refused += 1
        else:
            pd.testing.assert_series_equal(table, instants[False][key], obj=str(key))
    assert refused  # sources and tank values of junctions
    for group in ("node", "link"):
        for quantity, table in getattr(runs[True], group).items():
            pd.testing.assert_frame_equal(table, getattr(runs[False], group)[quantity],
                                          obj=quantity)
    assert (runs[True].link["energy"].to_numpy() > 0).any()
    if model == "PDA":
        assert (runs[True].node["demand_deficit"].to_numpy() > 0).any()


# IDs an input file chose, which a spreadsheet would run as formulas.
FORMULA_IDS = ('[JUNCTIONS]\n=HYPERLINK("http://x") 10 5\n@SUM(A1) 10 5\n[RESERVOIRS]\n+R 100\n'
               '[PIPES]\n-P1 +R =HYPERLINK("http://x") 1000 12 100\n'
               'P2 =HYPERLINK("http://x") @SUM(A1) 1000 12 100\n[TIMES]\nDURATION 1\n[END]\n')


def test_csv_tables_quote_ids_a_spreadsheet_would_run(tmp_path):
    path = tmp_path / "formula.inp"
    path.write_text(FORMULA_IDS)
    with queltah.Project(path) as project:
        results = project.run()
    results.to_csv(tmp_path / "csv")
    heads = pd.read_csv(tmp_path / "csv" / "node_head.csv", index_col=0, float_precision="round_trip")
    assert list(heads.columns) == ["'=HYPERLINK(\"http://x\")", "'@SUM(A1)", "'+R"]
    np.testing.assert_array_equal(heads.to_numpy(), results.node["head"].to_numpy())
    flows = pd.read_csv(tmp_path / "csv" / "link_flow.csv", index_col=0)
    assert list(flows.columns) == ["'-P1", "P2"]
