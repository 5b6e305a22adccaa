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


def error_text(code):
    """The library's text for a code (empty for an unknown code)."""
    if code in HANDLE_TEXTS:
        return HANDLE_TEXTS[code]
    buffer = ctypes.create_string_buffer(96)
    _lib.load().TKgeterror(int(code), buffer, len(buffer))
    return decode(buffer.value)


class QueltahError(Exception):
    """An error code (above 100) returned by the library, with its text."""

    def __init__(self, code, text=None):
        self.code = int(code)
        self.text = error_text(code) if text is None else text
        super().__init__(self.text or f"error {self.code}")


class QueltahWarning(UserWarning):
    """A warning code (1-6) of the hydraulic solution: the call succeeded."""

    def __init__(self, code, text=None):
        self.code = int(code)
        self.text = error_text(code) if text is None else text
        super().__init__(self.text or f"warning {self.code}")


class OutputFileError(ValueError):
    """A binary output file that is damaged, cut short or not an output file."""


def check(code, stacklevel=3):
    """Raise QueltahError for a code above 100, warn for codes 1-6; return the code."""
    if code > 100:
        raise QueltahError(code)
    if code > 0:
        warnings.warn(QueltahWarning(code), stacklevel=stacklevel)
    return code
