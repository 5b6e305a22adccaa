"""The one set of names for properties, options, time parameters and value
words that Project, the ensembles and the command line share.

Each property has one name (`base_demand`, `initial_status`, ...), the name
of its column in Project.nodes and Project.links. The names of the library
header without their prefix (`basedemand`, `initstatus`, ...) are accepted
as aliases wherever a name is read, so that older scenario tables keep
working; names are matched without regard to case. Times are seconds or
"h:mm[:ss]" texts everywhere.
"""

import math

from ._lazy import numpy as np

NODE_VALUES = {
    "elevation": 0, "base_demand": 1, "pattern": 2, "emitter": 3, "initial_quality": 4,
    "source_quality": 5, "source_pattern": 6, "source_type": 7, "tank_level": 8, "demand": 9,
    "head": 10, "pressure": 11, "quality": 12, "source_mass": 13, "initial_volume": 14,
    "mix_model": 15, "mix_zone_volume": 16, "tank_diameter": 17, "min_volume": 18,
    "volume_curve": 19, "min_level": 20, "max_level": 21, "mix_fraction": 22, "tank_kbulk": 23,
    "demand_deficit": 24,
}
LINK_VALUES = {
    "diameter": 0, "length": 1, "roughness": 2, "minor_loss": 3, "initial_status": 4,
    "initial_setting": 5, "kbulk": 6, "kwall": 7, "flow": 8, "velocity": 9, "headloss": 10,
    "status": 11, "setting": 12, "energy": 13,
}
OPTIONS = {"trials": 0, "accuracy": 1, "tolerance": 2, "emitter_exponent": 3,
           "demand_multiplier": 4, "demand_model": 5, "minimum_pressure": 6,
           "required_pressure": 7, "pressure_exponent": 8, "head_error": 9, "flow_change": 10}
# The demand models, by the value of option demand_model.
DEMAND_MODELS = ("DDA", "PDA")
TIME_PARAMETERS = {
    "duration": 0, "hydraulic_step": 1, "quality_step": 2, "pattern_step": 3,
    "pattern_start": 4, "report_step": 5, "report_start": 6, "rule_step": 7, "statistic": 8,
    "periods": 9,
}

# Quantities of the current hydraulic and quality state, not properties of
# the network: the tables leave them out (see Results and node_values()).
NODE_RESULTS = ("demand", "head", "pressure", "quality", "source_mass", "demand_deficit")
LINK_RESULTS = ("flow", "velocity", "headloss", "status", "setting", "energy")
NODE_PROPERTIES = tuple(name for name in NODE_VALUES if name not in NODE_RESULTS)
LINK_PROPERTIES = tuple(name for name in LINK_VALUES if name not in LINK_RESULTS)

# The header's names (without prefix) for the same codes.
ALIASES = {
    "node": {"basedemand": "base_demand", "initqual": "initial_quality",
             "sourcequal": "source_quality", "sourcepat": "source_pattern",
             "sourcetype": "source_type", "tanklevel": "tank_level",
             "sourcemass": "source_mass", "initvolume": "initial_volume",
             "mixmodel": "mix_model", "mixzonevol": "mix_zone_volume",
             "tankdiam": "tank_diameter", "minvolume": "min_volume", "volcurve": "volume_curve",
             "minlevel": "min_level", "maxlevel": "max_level", "mixfraction": "mix_fraction"},
    "link": {"minorloss": "minor_loss", "initstatus": "initial_status",
             "initsetting": "initial_setting"},
    "option": {"emitexpon": "emitter_exponent", "demandmult": "demand_multiplier",
               "demandmodel": "demand_model", "minpressure": "minimum_pressure",
               "reqpressure": "required_pressure", "pressexpon": "pressure_exponent",
               "headerror": "head_error", "flowchange": "flow_change"},
    "time": {"hydstep": "hydraulic_step", "qualstep": "quality_step",
             "patternstep": "pattern_step", "patternstart": "pattern_start",
             "reportstep": "report_step", "reportstart": "report_start",
             "rulestep": "rule_step"},
}
TABLES = {"node": NODE_VALUES, "link": LINK_VALUES, "option": OPTIONS, "time": TIME_PARAMETERS}
WHAT = {"node": "node value", "link": "link value", "option": "option",
        "time": "time parameter"}

