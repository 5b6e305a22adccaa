"""The Python reference (docs/python.md): a worked example followed by the
docstring of every public function, method and property of the package,
generated from the code so that the two cannot drift apart.

    python -m queltah.reference > docs/python.md
"""

import inspect

EXAMPLE = '''# Queltah for Python: reference

This page is generated from the package's docstrings
(`python -m queltah.reference > docs/python.md`); a test checks that it is
up to date.

## Worked example: a parallel main

A design alternative: lay a second main beside P1, run both networks,
compare the lowest pressure of each junction, and plot the difference.

```python
import matplotlib.pyplot as plt
import queltah

with queltah.Project("examples/net1.inp") as project:
    junctions = project.nodes.index[project.nodes["type"] == "junction"]
    base = project.run().node["pressure"][junctions].min()
    main = project.links.loc["P1"]
    project.add_pipe("P1-B", main["start"], main["end"], length=main["length"],
                     diameter=16, roughness=130)
    alternative = project.run().node["pressure"][junctions].min()
    gain = alternative - base              # psi, per junction
    print(gain.sort_values(ascending=False))
    ax = gain.plot.bar(ylabel="gain of the lowest pressure (psi)")
    ax.figure.savefig("gain.svg")          # plot_network draws it on a map
    plt.close(ax.figure)                     # when the file has [COORDINATES]
    project.save("net1-parallel-main.inp")
```

The tables `project.nodes` and `project.links` show the new pipe, `save()`
writes it, and `to_networkx()` / `to_geojson()` give the edited network as
a graph and a map.
'''

# What the reference lists: the package's public classes and functions.
MODULES = ("queltah", "queltah.project", "queltah.tables", "queltah.editing",
           "queltah.results", "queltah.graph", "queltah.vocabulary", "queltah.output")


def public_members():
    """(qualified name, object) of every public function, method and property
    the reference documents, in a stable order."""
    import importlib

    import queltah
    from queltah.graph import geojson, to_geojson, to_networkx
    from queltah.results import Results
    from queltah.vocabulary import canonical, clock, code, coded_value, name_of, number, seconds

    members = []
    project = queltah.Project
    classes = [project] + list(project.__mro__[1:-1])
    for name, value in sorted(((n, v) for c in classes for n, v in vars(c).items()),
                              key=lambda item: item[0]):
        if not name.startswith("_") and (callable(value) or isinstance(value, property)):
            members.append((f"Project.{name}", value))
    for name, value in sorted(vars(Results).items(), key=lambda item: item[0]):
        if not name.startswith("_") and (callable(value) or isinstance(value, property)):
            members.append((f"Results.{name}", value))
    for function in (queltah.read_output, queltah.library_version, to_networkx, geojson,
                     to_geojson, canonical, code, name_of, number, coded_value, seconds, clock):
        members.append((f"{function.__module__}.{function.__name__}", function))
    importlib.import_module("queltah.plot")
    from queltah.plot import plot_network, plot_series
    members += [("queltah.plot.plot_network", plot_network), ("queltah.plot.plot_series", plot_series)]
    seen, unique = set(), []
    for name, value in members:
        if name not in seen:
            seen.add(name)
            unique.append((name, value))
    return unique


def _signature(value):
    function = value.fget if isinstance(value, property) else value
    if isinstance(value, property):
        return ""
    try:
        return str(inspect.signature(function))
    except (TypeError, ValueError):
        return "(...)"


def reference():
    """The text of docs/python.md."""
    lines = [EXAMPLE, "## Reference", ""]
    for name, value in public_members():
        doc = inspect.getdoc(value.fget if isinstance(value, property) else value) or ""
        lines += [f"### `{name}{_signature(value)}`", "", doc, ""]
    return "\n".join(lines)


if __name__ == "__main__":
    print(reference(), end="")
