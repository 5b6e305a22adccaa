"""Scenario ensembles: many variants of one network, run in parallel on Dask.

A scenario is the base network plus a set of changes. Changes are data (rows
of element, id, property, value; see Change) or a Python function applied to
the open project, or both (the data first). Every scenario opens the base
network afresh, applies its changes, runs hydraulics and quality and returns
one row of results: its worst result code and its text, the warnings, the
standard summaries and whatever else the Request asks for.

Ensemble runs the scenarios as Dask tasks on worker processes (one thread
each, since the library serves one project per process): on a LocalCluster
bound to 127.0.0.1 by default, or on an existing scheduler given by address.
The base network is shipped once per worker through a worker plugin (a
replacement worker started after a crash receives it too). run_serial runs
the same scenarios one by one in this process; both give identical rows.

Connecting to a scheduler means trusting it: Dask exchanges pickled tasks and
results with its scheduler and workers. Use only schedulers you run or
trust, with Dask's TLS security where the network is not private.
"""

from .changes import (ILLEGAL_CODE, ILLEGAL_VALUE, LINK_CODES, NODE_CODES, OPTION_CODES,
                      PATTERN_VALUED, QUALITY_TYPES, TIME_CODES, UNDEFINED, VALUE_WORDS,
                      apply_change)
from .run import (NO_RESULT, RESULT_COLUMNS, Request, run_scenario, run_serial, summarize,
                  total_energy, write_results)
from .scenarios import (ELEMENTS, TABLE_COLUMNS, Change, Scenario, as_scenarios,
                        read_scenarios, scenarios_from_rows)

_CLUSTER_NAMES = ("BaseNetworkPlugin", "Ensemble", "command", "run_ensemble")

__all__ = ["ELEMENTS", "ILLEGAL_CODE", "ILLEGAL_VALUE", "LINK_CODES", "NODE_CODES", "NO_RESULT",
           "OPTION_CODES", "PATTERN_VALUED", "QUALITY_TYPES", "RESULT_COLUMNS", "TABLE_COLUMNS",
           "TIME_CODES", "UNDEFINED", "VALUE_WORDS", "Change", "Request", "Scenario",
           "apply_change", "as_scenarios", "read_scenarios", "run_scenario", "run_serial",
           "scenarios_from_rows", "summarize", "total_energy", "write_results",
           *_CLUSTER_NAMES]


def __getattr__(name):
    # The cluster part needs Dask's distributed, the package's optional
    # dependency: it is loaded when first used, so that serial runs do without.
    if name in _CLUSTER_NAMES:
        from . import cluster
        return getattr(cluster, name)
    raise AttributeError(name)
