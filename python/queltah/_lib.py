"""Finding and loading the shared library, and the prototypes of its functions.

The library is looked for, in this order, at the path named by the
environment variable QUELTAH_LIBRARY, as build/libqueltah.so of the checkout
this package sits in, beside this file (a copy installed with the package),
by the system's library search (an installed libqueltah.so), and in the lib
folder of Python's prefix and of /usr/local.
"""

import ctypes
import os
import sys
from pathlib import Path

ENV_VARIABLE = "QUELTAH_LIBRARY"
LIBRARY_NAME = "libqueltah.so"

c_int_p = ctypes.POINTER(ctypes.c_int)
c_float_p = ctypes.POINTER(ctypes.c_float)

# The host's progress callback: receives one GBK text, returns nothing.
PROGRESS_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_char_p)

# Argument types of every exported function (all return an int code).
_S, _I, _F, _IP, _FP = ctypes.c_char_p, ctypes.c_int, ctypes.c_float, c_int_p, c_float_p
PROTOTYPES = {
    "TKquelta": (_S, _S, _S, PROGRESS_CALLBACK),
    "TKopen": (_S, _S, _S),
    "TKclose": (),
    "TKsolveH": (),
    "TKsaveH": (),
    "TKopenH": (),
    "TKinitH": (_I,),
    "TKrunH": (_IP,),
    "TKnextH": (_IP,),
    "TKcloseH": (),
    "TKsavehydfile": (_S,),
    "TKusehydfile": (_S,),
    "TKsolveQ": (),
    "TKopenQ": (),
    "TKinitQ": (_I,),
    "TKrunQ": (_IP,),
    "TKnextQ": (_IP,),
    "TKstepQ": (_IP,),
    "TKcloseQ": (),
    "TKwriteline": (_S,),
    "TKreport": (),
    "TKresetreport": (),
    "TKsetreport": (_S,),
    "TKsetstatusreport": (_I,),
    "TKsaveinpfile": (_S,),
    "TKgeterror": (_I, _S, _I),
    "TKgetversion": (_IP,),
    "TKgetcount": (_I, _IP),
    "TKgetoption": (_I, _FP),
    "TKgettimeparam": (_I, _IP),
    "TKgetflowunits": (_IP,),
    "TKgetqualtype": (_IP, _IP),
    "TKgetcontrol": (_I, _IP, _IP, _FP, _IP, _FP),
    "TKgetpatternindex": (_S, _IP),
    "TKgetpatternid": (_I, _S),
    "TKgetpatternlen": (_I, _IP),
    "TKgetpatternvalue": (_I, _I, _FP),
    "TKgetnodeindex": (_S, _IP),
    "TKgetnodeid": (_I, _S),
    "TKgetnodetype": (_I, _IP),
    "TKgetnodevalue": (_I, _I, _FP),
    "TKgetlinkindex": (_S, _IP),
    "TKgetlinkid": (_I, _S),
    "TKgetlinktype": (_I, _IP),
    "TKgetlinknodes": (_I, _IP, _IP),
    "TKgetlinkvalue": (_I, _I, _FP),
    "TKsetcontrol": (_I, _I, _I, _F, _I, _F),
    "TKsetnodevalue": (_I, _I, _F),
    "TKsetlinkvalue": (_I, _I, _F),
    "TKaddpattern": (_S,),
    "TKsetpattern": (_I, _FP, _I),
    "TKsetpatternvalue": (_I, _I, _F),
    "TKsettimeparam": (_I, _I),
    "TKsetoption": (_I, _F),
    "TKsetqualtype": (_I, _S, _S, _S),
}

# Optional project-handle extension (include/queltah_projects.h): several
# projects in one process, each thread acting on its current project.
_H = ctypes.c_void_p
# Bytes of one ID's slot in QTgetnodeids and QTgetlinkids (QT_MAXIDTEXT + 1).
ID_SLOT = 47
PROJECT_PROTOTYPES = {
    "QTcreateproject": (ctypes.POINTER(_H),),
    "QTuseproject": (_H,),
    "QTdeleteproject": (_H,),
}


class SolutionCheck(ctypes.Structure):
    """QTsolutioncheck of include/queltah_projects.h."""
    _fields_ = [("accuracy", ctypes.c_double), ("flowSum", ctypes.c_double),
                ("imbalance", ctypes.c_double), ("imbalanceNode", ctypes.c_int),
                ("flowError", ctypes.c_double), ("failed", ctypes.c_char * 128)]


