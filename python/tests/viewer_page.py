"""Reads a viewer page back: its description and its base64 arrays, parsed
from the HTML as a browser would find them (shared by the viewer's tests)."""

import base64
import json
import re

import numpy as np

SCRIPT = re.compile(r'<script type="application/(json|octet-stream)" id="([^"]+)">(.*?)</script>',
                    re.S)


def read_page(path):
    """(description, {blob name: bytes}) of a page."""
    meta, blobs = None, {}
    for kind, ident, text in SCRIPT.findall(path.read_text(encoding="utf-8")):
        if kind == "json":
            assert ident == "queltah-page"
            meta = json.loads(text)
        else:
            assert ident.startswith("blob-")
            blobs[ident[5:]] = base64.b64decode(text)
    assert meta is not None, "the page has no description"
    return meta, blobs


def array(blobs, name, dtype, columns=None):
    values = np.frombuffer(blobs[name], dtype=dtype)
    return values if columns is None else values.reshape(-1, columns)
