"""save() and export() given a target that is no regular file: a named pipe, a device node, a
folder and a symbolic link to each are refused with FileError naming the kind, and left as they
were; through a link to a regular file, that file is written and the link stays."""
import os
import stat

import pytest

import radevad

FORMATS = ["save", "dxf", "svg", "pdf", "png", "3xqdg"]


def _write(d, how, path):
    if how == "save":
        d.save(path)
    else:
        d.export(path)


def _name(how):
    return "target." + ("3xqdg" if how == "save" else how)


def _make(kind, path):
    """Makes what kind names at path; False when it cannot be made here (a device node without
    the right to make one)."""
    if kind == "pipe":
        os.mkfifo(path)
    elif kind == "device":
        try:
            os.mknod(path, stat.S_IFCHR | 0o600, os.makedev(1, 3))  # the null device's numbers
        except PermissionError:
            return False
    elif kind == "folder":
        os.mkdir(path)
    return True


def _state(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        st = os.lstat(os.path.join(folder, name))
        link = os.readlink(os.path.join(folder, name)) if stat.S_ISLNK(st.st_mode) else None
        out[name] = (st.st_mode, st.st_ino, st.st_size, st.st_rdev, st.st_mtime_ns, link)
    return out


REASONS = {
    "pipe": "it is a pipe, not a regular file",
    "device": "it is a device, not a regular file",
    "folder": "it is a folder, not a file",
}


@pytest.mark.parametrize("how", FORMATS)
@pytest.mark.parametrize("kind", sorted(REASONS))
@pytest.mark.parametrize("through_link", [False, True])
def test_what_is_no_regular_file_is_refused_and_left_alone(d, tmp_path, how, kind, through_link):
    d.line(0, 0, 100, 50)
    d.text(0, 60, "配电箱", 5)
    target = tmp_path / _name(how)
    made = tmp_path / ("named-" + _name(how)) if through_link else target
    if not _make(kind, str(made)):
        pytest.skip("device nodes cannot be made here (not root)")
    if through_link:
        os.symlink(made.name, target)
    before = _state(tmp_path)
    with pytest.raises(radevad.FileError) as e:
        _write(d, how, target)
    reason = REASONS[kind]
    if through_link:
        reason = "it is a symbolic link to " + reason[len("it is "):]
    assert reason in str(e.value)
    assert _state(tmp_path) == before


@pytest.mark.parametrize("how", FORMATS)
def test_through_a_link_the_file_it_names_is_written(d, tmp_path, how):
    d.line(0, 0, 100, 50)
    (tmp_path / "real").mkdir()
    real = tmp_path / "real" / _name(how)
    real.write_bytes(b"old content")
    link = tmp_path / _name(how)
    os.symlink(os.path.join("real", _name(how)), link)
    _write(d, how, link)
    assert link.is_symlink()
    assert real.read_bytes() != b"old content" and real.stat().st_size > 100
    assert sorted(os.listdir(tmp_path)) == ["real", _name(how)]
    assert os.listdir(tmp_path / "real") == [_name(how)]
