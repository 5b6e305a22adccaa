"""python -m queltah: run a network, export an output file, draw a map, view a run, show a report."""

import argparse
import os
import sys
import time as clock

from .codes import TK_ERR_OPEN_HYDFILE, TK_ERR_SAME_FILES
from .errors import OutputFileError, QueltahError, QueltahInputError


def _clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def parse_time(text):
    """Seconds from "S" or "H:MM[:SS]", as every time of the package is read."""
    from .vocabulary import seconds
    try:
        return seconds(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is neither seconds nor H:MM[:SS]") from None


class Progress:
    """Progress lines on stderr, at most one per `interval` seconds, none for
    a run that ends before the first interval."""

    def __init__(self, duration, interval, stream=sys.stderr):
        self.duration = duration
        self.interval = interval
        self.stream = stream
        self.last = clock.monotonic()

    def __call__(self, stage, t):
        now = clock.monotonic()
        if now - self.last >= self.interval:
            self.last = now
            print(f"{stage} {_clock(t)} of {_clock(self.duration)}", file=self.stream, flush=True)


def confinement(args):
    """The folder the files an input names must lie in (HYDRAULICS SAVE and
    USE, [REPORT] FILE), for an input the caller may not have written: the
    one --confine gives, else the report's, else the current one; False
    with --no-confine."""
    if args.no_confine:
        return False
    if args.confine:
        return args.confine
    report = getattr(args, "report", None)
    return os.path.dirname(os.path.abspath(report)) if report else os.getcwd()


def command_run(args):
    from .project import Project

    with Project(args.input, report=args.report, output=args.output, solver=args.solver,
                 threads=args.threads, encoding=args.encoding,
                 confine=confinement(args)) as project:
        results = project.run(Progress(project.time_parameter("duration"), args.progress))
        project.report()
        print(f"{args.input}: {len(results.times)} reporting periods, "
              f"{len(results.node_ids)} nodes, {len(results.link_ids)} links"
              + (f"; output file {args.output}" if args.output else ""), file=sys.stderr)
        if args.report is None:
            project.close()  # the report's closing line
            _write_utf8(project.report_text())
    return 0


def command_export(args):
    from .output import read_output

    results = read_output(args.output_file)
    if args.csv:
        paths = results.to_csv(args.csv)
        print(f"wrote {len(paths)} CSV files into {args.csv}", file=sys.stderr)
    else:
        results.to_json(args.json)
        print(f"wrote {args.json}", file=sys.stderr)
    return 0


def command_plot(args):
    from .plot import plot_network
    from .project import Project

    with Project(args.input, encoding=args.encoding, confine=confinement(args)) as project:
        results = project.run(Progress(project.time_parameter("duration"), args.progress))
        group, _, quantity = args.map.rpartition(":")
        if not group:
            group = "node" if quantity in results.node else "link"
        tables = results.node if group == "node" else results.link
        if group not in ("node", "link") or quantity not in tables:
            known = [q for q in results.node] + [f"link:{q}" if q in results.node else q
                                                 for q in results.link]
            raise SystemExit(f"queltah: unknown quantity {args.map!r}; known: {', '.join(known)}")
        table = tables[quantity]
        at = table.index[0] if args.time is None else args.time
        if at not in table.index:
            times = ", ".join(str(t) for t in table.index[:8])
            raise SystemExit(f"queltah: no reporting period at {at} s; periods: {times}, ...")
        unit = results.units.get(quantity, "")
        label = f"{quantity} ({unit})" if unit else quantity
        values = table.loc[at]
        title = f"{project.path.name}: {label} at {_clock(at)}"
        if group == "node":
            plot_network(project, node_values=values, path=args.o, title=title, node_label=label)
        else:
            plot_network(project, link_values=values, path=args.o, title=title, link_label=label)
    print(f"wrote {args.o}", file=sys.stderr)
    return 0


def command_view(args):
    from . import viewer

    return viewer.command(args)


def command_report(args):
    with open(args.report, "rb") as file:
        raw = file.read()
    _write_utf8(raw.decode(args.encoding, errors="replace"))
    return 0


def command_ensemble(args):
    from . import ensemble  # loads Dask only for this command

    return ensemble.command(args)


def _write_utf8(text):
    sys.stdout.flush()
    sys.stdout.buffer.write(text.encode("utf-8"))
    sys.stdout.buffer.flush()


class _Version(argparse.Action):
    """--version: the library's version, as the runner gives it."""

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs=0, help="show the library's version and exit")

    def __call__(self, parser, namespace, values, option_string=None):
        from . import library_version
        try:
            v = library_version()
        except OSError as error:
            parser.exit(1, f"queltah: {error}\n")
        print(f"queltah {v // 10000}.{v // 100 % 100}.{v % 100}")
        parser.exit(0)


