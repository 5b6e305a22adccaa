"""The Project class: one open network in the library, and its runs."""

import atexit
import ctypes
import os
import shutil
import stat
import tempfile
import threading
from collections import namedtuple
from pathlib import Path

from ._lazy import numpy as np

from . import _lib
from . import vocabulary as vocab
from .editing import NetworkEditing
from .codes import (TK_ERR_HYD_FROM_FILE, TK_ERR_HYD_NOT_INIT, TK_ERR_INPUT, TK_ERR_NO_NETWORK,
                    TK_ERR_NO_RESULTS, TK_ERR_UNDEF_LINK, TK_ERR_UNDEF_NODE)
from .errors import ENCODING, QueltahError, QueltahInputError, check, input_errors
from .output import read_output
from .results import LINK_TYPES, QUALITY_TYPES, STATISTICS, frame
from .tables import NetworkTables
from .vocabulary import LINK_VALUES, NODE_TYPES, NODE_VALUES, OPTIONS, TIME_PARAMETERS

COUNTS = {"nodes": 0, "tanks": 1, "links": 2, "patterns": 3, "curves": 4, "controls": 5}
CONTROL_TYPES = ("low_level", "high_level", "timer", "time_of_day")
STATUS_REPORTS = ("none", "normal", "full")
LINK_STATUS_WORDS = {"open": True, "closed": False}

Control = namedtuple("Control", "type link setting node level")
Control.__doc__ = """A simple control: type (one of CONTROL_TYPES), link ID (None when
disabled), setting, node ID (None for time controls), level (a level or
pressure, or a time in seconds for time controls)."""


def _code(table, name, what):
    if isinstance(name, (int, np.integer)):
        return int(name)
    try:
        return table[name]
    except KeyError:
        raise ValueError(f"unknown {what} {name!r}; known: {', '.join(table)}") from None


_INT32_MIN, _INT32_MAX = -2**31, 2**31 - 1


def _path(path, what="path"):
    """A file name as the library takes it. A NUL would end it early, and
    the library would open another file: refused, the argument named."""
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError(f"{what} {os.fsdecode(name)!r} holds a NUL character")
    return name


def _is_index(item, what):
    """True for a 1-based index, False for an ID; TypeError for anything else."""
    if isinstance(item, (int, np.integer)) and not isinstance(item, (bool, np.bool_)):
        return True
    if isinstance(item, str):
        return False
    raise TypeError(f"a {what} is given by its ID (a str) or its 1-based index (an int), "
                    f"not {type(item).__name__} {item!r}")


# Encodings of the input's texts, by the library's code (QTsetencoding).
_ENCODINGS = ("gbk", "utf-8")


def _encoding_name(encoding):
    """"gbk" or "utf-8" for any spelling Python knows for them."""
    import codecs
    try:
        name = codecs.lookup(encoding).name
    except LookupError:
        name = None
    if name not in _ENCODINGS:
        raise ValueError(f"unknown encoding {encoding!r}: the library reads GBK or UTF-8 texts")
    return name


_SCRATCH_PREFIX = "queltah-"
_swept = set()