NODE_TYPES = ("junction", "reservoir", "tank")
LINK_TYPES = ("cvpipe", "pipe", "pump", "prv", "psv", "pbv", "fcv", "tcv", "gpv")
STATISTICS = ("none", "average", "minimum", "maximum", "range")
SOURCE_TYPES = ("concen", "mass", "setpoint", "flowpaced")
MIX_MODELS = ("mixed", "2comp", "fifo", "lifo")

# Words accepted in place of the number of a coded property.
VALUE_WORDS = {
    "initial_status": {"closed": 0, "open": 1},
    "status": {"closed": 0, "open": 1},
    "source_type": dict(zip(SOURCE_TYPES, range(4))),
    "mix_model": {"mix1": 0, "mixed": 0, "mix2": 1, "2comp": 1, "fifo": 2, "lifo": 3},
    "statistic": {"none": 0, "series": 0, "average": 1, "minimum": 2, "maximum": 3, "range": 4},
    "demand_model": {"dda": 0, "pda": 1},
}
# Properties whose value is a pattern or a curve: an ID is accepted for them.
PATTERN_VALUED = ("pattern", "source_pattern")
CURVE_VALUED = ("volume_curve",)


def canonical(kind, name):
    """The one name of a property, option or time parameter given by its name
    or an alias (any case); ValueError for a name that is neither."""
    table = TABLES[kind]
    key = str(name).strip().lower()
    key = ALIASES[kind].get(key, key)
    if key not in table:
        raise ValueError(f"unknown {WHAT[kind]} {name!r}; known: {', '.join(table)}")
    return key


def code(kind, name):
    """The library's code of a property, option or time parameter, given by
    name, alias or code (an int is returned as it is)."""
    if isinstance(name, (int, np.integer)):
        return int(name)
    return TABLES[kind][canonical(kind, name)]


def name_of(kind, code_or_name):
    """The one name of a code or of a name given in any accepted form."""
    if isinstance(code_or_name, (int, np.integer)):
        for name, value in TABLES[kind].items():
            if value == code_or_name:
                return name
        raise ValueError(f"unknown {WHAT[kind]} code {code_or_name}")
    return canonical(kind, code_or_name)


def number(value):
    """A finite number from a number or a numeric text; ValueError otherwise."""
    if isinstance(value, str):
        value = value.strip()
    result = float(value)
    if not math.isfinite(result):
        raise ValueError(f"{value!r} is not a finite number")
    return result


def coded_value(name, value):
    """The number of a coded property's value given as a number or a word
    ("open", "closed", "fifo", "maximum", ...)."""
    words = VALUE_WORDS.get(name)
    if words and isinstance(value, str) and value.strip().lower() in words:
        return float(words[value.strip().lower()])
    return number(value)


def seconds(value):
    """Whole seconds from a number of seconds (or its text) or an "h:mm[:ss]"
    text; ValueError for anything else. The library refuses a negative time."""
    if isinstance(value, str) and ":" in value:
        parts = value.strip().split(":")
        if len(parts) > 3 or not all(p.strip().isdigit() for p in parts):
            raise ValueError(f"{value!r} is neither seconds nor h:mm[:ss]")
        hours, minutes, secs = (int(p) for p in parts + ["0"] * (3 - len(parts)))
        return hours * 3600 + minutes * 60 + secs
    result = number(value)
    if result != int(result):
        raise ValueError(f"{value!r} is not a whole number of seconds")
    return int(result)


def clock(value):
    """A time in seconds as "h:mm" (or "h:mm:ss" when it has seconds)."""
    value = int(value)
    text = f"{value // 3600}:{value // 60 % 60:02d}"
    return text + f":{value % 60:02d}" if value % 60 else text
