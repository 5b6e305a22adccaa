"""Changes applied to an open project: property names to the library's
parameter codes, values from numbers, words and times, refusals as the
library's result codes."""

import math

from ..errors import QueltahError
from ..codes import (TK_ERR_ILLEGAL_VALUE, TK_ERR_PARAM_CODE, TK_ERR_UNDEF_LINK, TK_ERR_UNDEF_NODE,
                     TK_ERR_UNDEF_PATTERN)
from .scenarios import ELEMENTS, _text

# Parameter codes of the library header, by their lower-case names without
# the prefix. Result-only codes are kept so that the library itself refuses
# them (251), as it would for any host.
NODE_CODES = {
    "elevation": 0, "basedemand": 1, "pattern": 2, "emitter": 3, "initqual": 4,
    "sourcequal": 5, "sourcepat": 6, "sourcetype": 7, "tanklevel": 8, "demand": 9,
    "head": 10, "pressure": 11, "quality": 12, "sourcemass": 13, "initvolume": 14,
    "mixmodel": 15, "mixzonevol": 16, "tankdiam": 17, "minvolume": 18, "volcurve": 19,
    "minlevel": 20, "maxlevel": 21, "mixfraction": 22, "tank_kbulk": 23,
}
LINK_CODES = {
    "diameter": 0, "length": 1, "roughness": 2, "minorloss": 3, "initstatus": 4,
    "initsetting": 5, "kbulk": 6, "kwall": 7, "flow": 8, "velocity": 9, "headloss": 10,
    "status": 11, "setting": 12, "energy": 13,
}
OPTION_CODES = {"trials": 0, "accuracy": 1, "tolerance": 2, "emitexpon": 3, "demandmult": 4}
TIME_CODES = {
    "duration": 0, "hydstep": 1, "qualstep": 2, "patternstep": 3, "patternstart": 4,
    "reportstep": 5, "reportstart": 6, "rulestep": 7, "statistic": 8, "periods": 9,
}
QUALITY_TYPES = {"none": 0, "chem": 1, "age": 2, "trace": 3}

# Words accepted in place of the numeric value of some properties.
VALUE_WORDS = {
    "initstatus": {"closed": 0, "open": 1},
    "status": {"closed": 0, "open": 1},
    "sourcetype": {"concen": 0, "mass": 1, "setpoint": 2, "flowpaced": 3},
    "mixmodel": {"mix1": 0, "mixed": 0, "mix2": 1, "2comp": 1, "fifo": 2, "lifo": 3},
    "statistic": {"none": 0, "series": 0, "average": 1, "minimum": 2, "maximum": 3,
                  "range": 4},
}
PATTERN_VALUED = ("pattern", "sourcepat")

ILLEGAL_VALUE = TK_ERR_ILLEGAL_VALUE
UNDEFINED = {"node": TK_ERR_UNDEF_NODE, "link": TK_ERR_UNDEF_LINK, "pattern": TK_ERR_UNDEF_PATTERN}
ILLEGAL_CODE = TK_ERR_PARAM_CODE


def _number(value):
    if isinstance(value, str):
        value = value.strip()
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(value)
    return number


def _seconds(value):
    """Seconds from a number of seconds or an h:mm[:ss] text."""
    if isinstance(value, str) and ":" in value:
        parts = [int(p) for p in value.strip().split(":")]
        if len(parts) > 3 or any(p < 0 for p in parts):
            raise ValueError(value)
        parts += [0] * (3 - len(parts))
        return parts[0] * 3600 + parts[1] * 60 + parts[2]
    number = _number(value)
    if number != int(number):
        raise ValueError(value)
    return int(number)


def _coded(prop, value):
    words = VALUE_WORDS.get(prop)
    if words and isinstance(value, str) and value.strip().lower() in words:
        return float(words[value.strip().lower()])
    return _number(value)


class _ChangeError(Exception):
    def __init__(self, code, change):
        self.code = code
        self.change = change


def _find_pattern(project, pattern_id):
    """Index of a pattern ID, 0 when there is none."""
    try:
        return project.pattern_index(pattern_id) if pattern_id else 0
    except QueltahError:
        return 0


def _pattern_index(project, value, change):
    """Pattern index of a pattern ID, or a number that is no ID (0: none)."""
    index = _find_pattern(project, _text(value))
    if index:
        return float(index)
    try:
        return _number(value)
    except ValueError:
        raise _ChangeError(UNDEFINED["pattern"], change) from None


def apply_change(project, change):
    """Apply one change to an open project; QueltahError on a refusal."""
    try:
        _apply(project, change)
    except _ChangeError as refused:
        raise QueltahError(refused.code, _change_text(refused.code, change)) from None
    except QueltahError as error:
        raise QueltahError(error.code, _change_text(error.code, change)) from None
    except (ValueError, TypeError):
        raise QueltahError(ILLEGAL_VALUE, _change_text(ILLEGAL_VALUE, change)) from None


def _change_text(code, change):
    return f"{QueltahError(code).text} ({change})"


def _apply(project, change):
    element, prop, value = change.element, change.property, change.value
    if element not in ELEMENTS:
        raise _ChangeError(ILLEGAL_CODE, change)
    if element == "option":
        if prop == "qualtype":
            words = str(value).split()
            kind = QUALITY_TYPES.get(words[0].lower()) if words else None
            if kind is None:
                raise _ChangeError(ILLEGAL_VALUE, change)
            rest = words[1:] + ["", ""]
            if kind == QUALITY_TYPES["trace"]:
                project.set_quality_type(kind, "", "", rest[0])
            else:
                project.set_quality_type(kind, rest[0], rest[1], "")
            return
        if prop not in OPTION_CODES:
            raise _ChangeError(ILLEGAL_CODE, change)
        project.set_option(OPTION_CODES[prop], _number(value))
        return
    if element == "time":
        if prop not in TIME_CODES:
            raise _ChangeError(ILLEGAL_CODE, change)
        code = TIME_CODES[prop]
        project.set_time_parameter(code, int(_coded(prop, value)) if prop == "statistic"
                                   else _seconds(value))
        return
    if element == "pattern":
        _apply_pattern(project, change)
        return
    index = (project.node_index if element == "node" else project.link_index)(change.id)
    codes = NODE_CODES if element == "node" else LINK_CODES
    if prop not in codes:
        raise _ChangeError(ILLEGAL_CODE, change)
    number = (_pattern_index(project, value, change) if element == "node" and prop in PATTERN_VALUED
              else _coded(prop, value))
    setter = project.set_node_value if element == "node" else project.set_link_value
    setter(index, codes[prop], number)


def _apply_pattern(project, change):
    prop = change.property
    index = _find_pattern(project, change.id)
    if prop == "factors":
        text = str(change.value).replace(",", " ").replace(";", " ")
        factors = [_number(v) for v in text.split()]
        if not factors:
            raise _ChangeError(ILLEGAL_VALUE, change)
        if not index:
            index = project.add_pattern(change.id)
        project.set_pattern(index, factors)
        return
    if not prop.isdigit():
        raise _ChangeError(ILLEGAL_CODE, change)
    if not index:
        raise _ChangeError(UNDEFINED["pattern"], change)
    project.set_pattern_value(index, int(prop), _number(change.value))
