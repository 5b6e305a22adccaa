"""The exception for error codes and the warning for warning codes of the library."""

import ctypes
import warnings

from . import _lib
from .codes import (TK_ERR_CONTROL_CV, TK_ERR_DUPLICATE_ID, TK_ERR_ILLEGAL_VALUE,
                    TK_ERR_OPTION_VALUE, TK_ERR_SAME_END_NODES, TK_ERR_SYNTAX, TK_ERR_TANK_LINK,
                    TK_ERR_UNCONNECTED_NODE, TK_ERR_UNDEF_CONTROL, TK_ERR_UNDEF_CURVE,
                    TK_ERR_UNDEF_LINK, TK_ERR_UNDEF_NODE, TK_ERR_UNDEF_PATTERN,
                    TK_ERR_UNDEF_SOURCE, TK_ERR_VALVE_LINK)

ENCODING = "gbk"


def decode(raw):
    """Text of the library (GBK bytes) as str; undecodable bytes are replaced."""
    return raw.decode(ENCODING, errors="replace")


# Codes of the project-handle and editing functions, which have no text in
# the library.
HANDLE_TEXTS = {
    401: "project handle error 401: the handle names no live project",
    402: "project handle error 402: the project is another thread's current project",
    403: "project handle error 403: a required argument is null",
    404: "editing error 404: a simple control names the element "
         "(cascade=True deletes the control with it)",
    405: "editing error 405: a rule names the element "
         "(cascade=True deletes the rule with it)",
    406: "editing error 406: the node is the trace node of the quality analysis",
    407: "editing error 407: no rule has that index",
}


# Codes that only the input reader writes, with its formats: the library's
# TKgeterror has no text for them. {0} is the item (an ID, a section name).
READER_FORMATS = {
    TK_ERR_SYNTAX: "输入错误 201: 在[{0}]节的以下输入行中存在语法错误:",
    TK_ERR_OPTION_VALUE: "输入错误 213: 非法选项数值存在于 [{0}] 节中:",
    TK_ERR_DUPLICATE_ID: "输入错误 215: function call {0} 是一个重复的ID。",
    TK_ERR_UNDEF_CURVE: "输入错误 206: function call {0} 指向未定义曲线。",
    TK_ERR_TANK_LINK: "输入错误 219: function call {0} 非法连接到水池。",
    TK_ERR_VALVE_LINK: "输入错误 220: function call {0} 非法连接到另一个阀门。",
    TK_ERR_SAME_END_NODES: "输入错误 222: function call {0} 具有相同的起始和结束节点。",
    TK_ERR_UNCONNECTED_NODE: "输入错误 233: 节点 {0} 没有被连接。",
}
# TKgeterror fills the formats of these codes with "function call" and
# nothing where the item goes.
ITEM_SLOT = "function call  "
ITEM_CODES = (TK_ERR_ILLEGAL_VALUE, TK_ERR_UNDEF_NODE, TK_ERR_UNDEF_LINK, TK_ERR_UNDEF_PATTERN,
              TK_ERR_CONTROL_CV, TK_ERR_UNDEF_SOURCE, TK_ERR_UNDEF_CONTROL)


def error_text(code, item=None):
    """The library's text for a code (empty for an unknown code), naming
    `item` where its format has a place for one."""
    if code in HANDLE_TEXTS:
        return HANDLE_TEXTS[code]
    if code in READER_FORMATS:
        return READER_FORMATS[code].format("" if item is None else item)
    buffer = ctypes.create_string_buffer(96)
    _lib.load().TKgeterror(int(code), buffer, len(buffer))
    text = decode(buffer.value)
    if item is not None and code in ITEM_CODES and ITEM_SLOT in text:
        text = text.replace(ITEM_SLOT, f"function call {item} ", 1)
    return text


class QueltahError(Exception):
    """An error code (above 100) returned by the library, with its text; `item`
    is the ID (or other item) the error is about, when known."""

    def __init__(self, code, text=None, item=None):
        self.code = int(code)
        self.item = item
        self.text = error_text(code, item) if text is None else text
        super().__init__(self.text or f"error {self.code}")


class InputError:
    """One error of an input file: its code, the 1-based number of the line
    it concerns (0 when it concerns no one line, as the checks after reading,
    whose message names the item), the section's header word ("JUNCTIONS",
    "" when none), that line's text and the message of the report."""

    __slots__ = ("code", "line", "section", "text", "message")

    def __init__(self, code, line, section, text, message):
        self.code, self.line, self.section, self.text, self.message = (
            int(code), int(line), section, text, message)

    def __repr__(self):
        return f"<InputError {self.code} at line {self.line}: {self.message}>"


class QueltahInputError(QueltahError):
    """The input file has errors (code 200): `errors` lists each InputError."""

    def __init__(self, code, errors, path=None):
        self.errors = list(errors)
        self.path = path
        super().__init__(code)
        lines = [self.text] + [f"{path}:{e.line}: {e.message}" if e.line else f"{path}: {e.message}"
                               for e in self.errors]
        self.args = ("\n".join(lines),)


def input_errors(lib, decode_text=decode):
    """The input errors of the current project's last TKopen (none without the
    extension)."""
    if not hasattr(lib, "QTgetinputerrorcount"):
        return []
    count = ctypes.c_int()
    if lib.QTgetinputerrorcount(ctypes.byref(count)):
        return []
    errors = []
    code, line = ctypes.c_int(), ctypes.c_int()
    section, text, message = (ctypes.create_string_buffer(256) for _ in range(3))
    for i in range(1, count.value + 1):
        if lib.QTgetinputerror(i, ctypes.byref(code), ctypes.byref(line), section, text,
                               message) == 0:
            errors.append(InputError(code.value, line.value, decode(section.value),
                                     decode_text(text.value), decode_text(message.value)))
    return errors


class QueltahWarning(UserWarning):
    """A warning code (1-6) of the hydraulic solution: the call succeeded."""

    def __init__(self, code, text=None):
        self.code = int(code)
        self.text = error_text(code) if text is None else text
        super().__init__(self.text or f"warning {self.code}")


class OutputFileError(ValueError):
    """A binary output file that is damaged, cut short or not an output file."""


def check(code, stacklevel=3, item=None):
    """Raise QueltahError (about `item`) for a code above 100, warn for codes
    1-6; return the code."""
    if code > 100:
        raise QueltahError(code, item=item)
    if code > 0:
        warnings.warn(QueltahWarning(code), stacklevel=stacklevel)
    return code
