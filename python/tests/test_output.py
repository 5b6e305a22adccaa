"""The output-file reader: works without the library, refuses damaged files."""

import os
import random
import re
import struct
import subprocess
import sys

import pytest

import queltah
from conftest import HERE, NET1
from queltah.output import decode_cells


@pytest.fixture(scope="module")
def good_output(tmp_path_factory):
    path = tmp_path_factory.mktemp("out") / "net1.out"
    with queltah.Project(NET1, output=path) as project:
        project.run()
    return path


def test_reader_needs_no_library(good_output):
    script = ("import queltah, queltah._lib as lib\n"
              f"r = queltah.read_output({str(good_output)!r})\n"
              "assert lib._library is None\n"
              "print(len(r.times), r.node['head'].shape, r.link['flow'].iloc[-1, 0])\n")
    env = dict(os.environ, QUELTAH_LIBRARY="/nonexistent/libqueltah.so",
               PYTHONPATH=str(HERE.parent))
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True, check=True)
    expected = queltah.read_output(good_output)
    assert done.stdout.split()[:3] == ["25", "(25,", "9)"]
    assert float(done.stdout.split()[3]) == expected.link["flow"].iloc[-1, 0]


def put_int(data, offset, value):
    data[offset:offset + 4] = struct.pack("<i", value)


N, L = 9, 9  # net1
PROLOG = 884 + 36 * N + 52 * L + 8 * 2


DAMAGE = [
    # (name, how the bytes are damaged, what the error says)
    ("empty", lambda d: d[:0], "cut short in the prolog"),
    ("cut in the prolog", lambda d: d[:700], "cut short"),
    ("cut in a period", lambda d: d[:len(d) - 28 - 100], "no closing signature"),
    ("cut in the epilog", lambda d: d[:-4], "no closing signature"),
    ("bytes appended", lambda d: d + b"\0" * 8, "no closing signature"),
    ("wrong signature", lambda d: (put_int(d, 0, 12345), d)[1], "not an output file"),
    ("other version", lambda d: (put_int(d, 4, 20011), d)[1], "version 20011"),
    ("huge node count", lambda d: (put_int(d, 8, 10 ** 8), d)[1], "cut short"),
    ("negative link count", lambda d: (put_int(d, 16, -1), d)[1], "damaged prolog"),
    ("bad flow units", lambda d: (put_int(d, 36, 17), d)[1], "damaged prolog"),
    ("period count off", lambda d: (put_int(d, len(d) - 12, 26), d)[1],
     "26 reporting periods need"),
    ("link to no node", lambda d: (put_int(d, 884 + 32 * (N + L), 0), d)[1],
     "refers to no node"),
    ("unknown link type", lambda d: (put_int(d, 884 + 32 * (N + L) + 8 * L, 9), d)[1],
     "unknown link type"),
]


@pytest.mark.parametrize("name,damage,message", DAMAGE, ids=[d[0] for d in DAMAGE])
def test_damaged_file_gives_a_clear_error(name, damage, message, good_output, tmp_path):
    path = tmp_path / "damaged.out"
    path.write_bytes(bytes(damage(bytearray(good_output.read_bytes()))))
    with pytest.raises(queltah.OutputFileError, match=message) as raised:
        queltah.read_output(path)
    assert str(path) in str(raised.value)


def test_offsets_of_the_layout(good_output):
    data = good_output.read_bytes()
    results = queltah.read_output(good_output)
    # The first period's first node demand sits right after the energy section.
    first = PROLOG + 28 * 1 + 4
    assert struct.unpack_from("<f", data, first)[0] == results.node["demand"].iloc[0, 0]
    last_friction = len(data) - 28 - 4
    assert struct.unpack_from("<f", data, last_friction)[0] == results.link["friction"].iloc[-1, -1]
    assert len(data) == first + 25 * (16 * N + 32 * L) + 28


def test_negative_report_start_is_read_as_the_report_labels_it(tmp_path):
    """A negative REPORT START, kept as read, labels the periods from it on,
    as the report's tables do."""
    text = NET1.read_text().replace("REPORT TIMESTEP", "REPORT START -2\nREPORT TIMESTEP")
    (tmp_path / "early.inp").write_text(text)
    with queltah.Project(tmp_path / "early.inp", output=tmp_path / "early.out") as project:
        project.run()
        project.report()
        report = project.report_text()
    early = queltah.read_output(tmp_path / "early.out")
    labels = re.findall(r"节点结果在时刻 (-?\d+):00:00", report)
    assert early.report_start == -7200 and list(early.times[:3]) == [-7200, -3600, 0]
    assert list(early.times) == [3600 * int(h) for h in labels]


def test_ids_decoded_in_one_call_are_those_decoded_one_by_one():
    size = 8
    cells = [
        b"J1", b"ABCDEFGH",                       # short; a full cell, no zero
        b"P1\0junk", b"\0J2",                     # bytes after the first zero are not the ID
        "泵站一".encode("gbk"), b"ABCDEFG\x81",    # GBK; a full cell ending in a lead byte
        b"A\x81", b"\x81\0\xa1\xa1",              # a lead byte before the zero
        b"", b"\x80\xff\xfe", b"\xa1" * size,     # empty; invalid bytes; double bytes only
    ]
    rng = random.Random(26)
    cells += [bytes(rng.choice(b"\0\x41\x7f\x80\x81\xa1\xfe\xff") for _ in range(size))
              for _ in range(500)]
    raw = b"".join(cell.ljust(size, b"\0") for cell in cells)
    one_by_one = [cell.partition(b"\0")[0].decode("gbk", errors="replace") for cell in cells]
    assert decode_cells(raw, len(cells), size) == one_by_one
    assert decode_cells(b"", 0, size) == []
