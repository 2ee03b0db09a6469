"""Readers for the files of evolve's runs and sweeps, into pandas DataFrames and numpy arrays.

    read_run(dir)        a run directory: stats, champions, lineage, assess files, run.toml
    read_sweep(dir)      a sweep directory: one long DataFrame with map, condition, seed, settings
    read_state(path)     a state file: generation, generator words, 100 x 1514 bits
    parent_links(df)     a lineage DataFrame as parent links
    ancestry(df, id)     an individual's ancestors back to generation 1

Every file is checked to be what the programs write; one that is not raises RunFileError naming the
file and the problem.
"""

from ._files import PartialRowWarning, RunFileError
from .lineage import ancestry, individual_id, parent_links
from .record import read_record, settings_at
from .run import Run, read_run
from .state import GENOME_BITS, POPULATION, State, genome_bits, read_state
from .sweep import SweepRun, read_sweep, sweep_runs
from .tables import read_assess, read_champions, read_lineage, read_stats

__version__ = "1.0.0"

__all__ = [
    "GENOME_BITS", "POPULATION", "PartialRowWarning", "Run", "RunFileError", "State", "SweepRun", "ancestry",
    "genome_bits", "individual_id", "parent_links", "read_assess", "read_champions", "read_lineage", "read_record",
    "read_run", "read_state", "read_stats", "read_sweep", "settings_at", "sweep_runs",
]
