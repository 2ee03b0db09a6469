"""The run record run.toml: the settings in force, how the run began (version, seed, start date,
the map's hash) and every change of a setting made on a resume, each holding from its generation
on."""

import tomllib

from ._files import RunFileError, read_text

# The history's name for a change of the map: no setting, the two values are the maps' hashes.
_MAP_CHANGE = "field.map"


def read_record(path, missing_ok=False):
    """The record at `path` as a dict of its TOML (None for a missing file when `missing_ok`),
    checked to have the form evolve writes: `settings` a table, `history` a list of tables each
    with `generation`, `setting`, `old` and `new`."""
    text = read_text(path, missing_ok, encoding="utf-8")  # TOML's
    if text is None:
        return None
    try:
        record = tomllib.loads(text)
    except tomllib.TOMLDecodeError as e:
        raise RunFileError(f"{path}: {e}") from None
    _check(path, record)
    return record


def settings_at(record, generation):
    """The settings that generation `generation` ran with: the record's, with the changes that hold
    only from a later generation taken back."""
    settings = dict(record.get("settings", {}))
    for change in reversed(record.get("history", [])):
        if change["generation"] > generation and change["setting"] != _MAP_CHANGE:
            settings[change["setting"]] = change["old"]
    return settings


def _check(path, record):
    if not isinstance(record.get("settings", {}), dict):
        raise RunFileError(f"{path}: 'settings' is not a table")
    if not isinstance(record.get("version", ""), str):
        raise RunFileError(f"{path}: 'version' is not a string")
    history = record.get("history", [])
    if not isinstance(history, list):
        raise RunFileError(f"{path}: 'history' is not an array of tables")
    for k, change in enumerate(history, start=1):
        if not isinstance(change, dict):
            raise RunFileError(f"{path}: history entry {k} is not a table")
        for key in ("generation", "setting", "old", "new"):
            if key not in change:
                raise RunFileError(f"{path}: history entry {k} has no '{key}'")
        if type(change["generation"]) is not int or change["generation"] < 0:
            raise RunFileError(f"{path}: history entry {k}: 'generation' is not a whole number from 0")
        if not isinstance(change["setting"], str):
            raise RunFileError(f"{path}: history entry {k}: 'setting' is not a string")
