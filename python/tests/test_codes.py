"""The Python names of the result codes are the C header's."""

import re

from conftest import ROOT

from queltah import codes


def test_every_named_code_of_the_header_has_its_python_name():
    header = (ROOT / "include" / "queltah.h").read_text()
    in_c = dict(re.findall(r"#define (TK_(?:ERR|WARN)_\w+) (\d+)", header))
    in_python = {n: str(v) for n, v in vars(codes).items() if n.startswith("TK_")}
    assert in_c and in_python == in_c
