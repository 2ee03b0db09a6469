"""Reading the files of a run: each one a regular file, every problem named with its path."""

import os
import stat


class RunFileError(ValueError):
    """A file of a run that cannot be read as what it should be; the message names the file and
    the problem."""


class PartialRowWarning(UserWarning):
    """A CSV file whose last line has no line feed yet (a row being written, or one cut off): the
    line is left out."""


def read_bytes(path, missing_ok=False):
    """The bytes of the regular file at `path`. None when there is no such file and `missing_ok`;
    otherwise RunFileError for a missing file, one that cannot be read or one that is no regular
    file (a FIFO or a device is refused, never waited on)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        if missing_ok:
            return None
        raise RunFileError(f"{path}: no such file") from None
    except OSError as e:
        raise RunFileError(f"{path}: cannot be opened: {e.strerror}") from None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise RunFileError(f"{path}: not a regular file")
        with os.fdopen(fd, "rb", closefd=False) as f:
            return f.read()
    except OSError as e:
        raise RunFileError(f"{path}: cannot be read: {e.strerror}") from None
    finally:
        os.close(fd)


def read_text(path, missing_ok=False, encoding="ascii"):
    """The text of the regular file at `path` (see read_bytes), in `encoding`: ASCII, as the
    programs write their files, unless said otherwise."""
    data = read_bytes(path, missing_ok)
    if data is None:
        return None
    try:
        return data.decode(encoding)
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        raise RunFileError(f"{path}: line {line}: byte 0x{data[e.start]:02x}, not {encoding.upper()} text") from None