def parser():
    top = argparse.ArgumentParser(prog="python -m queltah", description=__doc__)
    top.add_argument("--version", action=_Version)
    commands = top.add_subparsers(dest="command", required=True)

    run = commands.add_parser("run", help="run a network: hydraulics, quality and the report")
    run.add_argument("input")
    run.add_argument("--report", help="report file (in the input's encoding); without it the "
                                      "report is printed in UTF-8")
    run.add_argument("--output", help="binary output file to keep")
    run.set_defaults(handler=command_run)

    export = commands.add_parser("export", help="export a binary output file")
    export.add_argument("output_file")
    to = export.add_mutually_exclusive_group(required=True)
    to.add_argument("--csv", metavar="DIR", help="one CSV file per table into DIR")
    to.add_argument("--json", metavar="FILE", help="all tables into one JSON file")
    export.set_defaults(handler=command_export)

    plot = commands.add_parser("plot", help="run a network and draw a map of one result")
    plot.add_argument("input")
    plot.add_argument("--map", required=True, metavar="QUANTITY",
                      help='a node or link result ("pressure", "flow", "link:quality", ...)')
    plot.add_argument("--time", type=parse_time, metavar="T",
                      help="reporting time, seconds or H:MM[:SS] (default: the first)")
    plot.add_argument("-o", required=True, metavar="FILE", help="SVG or PNG file")
    plot.set_defaults(handler=command_plot)

    view = commands.add_parser("view", help="write an interactive map of a run as one HTML page")
    view.add_argument("input")
    view.add_argument("--results", metavar="OUTPUT.out", help="show this output file instead of running")
    view.add_argument("-o", metavar="PAGE.html", help="the page (default: INPUT's name with .html)")
    view.add_argument("--quantities", metavar="Q,Q,...",
                      help='the quantities to store ("pressure,flow,link:quality"; default: '
                           'all that keep the page under 40 MB)')
    view.add_argument("--velocity-limit", type=float, metavar="V",
                      help="the summary lists links faster than V (default 5 fps or 1.5 m/s)")
    view.set_defaults(handler=command_view)

    report = commands.add_parser("report", help="print a report file as UTF-8")
    report.add_argument("report")
    report.set_defaults(handler=command_report)

    ensemble = commands.add_parser(
        "ensemble", help="run a table of scenarios of one network in parallel (Dask)",
        description="Run every scenario of SCENARIOS.csv (columns scenario, element, id, "
                    "property, value; one change a row) on the base network.")
    ensemble.add_argument("base", metavar="BASE.inp")
    ensemble.add_argument("scenarios", metavar="SCENARIOS.csv")
    ensemble.add_argument("--workers", type=int, metavar="N",
                          help="worker processes of the local cluster (default: the cores)")
    ensemble.add_argument("--scheduler", metavar="ADDRESS",
                          help="run on the Dask scheduler at ADDRESS instead")
    ensemble.add_argument("-o", "--output", metavar="results.csv",
                          help="results file, CSV or (.json) JSON; default: CSV on stdout")
    ensemble.set_defaults(handler=command_ensemble)

    for sub in (run, ensemble):
        sub.add_argument("--solver", choices=("literal", "large", "auto"), default="auto",
                         help="solver of the head equations: auto (the default), whichever of "
                              "the two others is predicted faster for the network, with its "
                              "results; literal gives the one-call analysis' results byte for "
                              "byte; large, the path for large networks, heads that differ by "
                              "rounding")
        sub.add_argument("--threads", type=int, default=0, metavar="N",
                         help="threads of the large solver (per worker in an ensemble); "
                              "0, the default: one per core")
    for sub in (run, plot, view, report):
        sub.add_argument("--encoding", choices=("gbk", "utf-8"), default="gbk",
                         help="text encoding of the input's IDs and titles, and of its report "
                              "(default gbk)" if sub is not report else
                              "text encoding of the report (default gbk)")
    for sub in (run, plot, view):
        where = sub.add_mutually_exclusive_group()
        where.add_argument("--confine", metavar="FOLDER",
                           help="the folder every file the input names (HYDRAULICS SAVE or USE, "
                                "[REPORT] FILE) must lie in (default: the report's folder, else "
                                "the current one); the input is refused otherwise")
        where.add_argument("--no-confine", action="store_true",
                           help="let the input name files anywhere (an input of your own)")
    for sub in (run, plot):
        sub.add_argument("--progress", type=float, default=1.0, metavar="SECONDS",
                         help="seconds between progress lines on stderr (default 1)")
    return top


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        return args.handler(args)
    except QueltahInputError as error:
        print(f"queltah: {error}", file=sys.stderr)  # then FILE:LINE: message lines
    except QueltahError as error:
        print(f"queltah: {error.text}", file=sys.stderr)
        if error.code in (TK_ERR_SAME_FILES, TK_ERR_OPEN_HYDFILE) and getattr(args, "no_confine", True) is False:
            print(f"queltah: (the files an input names, [REPORT] FILE and HYDRAULICS SAVE or "
                  f"USE, must lie inside '{confinement(args)}'; --no-confine lifts this for an "
                  "input of your own)", file=sys.stderr)
    except (OutputFileError, OSError, ValueError) as error:
        print(f"queltah: {error}", file=sys.stderr)
    return 1
