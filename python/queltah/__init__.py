"""Queltah for Python: networks, runs and results of the Queltah library.

    import queltah
    with queltah.Project("net.inp") as project:
        results = project.run()
    results.node["pressure"]          # a DataFrame: time (s) x node ID
    project.nodes, project.links      # the network as DataFrames indexed by ID

The package talks to the shared library (libqueltah.so) through ctypes; see
queltah._lib for where it is looked for. read_output() and the Results it
returns need no library. view() writes an interactive map of a run as one
HTML page.
"""

from .errors import InputError, OutputFileError, QueltahError, QueltahInputError, QueltahWarning
from .output import read_output
from .project import (CONTROL_TYPES, LINK_VALUES, NODE_TYPES, NODE_VALUES, OPTIONS,
                      TIME_PARAMETERS, Control, Project)
from .results import Results
from .vocabulary import LINK_PROPERTIES, LINK_TYPES, NODE_PROPERTIES

__all__ = ["CONTROL_TYPES", "LINK_PROPERTIES", "LINK_TYPES", "LINK_VALUES", "NODE_PROPERTIES",
           "NODE_TYPES", "NODE_VALUES", "OPTIONS", "TIME_PARAMETERS", "Control",
           "InputError", "OutputFileError", "Project", "QueltahError", "QueltahInputError",
           "QueltahWarning", "Results",
           "read_output", "plot_network", "plot_series", "view", "library_version"]


def library_version():
    """The version number the library reports (20012 for 2.00.12)."""
    import ctypes

    from . import _lib
    value = ctypes.c_int()
    _lib.load().TKgetversion(ctypes.byref(value))
    return value.value


def __getattr__(name):
    # The version is the library's: "2.0.12" for 20012.
    if name == "__version__":
        v = library_version()
        return f"{v // 10000}.{v // 100 % 100}.{v % 100}"
    # The plots load matplotlib only when they are used.
    if name in ("plot_network", "plot_series"):
        from . import plot
        return getattr(plot, name)
    if name == "view":
        from .viewer import view
        return view
    raise AttributeError(name)