# Extensions of queltah_projects.h that the package uses where the library
# has them: tables of the whole network and its ID lists, map coordinates,
# editing, curves, rules as text and the text encoding.
_D, _DP = ctypes.c_double, ctypes.POINTER(ctypes.c_double)
EXTENSION_PROTOTYPES = {
    "QTchecksolution": (ctypes.POINTER(SolutionCheck),),
    "QTgetflowunitsinfo": (_I, _S, _S, _DP),
    "QTgetnodevalues": (_I, _FP),
    "QTgetlinkvalues": (_I, _FP),
    "QTgetnodeids": (_S,),
    "QTgetlinkids": (_S,),
    "QTgetcoord": (_I, _DP, _DP),
    "QTsetcoord": (_I, _D, _D),
    "QTgetvertexcount": (_I, _IP),
    "QTgetvertex": (_I, _I, _DP, _DP),
    "QTsetvertices": (_I, _DP, _DP, _I),
    "QTaddnode": (_S, _I, _IP),
    "QTaddlink": (_S, _I, _S, _S, _IP),
    "QTdeletenode": (_I, _I),
    "QTdeletelink": (_I, _I),
    "QTsetnodeid": (_I, _S),
    "QTsetlinkid": (_I, _S),
    "QTgetlinkcurve": (_I, _IP),
    "QTsetlinkcurve": (_I, _I),
    "QTsetpumppower": (_I, _F),
    "QTaddcurve": (_S,),
    "QTgetcurveindex": (_S, _IP),
    "QTgetcurveid": (_I, _S),
    "QTgetcurvelen": (_I, _IP),
    "QTgetcurve": (_I, _I, _IP, _FP, _FP),
    "QTsetcurve": (_I, _FP, _FP, _I),
    "QTgetrulecount": (_IP,),
    "QTgetrule": (_I, _S, _I, _IP),
    "QTaddrule": (_S,),
    "QTdeleterule": (_I,),
    "QTsetencoding": (_I,),
    "QTsetordering": (_I,),
    "QTsetthreads": (_I,),
    "QTgetorderingused": (_IP,),
    "QTgetinputerrorcount": (_IP,),
    "QTgetinputerror": (_I, _IP, _IP, _S, _S, _S),
    "QTcopyproject": (_H, _S, _S, ctypes.POINTER(_H)),
}

_library = None


def candidate_paths():
    """The places the library is looked for, in order (a generator: the
    system's search, which runs ldconfig, only when the places before it
    did not serve)."""
    named = os.environ.get(ENV_VARIABLE)
    if named:
        yield named
    here = Path(__file__).resolve().parent
    yield str(here.parent.parent / "build" / LIBRARY_NAME)
    yield str(here / LIBRARY_NAME)
    import ctypes.util
    found = ctypes.util.find_library("queltah")
    yield found if found else LIBRARY_NAME
    # Installed under a prefix that the loader's cache may not know yet.
    for prefix in dict.fromkeys((sys.prefix, "/usr/local")):
        yield str(Path(prefix) / "lib" / LIBRARY_NAME)


def _declare(lib, prototypes):
    for name, argtypes in prototypes.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = ctypes.c_int


def load():
    """The loaded library (loaded once per process); OSError when none is found."""
    global _library
    if _library is not None:
        return _library
    named = os.environ.get(ENV_VARIABLE)
    tried = []
    for path in candidate_paths():
        # A path that was named explicitly must load: falling back to another
        # library would hide the mistake.
        explicit = named is not None and path == named
        if os.sep in path and not os.path.exists(path) and not explicit:
            tried.append(path)
            continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as error:
            if explicit:
                raise OSError(f"{ENV_VARIABLE}={named}: cannot load the library: {error}") from None
            tried.append(path)
            continue
        _declare(lib, PROTOTYPES)
        lib.has_projects = all(hasattr(lib, name) for name in PROJECT_PROTOTYPES)
        if lib.has_projects:
            _declare(lib, PROJECT_PROTOTYPES)
        _declare(lib, {name: argtypes for name, argtypes in EXTENSION_PROTOTYPES.items()
                       if hasattr(lib, name)})
        _library = lib
        return lib
    raise OSError("cannot find the Queltah library (" + LIBRARY_NAME + "); looked at: "
                  + ", ".join(tried) + f"; set {ENV_VARIABLE} to its path")