def _process_ended(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except OSError:
        return False
    return False


def _scratch_folder():
    """A scratch folder for one project, named after this process
    (queltah-PID-...), in the temporary folder: one that an earlier project
    of this process left empty, or a new one. The first one a process makes
    there removes those that ended processes left (a killed ensemble worker)."""
    base = tempfile.gettempdir()
    if base not in _swept:
        _swept.add(base)
        try:
            names = os.listdir(base)
        except OSError:
            names = []
        for name in names:
            parts = name.split("-")
            if len(parts) < 3 or parts[0] + "-" != _SCRATCH_PREFIX or not parts[1].isdigit():
                continue
            pid = int(parts[1])
            path = os.path.join(base, name)
            if pid != os.getpid() and os.path.isdir(path) and not os.path.islink(path) \
                    and _process_ended(pid):
                shutil.rmtree(path, ignore_errors=True)
    with _idle.lock:
        kept = [entry for entry in _idle.folders if entry[0] == base]
        for entry in reversed(kept):
            _idle.folders.remove(entry)
            # One that is no longer the folder this process made is not
            # touched again: it may be anybody's now.
            if _own_folder(entry[1]) == entry[2]:
                return entry[1]
    path = tempfile.mkdtemp(prefix=f"{_SCRATCH_PREFIX}{os.getpid()}-")
    if not _idle.exit_hooked:
        _idle.exit_hooked = True
        atexit.register(_remove_idle_folders)
    return path


# Scratch folders that closed projects of this process emptied, kept for the
# next projects: on ext4, removing a folder costs several milliseconds, and
# emptying one little. A kept folder is used again only while it is still
# the very folder this process made (same device and inode, a folder that
# only this user may enter), so nobody can have put another in its place.
class _IdleFolders:
    def __init__(self):
        self.lock = threading.Lock()
        self.folders = []  # (temporary folder, path, identity), the latest last
        self.exit_hooked = False
        self.closed = False


_idle = _IdleFolders()
_IDLE_KEPT = 16


def _forget_idle_folders():
    """In a forked child: the folders kept are its parent's, and it keeps
    none of its own, since such a child often ends by os._exit, which runs
    no exit handler."""
    global _idle
    _idle = _IdleFolders()
    _idle.closed = True


os.register_at_fork(after_in_child=_forget_idle_folders)


def _own_folder(path):
    """(device, inode) of `path` when it is a folder of this user's that
    only they may use, else None."""
    try:
        info = os.lstat(path)
    except OSError:
        return None
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid() or info.st_mode & 0o077:
        return None
    return info.st_dev, info.st_ino


def _retire_scratch(path):
    """Empty a closed project's scratch folder and keep it for the next
    project; a folder that does not empty, or one more than are kept, is
    removed."""
    identity = _own_folder(path)
    if identity is not None:
        try:
            with os.scandir(path) as entries:
                for entry in entries:
                    if entry.is_dir(follow_symlinks=False):
                        shutil.rmtree(entry.path)
                    else:
                        os.unlink(entry.path)
            empty = not os.listdir(path)
        except OSError:
            empty = False
        if empty:
            with _idle.lock:
                if not _idle.closed and len(_idle.folders) < _IDLE_KEPT:
                    _idle.folders.append((os.path.dirname(path), path, identity))
                    return
    shutil.rmtree(path, ignore_errors=True)


def _remove_idle_folders():
    """At exit: remove the kept folders; projects closed later remove theirs."""
    with _idle.lock:
        _idle.closed = True
        folders, _idle.folders = _idle.folders, []
    for _, path, identity in folders:
        if _own_folder(path) == identity:
            shutil.rmtree(path, ignore_errors=True)


# The solvers of the head equations, by name: their QTsetordering codes.
SOLVERS = {"literal": 0, "large": 1, "auto": 2}


def _solver_code(solver, threads):
    """The QTsetordering code of a solver name, with its thread count checked."""
    if solver not in SOLVERS:
        raise ValueError(f"solver must be one of {', '.join(SOLVERS)}, not {solver!r}")
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if not 0 <= threads <= 2**31 - 1:
        raise ValueError(f"threads must be 0 (one per core) or more, and fit 32 bits, not {threads}")
    return SOLVERS[solver]


class Project(NetworkTables, NetworkEditing):
    """An open network of the library:
    `Project(path, report=None, output=None, encoding="gbk", solver="auto", threads=0)`.

    Use it as a context manager, or call close(). Nodes, links, patterns and
    curves are named by their ID (a str) or by their 1-based index (an
    int). Values are in the units of the network's file; properties, options
    and time parameters have the names of the vocabulary module. Error codes
    of the library raise QueltahError; warning codes (1-6) issue a
    QueltahWarning.

    `encoding` is that of the IDs and titles of the input file ("gbk", the
    default, or "utf-8"): IDs are passed to and read from the library in it,
    and the library writes its report in it.

    `solver` chooses the solver of the head equations: "auto" (the default)
    keeps, when the hydraulics open, the one of the two below predicted to
    be faster for this network and run (literal on small networks and short
    runs, and when the large path is not built in), and gives that one's results;
    `solver_used` tells which. "literal" gives the results of the library's
    one-call analysis byte for byte; "large" is the path for large networks
    (nested dissection and a supernodal factorisation on `threads` threads,
    0 for one per core), whose heads differ from literal's by rounding (and,
    on some networks, statuses where a pump or valve sits at its switching
    point); QueltahError 251 when the library was built without it. The
    same thread count gives the same results on every run.

    Without a report name the report goes to a scratch file (see
    report_text()); without an output name the binary output file is a
    scratch file too. Scratch files are deleted by close().
    """

    _active = None  # the project the library serves, without project handles
    _current = threading.local()  # with handles: the handle selected on each thread

    def __init__(self, path, report=None, output=None, encoding=ENCODING, solver="auto",
                 threads=0, confine=None):
        ordering = _solver_code(solver, threads)
        for what, name in (("path", path), ("report", report), ("output", output),
                           ("confine", None if isinstance(confine, bool) else confine)):
            if name:
                _path(name, what)
        self._lib = _lib.load()
        if ordering == SOLVERS["large"] and not hasattr(self._lib, "QTsetordering"):
            raise ValueError(f"this library has only the literal solver, not {solver!r}")
        self.solver = solver
        self.threads = threads
        self.encoding = _encoding_name(encoding)
        self._handle = None
        self._open = False
        # A scratch folder only for a report or output file of its own.
        self._scratch = _scratch_folder() if not (report and output) else None
        self.path = Path(path)
        self.report_path = Path(report) if report else Path(self._scratch) / "report.rpt"
        self.output_path = Path(output) if output else Path(self._scratch) / "output.out"
        self._energy = None
        self._deficit = None
        self._results_saved = False
        self._hydraulics_given = False
        self._last_instant = None  # of the last hydraulic run
        self._id_tables = {"node": None, "link": None}  # built on first use
        if self._lib.has_projects:
            handle = ctypes.c_void_p()
            code = self._lib.QTcreateproject(ctypes.byref(handle))
            if code:
                self._remove_scratch()
                raise QueltahError(code)
            self._handle = handle
        elif Project._active is not None:
            self._remove_scratch()
            raise RuntimeError("the library serves one project at a time: close the open "
                               f"Project ({Project._active.path}) first")
        self._activate()
        code = self._select_encoding()
        if code == 0 and hasattr(self._lib, "QTsetordering"):
            code = self._lib.QTsetordering(ordering) or self._lib.QTsetthreads(threads)
        if code == 0:
            code = self._confine(confine)
        if code == 0:
            code = self._lib.TKopen(_path(self.path), _path(self.report_path),
                                    _path(self.output_path))
        if code > 100:
            errors = input_errors(self._lib, self._decode) if code == TK_ERR_INPUT else []
            self._release()
            if errors:
                raise QueltahInputError(code, errors, self.path)
            raise QueltahError(code)
        self._open = True

    def copy(self, report=None, output=None):
        """A new open Project holding a copy of this one's network as it
        stands, every change made since the open included, with files of
        its own: `report` and `output` as for Project (scratch files when
        not given). It runs exactly as this project would from here, and
        changes to either leave the other alone. Much cheaper than opening
        the file again, for a host that runs many variants of one network;
        QueltahError 102 when this project is closed."""
        lib = self._selected()
        if not hasattr(lib, "QTcopyproject"):
            raise RuntimeError("this library cannot copy a project")
        other = Project.__new__(Project)
        other.__dict__.update(self.__dict__)
        other.__dict__.pop("_closed_report", None)
        other._handle = None
        other._open = False
        other._scratch = _scratch_folder() if not (report and output) else None
        other.report_path = Path(report) if report else Path(other._scratch) / "report.rpt"
        other.output_path = Path(output) if output else Path(other._scratch) / "output.out"
        other._energy = other._deficit = other._last_instant = None
        other._results_saved = False
        # The ID lists and maps are the copy's own: its edits keep them in step.
        other._id_tables = {kind: None if table is None else (list(table[0]), dict(table[1]))
                            for kind, table in self._id_tables.items()}
        handle = ctypes.c_void_p()
        code = lib.QTcopyproject(self._handle, _path(other.report_path),
                                 _path(other.output_path), ctypes.byref(handle))
        if code:
            other._remove_scratch()
            raise QueltahError(code)
        other._handle = handle
        other._open = True
        # The thread turns to the copy, so that this project is no thread's
        # current one and may be copied next from any thread.
        other._activate()
        return other

    def _confine(self, confine):
        """Confine the files the input names (HYDRAULICS SAVE/USE, [REPORT]
        FILE) to a folder: True for the report's folder (the scratch folder
        when the report is the project's own), a path for that folder, None
        or False for none."""
        setting = getattr(self._lib, "QTsetconfinement", None)
        if setting is None:
            if confine:
                raise RuntimeError("this library cannot confine the files an input names")
            return 0
        setting.argtypes = (ctypes.c_int, ctypes.c_char_p)
        folder = b"" if confine is True or not confine else _path(confine)
        return setting(1 if confine else 0, folder)

    def _select_encoding(self):
        """Tell the library the encoding of the input's texts and the report's."""
        if self.encoding == ENCODING and not hasattr(self._lib, "QTsetencoding"):
            return 0
        if not hasattr(self._lib, "QTsetencoding"):
            raise ValueError(f"this library reads GBK texts only, not {self.encoding}")
        return self._lib.QTsetencoding(_ENCODINGS.index(self.encoding))

    # The node and link IDs in index order, and the index of each ID, are
    # read from the library when first needed and kept until an edit that
    # moves indices forgets them (_forget_ids) or keeps them in step.

    def _ids_table(self, kind):
        """(IDs in index order, {ID: index}) of "node" or "link", read once."""
        table = self._id_tables[kind]
        if table is None:
            ids = self._read_ids(kind)
            table = self._id_tables[kind] = (ids, {id_: i for i, id_ in enumerate(ids, 1)})
        return table

    def _read_ids(self, kind):
        """Every ID of one kind, in one call where the library has it."""
        count = self.count(kind + "s")
        bulk = "QTgetnodeids" if kind == "node" else "QTgetlinkids"
        if not hasattr(self._lib, bulk) or not count:
            single = "TKgetnodeid" if kind == "node" else "TKgetlinkid"
            return [self._id(single, i) for i in range(1, count + 1)]
        buffer = ctypes.create_string_buffer(count * _lib.ID_SLOT)
        self._call(bulk, buffer)
        raw = np.frombuffer(buffer, dtype=f"S{_lib.ID_SLOT}", count=count)
        return [self._decode(id_) for id_ in raw.tolist()]

    def _forget_ids(self, kind=None):
        """Drop the ID lists (of one kind, or both) after an edit."""
        for k in (kind,) if kind else ("node", "link"):
            self._id_tables[k] = None

    @property
    def _node_ids(self):
        return self._ids_table("node")[0]

    @property
    def _link_ids(self):
        return self._ids_table("link")[0]

    @property
    def _node_index(self):
        return self._ids_table("node")[1]

    @property
    def _link_index(self):
        return self._ids_table("link")[1]

    def _encode(self, text):
        """An ID or text for the library, in the project's encoding. A NUL
        would end it early (another ID), and a character the encoding cannot
        hold has no bytes: both are refused, the text named."""
        text = str(text)
        if "\0" in text:
            raise ValueError(f"{text!r}: a text for the library may not hold a NUL character")
        try:
            return text.encode(self.encoding)
        except UnicodeEncodeError as error:
            raise ValueError(f"{text!r}: {text[error.start]!r} has no {self.encoding} "
                             "encoding") from None

    def _decode(self, raw):
        """A text of the library's (an ID, a rule) as str."""
        return raw.decode(self.encoding, errors="replace")

    # ---- lifecycle

    def _activate(self):
        """Make this project the one the library's calls act on."""
        if self._handle is None:
            Project._active = self
            return
        current = Project._current
        if getattr(current, "handle", None) != self._handle.value:
            check(self._lib.QTuseproject(self._handle))
            current.handle = self._handle.value

    def _release(self):
        self._lib.TKclose()
        if self._handle is not None:
            # Deleting returns the thread to the process-wide project; a
            # project still selected on another thread stays (402).
            if self._lib.QTdeleteproject(self._handle) == 0:
                Project._current.handle = None
            self._handle = None
        if Project._active is self:
            Project._active = None
        if self._scratch is not None and self.report_path.parent == Path(self._scratch) \
                and self.report_path.exists():
            self._closed_report = self.report_path.read_bytes()
        self._remove_scratch()

    def _remove_scratch(self):
        if self._scratch is not None:
            _retire_scratch(self._scratch)
            self._scratch = None

    def close(self):
        """Close the project (writes the report's closing line); idempotent."""
        if not self._open:
            return
        self._open = False
        self._activate()
        self._release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self):
        state = "open" if self._open else "closed"
        return f"<Project {str(self.path)!r} ({state})>"

    def _call(self, name, *args, item=None):
        """Call a library function on this project and check its code; an
        error names `item` (an ID) when given. An integer that a 32-bit int
        cannot hold, or a text holding NUL, is refused with ValueError rather
        than cut by ctypes into another value."""
        function = getattr(self._selected(), name)
        for number, (arg, kind) in enumerate(zip(args, function.argtypes or ()), 1):
            if kind is ctypes.c_int and isinstance(arg, (int, np.integer)) and \
                    not _INT32_MIN <= int(arg) <= _INT32_MAX:
                raise ValueError(f"{name}: argument {number} ({arg}) does not fit a 32-bit integer")
            if isinstance(arg, bytes) and b"\0" in arg:
                raise ValueError(f"{name}: argument {number} ({arg!r}) holds a NUL character")
        return check(function(*args), stacklevel=4, item=item)

    def _selected(self):
        """The library, with this project selected (102 when it is closed)."""
        if not self._open:
            raise QueltahError(TK_ERR_NO_NETWORK)
        self._activate()
        return self._lib

    def _id(self, function, index):
        buffer = ctypes.create_string_buffer(64)
        self._call(function, index, buffer)
        return self._decode(buffer.value)

    # ---- counts, IDs and types

    def count(self, what):
        """Number of "nodes", "tanks" (reservoirs and tanks), "links", "patterns",
        "curves" or "controls"."""
        value = ctypes.c_int()
        self._call("TKgetcount", _code(COUNTS, what, "count"), ctypes.byref(value))
        return value.value

    @property
    def solver_used(self):
        """The solver the last hydraulic run of this project took, "literal" or
        "large" (what "auto" chose); None before the hydraulics were opened."""
        if not hasattr(self._lib, "QTgetorderingused"):
            return "literal"
        value = ctypes.c_int()
        code = self._selected().QTgetorderingused(ctypes.byref(value))
        if code == TK_ERR_HYD_NOT_INIT:
            return None
        check(code)
        return "large" if value.value == SOLVERS["large"] else "literal"

    @property
    def node_count(self):
        """The number of nodes."""
        table = self._id_tables["node"]
        return len(table[0]) if table is not None else self.count("nodes")

    @property
    def link_count(self):
        """The number of links."""
        table = self._id_tables["link"]
        return len(table[0]) if table is not None else self.count("links")

    @property
    def node_ids(self):
        """The node IDs, in index order."""
        return list(self._node_ids)

    @property
    def link_ids(self):
        """The link IDs, in index order."""
        return list(self._link_ids)

    @property
    def pattern_ids(self):
        """The time pattern IDs, in index order."""
        return [self._id("TKgetpatternid", i) for i in range(1, self.count("patterns") + 1)]

    def node_index(self, node):
        """1-based index of a node given by ID (or index, checked)."""
        return self._index(node, "node", "TKgetnodeindex", TK_ERR_UNDEF_NODE)

    def link_index(self, link):
        """1-based index of a link given by ID (or index, checked)."""
        return self._index(link, "link", "TKgetlinkindex", TK_ERR_UNDEF_LINK)

    def _index(self, item, kind, function, out_of_range):
        if _is_index(item, kind):
            if not 1 <= item <= (self.node_count if kind == "node" else self.link_count):
                raise QueltahError(out_of_range, item=item)
            return int(item)
        # The library looks an ID up itself until the ID lists are read.
        table = self._id_tables[kind]
        index = table[1].get(item) if table is not None else None
        if index is None:  # not known here: the library finds it or gives the error
            value = ctypes.c_int()
            self._call(function, self._encode(item), ctypes.byref(value), item=item)
            index = value.value
        return index

    def pattern_index(self, pattern):
        """1-based index of a pattern given by ID (an int is returned as it is)."""
        if _is_index(pattern, "pattern"):
            return int(pattern)
        value = ctypes.c_int()
        self._call("TKgetpatternindex", self._encode(pattern), ctypes.byref(value), item=pattern)
        return value.value

    def node_type(self, node):
        """"junction", "reservoir" or "tank"."""
        value = ctypes.c_int()
        self._call("TKgetnodetype", self.node_index(node), ctypes.byref(value))
        return NODE_TYPES[value.value]

    def link_type(self, link):
        """"cvpipe", "pipe", "pump", "prv", "psv", "pbv", "fcv", "tcv" or "gpv"."""
        value = ctypes.c_int()
        self._call("TKgetlinktype", self.link_index(link), ctypes.byref(value))
        return LINK_TYPES[value.value]

    def link_nodes(self, link):
        """IDs of the start and end node of a link."""
        a, b = ctypes.c_int(), ctypes.c_int()
        self._call("TKgetlinknodes", self.link_index(link), ctypes.byref(a), ctypes.byref(b))
        return self._node_ids[a.value - 1], self._node_ids[b.value - 1]

    # ---- values

    def node_value(self, node, quantity):
        """A node value (see NODE_VALUES for the quantity names, or a code)."""
        value = ctypes.c_float()
        self._call("TKgetnodevalue", self.node_index(node), vocab.code("node", quantity),
                   ctypes.byref(value))
        return value.value

    def link_value(self, link, quantity):
        """A link value (see LINK_VALUES for the quantity names, or a code)."""
        value = ctypes.c_float()
        self._call("TKgetlinkvalue", self.link_index(link), vocab.code("link", quantity),
                   ctypes.byref(value))
        return value.value

    def node_values(self, quantity):
        """A node value for every node, as a Series indexed by ID."""
        import pandas as pd
        code = vocab.code("node", quantity)
        return pd.Series(self._every_value("node", code),
                         index=pd.Index(self._node_ids, name="node"), name=quantity)

    def link_values(self, quantity):
        """A link value for every link, as a Series indexed by ID."""
        import pandas as pd
        code = vocab.code("link", quantity)
        return pd.Series(self._every_value("link", code),
                         index=pd.Index(self._link_ids, name="link"), name=quantity)

    # Read whole tables in one call (QTgetnodevalues, QTgetlinkvalues) where
    # the library has them; False reads one element at a time, as the single
    # queries do (the tests compare both).
    _bulk = True

    def _every_value(self, kind, code):
        """Every node's or link's value of one code, as the single queries
        give them: one call where the library has the table query. Where it
        refuses an element (NaN in the table) the single queries run, so that
        the refusal raises as theirs does."""
        single = "TKgetnodevalue" if kind == "node" else "TKgetlinkvalue"
        bulk = "QTgetnodevalues" if kind == "node" else "QTgetlinkvalues"
        n = self.node_count if kind == "node" else self.link_count
        if self._bulk and hasattr(self._lib, bulk):
            out = (ctypes.c_float * max(n, 1))()
            self._call(bulk, code, out)
            values = np.frombuffer(out, dtype=np.float32, count=n).astype(np.float64)
            if not np.isnan(values).any():
                return values
        return self._values(single, code, n)

    def _values(self, function, code, n):
        if not self._open:
            raise QueltahError(TK_ERR_NO_NETWORK)
        self._activate()
        get = getattr(self._lib, function)
        value = ctypes.c_float()
        ref = ctypes.byref(value)
        out = np.empty(n, dtype=np.float64)
        for i in range(n):
            rc = get(i + 1, code, ref)
            if rc > 100:
                raise QueltahError(rc)
            out[i] = value.value
        return out

    def set_node_value(self, node, quantity, value):
        """Set a node value (a name of NODE_VALUES, an alias or a code). A
        pattern or curve may be given by its ID, a coded value by its word
        ("fifo", "mass", ...)."""
        self._call("TKsetnodevalue", self.node_index(node), vocab.code("node", quantity),
                   self._property_value("node", quantity, value))

    def set_link_value(self, link, quantity, value):
        """Set a link value (a name of LINK_VALUES, an alias or a code); a
        status may be given as "open" or "closed"."""
        self._call("TKsetlinkvalue", self.link_index(link), vocab.code("link", quantity),
                   self._property_value("link", quantity, value))

    def _property_value(self, kind, quantity, value):
        """The number the library takes for a property's value given as a
        number, a word, or a pattern or curve ID."""
        name = vocab.name_of(kind, quantity)
        if isinstance(value, str) and name in vocab.PATTERN_VALUED:
            return float(self.pattern_index(value) if value else 0)
        if isinstance(value, str) and name in vocab.CURVE_VALUED:
            return float(self.curve_index(value) if value else 0)
        return vocab.coded_value(name, value)

    def set_link_status(self, link, status):
        """Open or close a link now (takes effect at the next hydraulic solution):
        `status` is True or "open", False or "closed"."""
        if isinstance(status, str):
            word = status.strip().lower()
            if word not in LINK_STATUS_WORDS:
                raise ValueError(f'link status {status!r}: give "open" or "closed"')
            is_open = LINK_STATUS_WORDS[word]
        elif isinstance(status, (bool, np.bool_)):
            is_open = bool(status)
        else:
            raise TypeError(f"link status {status!r}: give True/False or \"open\"/\"closed\"")
        self.set_link_value(link, "status", 1 if is_open else 0)

    # ---- patterns

    def pattern(self, pattern):
        """The multipliers of a pattern, as a list."""
        index = self.pattern_index(pattern)
        length = ctypes.c_int()
        self._call("TKgetpatternlen", index, ctypes.byref(length))
        value = ctypes.c_float()
        out = []
        for period in range(1, length.value + 1):
            self._call("TKgetpatternvalue", index, period, ctypes.byref(value))
            out.append(value.value)
        return out

    def set_pattern(self, pattern, factors):
        """Replace the multipliers of a pattern (by ID or index)."""
        factors = list(factors)
        array = (ctypes.c_float * max(len(factors), 1))(*factors)
        self._call("TKsetpattern", self.pattern_index(pattern), array, len(factors))

    def set_pattern_value(self, pattern, period, value):
        """Set multiplier `period` (1-based) of a pattern."""
        self._call("TKsetpatternvalue", self.pattern_index(pattern), int(period), float(value))

    def add_pattern(self, pattern_id, factors=None):
        """Add a pattern (one multiplier 1.0 unless `factors` are given); its index."""
        if not isinstance(pattern_id, str):
            raise TypeError(f"a pattern ID is a str, not {type(pattern_id).__name__}")
        self._call("TKaddpattern", self._encode(pattern_id), item=pattern_id)
        index = self.count("patterns")
        if factors is not None:
            self.set_pattern(index, factors)
        return index

    # ---- controls

    def control(self, index):
        """Simple control `index` (1-based) as a Control."""
        kind, link, node = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        setting, level = ctypes.c_float(), ctypes.c_float()
        self._call("TKgetcontrol", int(index), ctypes.byref(kind), ctypes.byref(link),
                   ctypes.byref(setting), ctypes.byref(node), ctypes.byref(level))
        return Control(CONTROL_TYPES[kind.value],
                       self._link_ids[link.value - 1] if link.value > 0 else None,
                       setting.value, self._node_ids[node.value - 1] if node.value > 0 else None,
                       level.value)

    def set_control(self, index, type, link, setting, node=None, level=0.0):
        """Set simple control `index`; link None disables it."""
        link_index = 0 if link is None else self.link_index(link)
        node_index = 0 if node is None else self.node_index(node)
        self._call("TKsetcontrol", int(index), _code(dict(zip(CONTROL_TYPES, range(4))), type,
                                                     "control type"),
                   link_index, float(setting), node_index, float(level))

    # ---- options, time parameters, units and quality

    def option(self, name):
        """An analysis option (a name of OPTIONS, an alias or a code); the
        demand model as "DDA" or "PDA". Pressures are in the file's pressure
        units, head_error in its head unit and flow_change in its flow unit."""
        code = vocab.code("option", name)
        value = ctypes.c_float()
        self._call("TKgetoption", code, ctypes.byref(value))
        if code == vocab.OPTIONS["demand_model"]:
            return vocab.DEMAND_MODELS[int(value.value)]
        return value.value

    def set_option(self, name, value):
        """Set an analysis option (a name of OPTIONS, an alias or a code): for
        example set_option("demand_model", "PDA") with the minimum_pressure,
        required_pressure and pressure_exponent of pressure-driven demand."""
        code = vocab.code("option", name)
        known = {number: key for key, number in vocab.OPTIONS.items()}
        self._call("TKsetoption", code, vocab.coded_value(known.get(code, ""), value))

    def time_parameter(self, name):
        """A time parameter in seconds ("statistic" gives a code, "periods" a count)."""
        value = ctypes.c_int()
        self._call("TKgettimeparam", vocab.code("time", name), ctypes.byref(value))
        return value.value

    def set_time_parameter(self, name, value):
        """Set a time parameter: seconds, or an "h:mm[:ss]" text; the
        statistic as a code or a word ("average", "maximum", ...)."""
        code = vocab.code("time", name)
        if code == TIME_PARAMETERS["statistic"]:
            number = int(vocab.coded_value("statistic", value))
        else:
            number = vocab.seconds(value)
        self._call("TKsettimeparam", code, number)

    @property
    def flow_units(self):
        """The flow units of the network's file ("GPM", "LPS", ...)."""
        value = ctypes.c_int()
        self._call("TKgetflowunits", ctypes.byref(value))
        word = ctypes.create_string_buffer(8)
        self._call("QTgetflowunitsinfo", value.value, word, None, None)
        return word.value.decode("ascii")

    @property
    def quality_type(self):
        """(kind, trace node ID or None); kind in "none", "chem", "age", "trace"."""
        kind, node = ctypes.c_int(), ctypes.c_int()
        self._call("TKgetqualtype", ctypes.byref(kind), ctypes.byref(node))
        return QUALITY_TYPES[kind.value], (self._node_ids[node.value - 1] if node.value else None)

    def set_quality_type(self, kind, chem_name="", chem_units="", trace_node=""):
        """Set the quality analysis: kind "none", "chem", "age" or "trace" (with
        the trace node\'s ID), and the chemical\'s name and units."""
        self._call("TKsetqualtype", _code(dict(zip(QUALITY_TYPES, range(4))), kind,
                                          "quality type"),
                   self._encode(chem_name), self._encode(chem_units), self._encode(trace_node))

    # ---- report and files

    def set_status_report(self, level):
        """Set the status report: "none", "normal" or "full"."""
        self._call("TKsetstatusreport", _code(dict(zip(STATUS_REPORTS, range(3))), level,
                                              "status report level"))

    def set_report(self, line):
        """Apply one [REPORT]-section line."""
        self._call("TKsetreport", self._encode(line))

    def reset_report(self):
        """Return the report options to their defaults."""
        self._call("TKresetreport")

    def write_line(self, text):
        """Write one line of text into the report."""
        self._call("TKwriteline", self._encode(text))

    def report(self):
        """Write the result tables into the report (after a run)."""
        self._call("TKreport")

    def report_text(self):
        """The report written so far, decoded from the project's encoding
        (after close(), the whole report, even when it was a scratch file)."""
        kept = getattr(self, "_closed_report", None)
        return self._decode(kept if kept is not None else self.report_path.read_bytes())

    def save(self, path):
        """Write the network, with every change made, as an input file."""
        self._call("TKsaveinpfile", _path(path))

    def save_hydraulics(self, path):
        """Save the hydraulics of the last run to a hydraulics file."""
        self._call("TKsavehydfile", _path(path))

    def use_hydraulics(self, path):
        """Take the hydraulics from a saved hydraulics file instead of solving them."""
        self._call("TKusehydfile", _path(path))
        self._energy = None
        self._deficit = None
        self._last_instant = None
        self._hydraulics_given = True

    # ---- running

    def hydraulic_steps(self, save=True, init_flows=False):
        """Iterate over the hydraulic instants: yields the time in seconds after
        each solution. Between two instants the host may read results and change
        values, statuses, settings and controls. With `save` the hydraulics are
        kept for the quality run that writes the output file.
        """
        self._call("TKopenH")
        self._results_saved = False
        try:
            self._call("TKinitH", 10 * bool(init_flows) + bool(save))
            self._energy = {} if save else None
            self._deficit = {} if save else None
            pressure_driven = self.option("demand_model") == "PDA"
            next_report = self.time_parameter("report_start")
            report_step = self.time_parameter("report_step")
            time, step = ctypes.c_int(), ctypes.c_int()
            while True:
                self._call("TKrunH", ctypes.byref(time))
                t = self._last_instant = time.value
                if self._energy is not None and t >= next_report:
                    # The quality run saves a reporting period from the same record.
                    self._energy[next_report] = self._every_value(
                        "link", vocab.LINK_VALUES["energy"])
                    # Under DDA every demand is met: no deficit to ask for.
                    self._deficit[next_report] = (
                        self._every_value("node", vocab.NODE_VALUES["demand_deficit"])
                        if pressure_driven else np.zeros(self.node_count))
                    next_report += report_step
                yield t
                self._call("TKnextH", ctypes.byref(step))
                if step.value == 0:
                    break
        finally:
            if self._open:
                self._activate()
                self._lib.TKcloseH()

    def check_solution(self):
        """Judge the hydraulic instant the last step solved (inside
        hydraulic_steps), with the library's own check: a dict of accuracy,
        flow_sum and imbalance (flow units), imbalance_node (its ID, None when
        no junction was judged), flow_error (a share of flow_sum) and failed
        (the criteria failed; empty when the instant passes)."""
        check = _lib.SolutionCheck()
        self._call("QTchecksolution", ctypes.byref(check))
        node = check.imbalanceNode
        return {"accuracy": check.accuracy, "flow_sum": check.flowSum,
                "imbalance": check.imbalance,
                "imbalance_node": self._node_ids[node - 1] if node > 0 else None,
                "flow_error": check.flowError,
                "failed": [t for t in self._decode(check.failed).split(", ") if t]}

    def quality_steps(self, by="hydraulic", save=True):
        """Iterate over the quality run: yields the time in seconds at each
        hydraulic period (by="hydraulic") or after each quality step
        (by="quality", the time still to go is duration minus that; a run
        whose last instant lies past the duration steps on to that instant).
        With `save` the run writes the output file that results() reads.
        """
        if by not in ("hydraulic", "quality"):
            raise ValueError('by must be "hydraulic" or "quality"')
        self._call("TKopenQ")
        self._results_saved = False
        try:
            self._call("TKinitQ", int(bool(save)))
            time, step = ctypes.c_int(), ctypes.c_int()
            if by == "hydraulic":
                while True:
                    self._call("TKrunQ", ctypes.byref(time))
                    yield time.value
                    self._call("TKnextQ", ctypes.byref(step))
                    if step.value == 0:
                        break
            else:
                duration = self.time_parameter("duration")
                quality_step = max(self.time_parameter("quality_step"), 1)
                self._call("TKrunQ", ctypes.byref(time))
                t = time.value
                yield t
                while True:
                    self._call("TKstepQ", ctypes.byref(step))
                    if duration - step.value > t:
                        t = duration - step.value
                    elif self._last_instant is not None and self._last_instant > duration:
                        # Past the duration the time left counts to the last
                        # instant, the end of the period being replayed.
                        t = self._last_instant - step.value
                    else:
                        t += quality_step
                    yield t
                    if step.value == 0:
                        break
            self._results_saved = bool(save)
        finally:
            if self._open:
                self._activate()
                self._lib.TKcloseQ()

    def solve_hydraulics(self, progress=None):
        """A whole hydraulic run (kept for the quality run)."""
        for t in self.hydraulic_steps():
            if progress:
                progress("hydraulics", t)

    def solve_quality(self, progress=None):
        """A whole quality run, writing the output file."""
        for t in self.quality_steps():
            if progress:
                progress("quality", t)

    def run(self, progress=None):
        """Run hydraulics (unless they come from a hydraulics file) and quality and
        return the Results; link energy is NaN when the hydraulics were not run.

        `progress`, when given, is called as progress(stage, time) with stage
        "hydraulics" or "quality" at every instant.
        """
        self._solve(progress)
        return self.results()

    def _solve(self, progress=None):
        """run() without reading the results: the output file is written."""
        if not self._hydraulics_given:
            try:
                self.solve_hydraulics(progress)
            except QueltahError as error:
                if error.code != TK_ERR_HYD_FROM_FILE:  # the input file names hydraulics to use
                    raise
                self._energy = None
                self._deficit = None
        self.solve_quality(progress)

    def results(self):
        """The Results of the last complete run (read from the output file), with
        the link energy and each node's demand deficit (node table
        "demand_deficit": the demand less the demand delivered, 0 under DDA)
        gathered at each reporting time of the hydraulic run; the energy is NaN
        when the hydraulics were not run, and so is the deficit under PDA.
        Under PDA the "demand" table holds the delivered demands."""
        if not self._open:
            raise QueltahError(TK_ERR_NO_NETWORK)
        if not self._results_saved:
            raise QueltahError(TK_ERR_NO_RESULTS)
        results = read_output(self.output_path)
        times = results.times
        # The output file's own ID columns: the project's IDs.
        node_ids, link_ids = results.node["head"].columns, results.link["flow"].columns
        values = _gathered(self._energy, times, len(link_ids), results.statistic)
        results.link["energy"] = frame(values, times, link_ids, "link")
        if self._deficit is None and self.option("demand_model") == "DDA":
            deficit = np.zeros((len(times), len(node_ids)))  # every demand met
        else:
            deficit = _gathered(self._deficit, times, len(node_ids), results.statistic)
        results.node["demand_deficit"] = frame(deficit, times, node_ids, "node")
        results.units["demand_deficit"] = results.units["demand"]
        return results


def _gathered(rows, times, n, statistic):
    """The rows gathered at each reporting time of the hydraulic run, as a
    table over the reporting periods (NaN where none was gathered)."""
    if rows is None or not len(times):
        return np.full((len(times), n), np.nan)
    if statistic != "none":
        return _statistic(np.array(list(rows.values())), statistic)
    return np.array([rows.get(t, np.full(n, np.nan)) for t in times])


def _statistic(rows, statistic):
    """The time statistic of the gathered rows, as one row."""
    reduce = {"average": np.mean, "minimum": np.min, "maximum": np.max, "range": np.ptp}
    return reduce[statistic](rows, axis=0)[np.newaxis, :]
