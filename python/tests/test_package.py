"""Installing the package offline and finding the library."""

import os
import shutil
import subprocess
import sys


from conftest import HERE, ROOT

CHECK = ("import queltah, queltah._lib as lib\n"
         "print(queltah.__file__)\n"
         "print(lib.load()._name)\n"
         "print(queltah.library_version())\n")


def run_python(env_changes, cwd, path=None):
    env = {k: v for k, v in os.environ.items() if k not in ("QUELTAH_LIBRARY", "PYTHONPATH")}
    env.update(env_changes)
    if path:
        env["PYTHONPATH"] = str(path)
    return subprocess.run([sys.executable, "-c", CHECK], env=env, cwd=cwd, capture_output=True,
                          text=True)


def install_offline(tmp_path):
    """The package pip-installed from a copy of python/ into tmp_path/site."""
    source = tmp_path / "source"
    shutil.copytree(HERE.parent, source, ignore=shutil.ignore_patterns(
        "tests", "build", "*.egg-info", "__pycache__"))
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    "--no-deps", "--quiet", "--target", str(target), str(source)],
                   check=True, capture_output=True)
    return target


def test_pip_installs_offline_and_finds_the_named_library(tmp_path):
    target = install_offline(tmp_path)
    library = ROOT / "build" / "libqueltah.so"
    done = run_python({"QUELTAH_LIBRARY": str(library)}, tmp_path, target)
    assert done.returncode == 0, done.stderr
    module, loaded, version = done.stdout.split()
    assert module.startswith(str(target)) and loaded == str(library) and version == "20012"


def test_a_checkout_finds_its_own_build(tmp_path):
    done = run_python({}, tmp_path, HERE.parent)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[1] == str(ROOT / "build" / "libqueltah.so")


def test_a_named_library_that_does_not_load_is_an_error(tmp_path):
    done = run_python({"QUELTAH_LIBRARY": str(tmp_path / "none.so")}, tmp_path, HERE.parent)
    assert done.returncode != 0
    assert f"QUELTAH_LIBRARY={tmp_path / 'none.so'}: cannot load the library" in done.stderr


# Blocks Dask's distributed, then runs a scenario serially and reaches for the cluster.
WITHOUT_DASK = ("import sys\n"
                "sys.modules['distributed'] = None\n"
                "from queltah import ensemble\n"
                "table = ensemble.run_serial(sys.argv[1], {'s': [('time', '', 'duration', 0)]})\n"
                "print(ensemble.__file__, table['code'].tolist())\n"
                "try:\n"
                "    ensemble.Ensemble\n"
                "except ImportError:\n"
                "    print('no cluster')\n")


def test_installed_ensembles_run_serially_without_their_optional_dask(tmp_path):
    target = install_offline(tmp_path)
    env = {k: v for k, v in os.environ.items() if k != "QUELTAH_LIBRARY"}
    env.update(PYTHONPATH=str(target), QUELTAH_LIBRARY=str(ROOT / "build" / "libqueltah.so"))
    network = ROOT / "tests" / "data" / "two-loop.inp"
    done = subprocess.run([sys.executable, "-c", WITHOUT_DASK, str(network)], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    ran, cluster = done.stdout.splitlines()
    module, codes = ran.split(" ", 1)
    # The run succeeded, with or without a warning of its hydraulics.
    assert module.startswith(str(target)) and 0 <= int(codes.strip("[]")) <= 100
    assert cluster == "no cluster"


def test_the_package_version_is_the_library_version():
    import re

    import queltah
    declared = re.search(r'^version = "([^"]+)"', (HERE.parent / "pyproject.toml").read_text(),
                         re.M).group(1)
    assert queltah.__version__ == declared


def test_every_public_function_has_a_docstring_and_the_reference_is_current():
    import inspect
    from pathlib import Path

    from queltah import reference

    members = reference.public_members()
    names = [name for name, _ in members]
    for must in ("Project.nodes", "Project.links", "Project.add_pipe", "Project.to_networkx",
                 "Project.to_geojson", "Results.to_si", "Project.delete_node"):
        assert must in names
    undocumented = [name for name, value in members
                    if not inspect.getdoc(value.fget if isinstance(value, property) else value)]
    assert undocumented == []
    written = (Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text(
        encoding="utf-8")
    assert written == reference.reference(), "docs/python.md: run python -m queltah.reference"


def test_the_worked_example_of_the_reference_runs(tmp_path, monkeypatch):
    from pathlib import Path

    import queltah
    from queltah import reference

    root = Path(__file__).resolve().parents[2]
    code = reference.EXAMPLE.split("```python\n", 1)[1].split("```", 1)[0]
    monkeypatch.chdir(tmp_path)
    (tmp_path / "examples").mkdir()
    shutil.copy(root / "examples" / "net1.inp", tmp_path / "examples" / "net1.inp")
    scope = {}
    exec(compile(code, "docs/python.md", "exec"), scope)
    assert (scope["gain"] >= -1e-6).all() and scope["gain"].max() > 0.1
    assert (tmp_path / "gain.svg").stat().st_size > 0
    with queltah.Project(tmp_path / "net1-parallel-main.inp") as saved:
        assert "P1-B" in saved.links.index


LAZY = ("import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import queltah\n"
        "heavy = ('numpy', 'pandas', 'matplotlib', 'distributed', 'networkx')\n"
        "print(*[m for m in heavy if m in sys.modules])\n"
        "queltah.plot_network\n"
        "print('matplotlib' in sys.modules)\n")


def test_importing_the_package_loads_numpy_pandas_matplotlib_dask_and_networkx_only_when_used():
    done = subprocess.run([sys.executable, "-c", LAZY, str(HERE.parent)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    loaded, plotting = done.stdout.splitlines()
    assert loaded == "" and plotting == "True"
