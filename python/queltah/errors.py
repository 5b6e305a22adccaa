"""The exception for error codes and the warning for warning codes of the library."""

import ctypes
import warnings

from . import _lib

ENCODING = "gbk"


def decode(raw):
    """Text of the library (GBK bytes) as str; undecodable bytes are replaced."""
    return raw.decode(ENCODING, errors="replace")


# Codes of the project-handle functions, which have no text in the library.
HANDLE_TEXTS = {
    401: "project handle error 401: the handle names no live project",
    402: "project handle error 402: the project is another thread's current project",
    403: "project handle error 403: a required argument is null",
}


# Codes that only the input reader writes, with its formats: the library's
# TKgeterror has no text for them. {0} is the item (an ID, a section name).
READER_FORMATS = {
    201: "输入错误 201: 在[{0}]节的以下输入行中存在语法错误:",
    213: "输入错误 213: 非法选项数值存在于 [{0}] 节中:",
    215: "输入错误 215: function call {0} 是一个重复的ID。",
    233: "输入错误 233: 节点 {0} 没有被连接。",
}
# TKgeterror fills the formats of these codes with "function call" and
# nothing where the item goes.
ITEM_SLOT = "function call  "
ITEM_CODES = (202, 203, 204, 205, 206, 207, 240, 241)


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
