"""Who came from whom, from a lineage file (evolve --lineage; see docs/lineage.md).

An individual's id is g * 100 + i: g the generation that evaluates it (its `origin_time`), i its
line among the 100 genomes of the state file that generation starts from. Each child has two
parents in generation g - 1, listed first and second in `ancestor_list`: with a crossover of L its
first L bits are the second parent's and the rest the first's (before mutation); a child without
crossover is its first parent's copy. The fresh population of generation 1 has none."""

import pandas as pd

from .state import POPULATION
from .tables import ancestor_ids


def individual_id(generation, index):
    """The id of the individual on line `index` of the state file that generation `generation`
    evaluates (the state file whose first line says generation - 1)."""
    return generation * POPULATION + index


def last_saved_id(generation):
    """The largest id whose row may stand in the lineage file while the run's state file holds
    generation `generation`: the children saved in it, and the fresh population's once a
    generation has been saved."""
    return POPULATION - 1 if generation == 0 else individual_id(generation + 1, POPULATION - 1)


def parent_links(lineage):
    """The parent links of a lineage DataFrame (read_lineage), one row per link: `id` (the child),
    `parent` and `order` (0 for the first parent listed, 1 for the second; a parent chosen twice
    has two rows). Individuals without parents have none. For networkx:
    nx.from_pandas_edgelist(links, "parent", "id", create_using=nx.MultiDiGraph)."""
    ids, parents, orders = [], [], []
    for child, text in zip(lineage["id"].tolist(), lineage["ancestor_list"].tolist()):
        for order, parent in enumerate(ancestor_ids(text)):
            ids.append(child)
            parents.append(parent)
            orders.append(order)
    return pd.DataFrame({"id": pd.Series(ids, dtype="int64"), "parent": pd.Series(parents, dtype="int64"),
                         "order": pd.Series(orders, dtype="int64")})


def ancestry(lineage, individual):
    """The lineage rows of individual `individual` (an id) and of all its ancestors, with a column
    `generations_back` (0 for the individual itself, 1 for its parents, ...), newest first and by
    id within a generation. The ancestry goes back to generation 1, or, in a lineage file begun on
    a resumed run, to the earliest individuals that have rows (their parents are named in their
    `ancestor_list`). ValueError when the individual has no row."""
    rows = lineage.set_index("id", drop=False)
    if individual not in rows.index:
        raise ValueError(f"individual {individual} has no row in the lineage")
    parents = dict(zip(lineage["id"].tolist(), lineage["ancestor_list"].tolist()))
    found, back, generation = [], 0, [individual]
    while generation:
        found.extend((member, back) for member in generation)
        named = {parent for member in generation for parent in ancestor_ids(parents[member])}
        generation = sorted(parent for parent in named if parent in parents)
        back += 1
    members, backs = zip(*found)
    result = rows.loc[list(members)].reset_index(drop=True)
    result["generations_back"] = list(backs)
    return result
