"""Project(path, encoding=...): IDs and titles of a UTF-8 or GBK input come
back as str, the report is written in that encoding, a save keeps it."""

import pytest

import queltah

NETWORK = """[TITLE]
水厂 Réseau
[JUNCTIONS]
节点1 100 10
节点二号 95 5
[RESERVOIRS]
水库 200
[PIPES]
管道1 水库 节点1 1000 12 100
管道2 节点1 节点二号 500 10 110
[COORDINATES]
节点1 1 2
节点二号 3 4
水库 0 0
[REPORT]
NODES ALL
[END]
"""
IDS = ["节点1", "节点二号", "水库"]


@pytest.mark.parametrize("encoding", ["utf-8", "gbk", "cp936"])
def test_ids_report_and_save_in_the_encoding(encoding, tmp_path):
    path = tmp_path / "net.inp"
    path.write_bytes(NETWORK.encode(encoding))
    with queltah.Project(path, report=tmp_path / "net.rpt", encoding=encoding) as project:
        assert project.node_ids == IDS and project.link_ids == ["管道1", "管道2"]
        assert list(project.nodes.index) == IDS
        assert project.nodes.loc["节点1", "x"] == 1
        assert project.node_value("节点二号", "elevation") == 95
        results = project.run()
        project.report()
        assert list(results.node["pressure"].columns) == IDS  # the output file holds GBK
        project.save(tmp_path / "saved.inp")
    report = (tmp_path / "net.rpt").read_bytes().decode(encoding)
    assert "水厂 Réseau" in report and "节点二号" in report and "节点结果" in report
    saved = (tmp_path / "saved.inp").read_bytes().decode(encoding)
    assert "节点二号" in saved and "水厂 Réseau" in saved
    with queltah.Project(tmp_path / "saved.inp", encoding=encoding) as again:
        assert again.node_ids == IDS


def test_a_utf8_input_read_as_gbk_gives_other_ids(tmp_path):
    path = tmp_path / "net.inp"
    path.write_text(NETWORK, encoding="utf-8")
    with queltah.Project(path) as project:
        assert project.node_ids != IDS and len(project.node_ids) == 3


def test_an_unknown_encoding_is_refused(tmp_path):
    path = tmp_path / "net.inp"
    path.write_text(NETWORK, encoding="utf-8")
    with pytest.raises(ValueError, match="GBK or UTF-8"):
        queltah.Project(path, encoding="latin-1")


@pytest.mark.parametrize("encoding", ["utf-8", "gbk"])
def test_input_errors_come_back_as_str_in_either_encoding(encoding, tmp_path):
    path = tmp_path / "net.inp"
    path.write_bytes(NETWORK.replace("节点1 节点二号", "节点1 无处").encode(encoding))
    with pytest.raises(queltah.QueltahInputError) as raised:
        queltah.Project(path, report=tmp_path / "net.rpt", encoding=encoding)
    [error] = raised.value.errors
    assert (error.code, error.line, error.section) == (203, 10, "PIPES")
    assert error.text == "管道2 节点1 无处 500 10 110"
    assert error.message == "输入错误 203: Pipe 管道2 指向未定义节点。"
