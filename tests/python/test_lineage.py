"""parent_links and ancestry, on the run's lineage checked against the genomes of its kept states,
and on small hand-made lineages."""

import io

import numpy as np
import pandas as pd
import pytest
from conftest import GENERATIONS

from evolve_runs import ancestry, individual_id, parent_links, read_lineage, read_state


def test_each_child_is_made_of_its_parents_as_the_links_say(run_dir):
    """With the genomes of every generation kept: a child is its first parent with the first
    `crossover` bits of its second, and `mutations` bits inverted."""
    lineage = read_lineage(run_dir / "lineage.csv").set_index("id")
    links = parent_links(lineage.reset_index()).pivot(index="id", columns="order", values="parent")
    state = {g: read_state(run_dir / "checkpoints" / f"log.{g}").genomes for g in range(1, GENERATIONS + 1)}
    # The individuals evaluated in generation g are in the state of g - 1, their parents in that of g - 2.
    for g in range(3, GENERATIONS + 2):
        for i in range(100):
            child = individual_id(g, i)
            first, second = (state[g - 2][links.loc[child, k] - individual_id(g - 1, 0)] for k in (0, 1))
            length = lineage.loc[child, "crossover"]
            crossed = np.concatenate([second[:length], first[length:]])
            assert (crossed != state[g - 1][i]).sum() == lineage.loc[child, "mutations"], f"individual {child}"


def test_the_ancestry_of_the_run_reaches_generation_1(run_dir):
    lineage = read_lineage(run_dir / "lineage.csv")
    last = individual_id(GENERATIONS + 1, 99)
    found = ancestry(lineage, last)
    assert (found["origin_time"] + found["generations_back"] == GENERATIONS + 1).all()
    assert found["generations_back"].is_monotonic_increasing and found["id"].is_unique
    assert (found[found["origin_time"] == 1]["ancestor_list"] == "[NONE]").all()
    # Every ancestor is a parent of someone a generation later in the ancestry, and every parent
    # of a member is in it.
    links = parent_links(lineage)
    for back, members in found.groupby("generations_back"):
        parents = set(links[links["id"].isin(members["id"])]["parent"])
        assert parents == set(found[found["generations_back"] == back + 1]["id"])


def _lineage(rows):
    """A lineage DataFrame of the given rows, as pandas reads a lineage file."""
    return pd.read_csv(io.StringIO("id,ancestor_list,origin_time,crossover,mutations\n" + rows))


FAMILY = """100,"[NONE]",1,0,0
101,"[NONE]",1,0,0
102,"[NONE]",1,0,0
103,"[NONE]",1,0,0
200,"[101, 100]",2,0,0
201,"[100, 101]",2,0,0
202,"[102, 102]",2,0,0
203,"[102, 102]",2,0,0
300,"[202, 200]",3,700,0
301,"[200, 202]",3,700,0
"""


@pytest.mark.parametrize("individual, expected", [
    (300, {0: [300], 1: [200, 202], 2: [100, 101, 102]}),
    (203, {0: [203], 1: [102]}),          # a parent chosen twice
    (103, {0: [103]}),                    # the fresh population has none
])
def test_ancestry_by_generation(individual, expected):
    found = ancestry(_lineage(FAMILY), individual)
    assert {back: members["id"].tolist() for back, members in found.groupby("generations_back")} == expected
    assert found.columns.tolist() == ["id", "ancestor_list", "origin_time", "crossover", "mutations",
                                      "generations_back"]


def test_the_ancestry_of_a_file_begun_on_a_resumed_run_ends_at_its_first_rows():
    found = ancestry(_lineage('500,"[417, 433]",5,0,0\n600,"[500, 500]",6,0,0\n'), 600)
    assert found["id"].tolist() == [600, 500] and found["ancestor_list"].tolist()[-1] == "[417, 433]"


def test_an_individual_without_a_row_has_no_ancestry():
    with pytest.raises(ValueError, match="individual 999 has no row"):
        ancestry(_lineage(FAMILY), 999)


def test_parent_links_in_the_order_listed():
    links = parent_links(_lineage(FAMILY))
    assert links[links["id"] == 200].values.tolist() == [[200, 101, 0], [200, 100, 1]]
    assert links[links["id"] == 202].values.tolist() == [[202, 102, 0], [202, 102, 1]]
    assert not links["id"].isin(range(100, 104)).any()
    assert len(links) == 2 * 6
