"""Changes applied to an open project: property names to the library's
parameter codes, values from numbers, words and times, refusals as the
library's result codes."""

from .. import vocabulary as vocab
from ..errors import QueltahError
from ..codes import (TK_ERR_ILLEGAL_VALUE, TK_ERR_PARAM_CODE, TK_ERR_UNDEF_LINK, TK_ERR_UNDEF_NODE,
                     TK_ERR_UNDEF_PATTERN)
from .scenarios import ELEMENTS, _text

# Parameter codes by the one vocabulary's names (vocabulary.ALIASES gives the
# header's names for them). Result-only codes are kept so that the library
# itself refuses them (251), as it would for any host.
NODE_CODES = vocab.NODE_VALUES
LINK_CODES = vocab.LINK_VALUES
OPTION_CODES = vocab.OPTIONS
TIME_CODES = vocab.TIME_PARAMETERS
QUALITY_TYPES = {"none": 0, "chem": 1, "age": 2, "trace": 3}
VALUE_WORDS = vocab.VALUE_WORDS
PATTERN_VALUED = vocab.PATTERN_VALUED

ILLEGAL_VALUE = TK_ERR_ILLEGAL_VALUE
UNDEFINED = {"node": TK_ERR_UNDEF_NODE, "link": TK_ERR_UNDEF_LINK, "pattern": TK_ERR_UNDEF_PATTERN}
ILLEGAL_CODE = TK_ERR_PARAM_CODE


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
        return vocab.number(value)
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
        # Project.set_option reads the value words (the demand model's DDA, PDA).
        project.set_option(_named(element, prop, change), value)
        return
    if element == "time":
        name = _named(element, prop, change)
        project.set_time_parameter(name, int(vocab.coded_value(name, value))
                                   if name == "statistic" else vocab.seconds(value))
        return
    if element == "pattern":
        _apply_pattern(project, change)
        return
    index = (project.node_index if element == "node" else project.link_index)(change.id)
    name = _named(element, prop, change)
    number = (_pattern_index(project, value, change) if element == "node" and name in PATTERN_VALUED
              else vocab.coded_value(name, value))
    setter = project.set_node_value if element == "node" else project.set_link_value
    setter(index, vocab.code(element, name), number)


def _named(element, prop, change):
    """The one name of a change's property (refused with 251 when unknown)."""
    try:
        return vocab.canonical(element, prop)
    except ValueError:
        raise _ChangeError(ILLEGAL_CODE, change) from None


def _apply_pattern(project, change):
    prop = change.property
    index = _find_pattern(project, change.id)
    if prop == "factors":
        text = str(change.value).replace(",", " ").replace(";", " ")
        factors = [vocab.number(v) for v in text.split()]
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
    project.set_pattern_value(index, int(prop), vocab.number(change.value))
