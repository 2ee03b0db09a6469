#!/usr/bin/python3
"""Checks the replicate statistics of scripts/sweep_stats.py against SciPy and NumPy on fixed
tables, ties included: the tests, pairwise and against a control, Holm's correction (against its
definition; SciPy has none), the smallest p a design allows, the windows' samples, the setting
columns and the moving mean. Exit status 77 (a skip) without SciPy."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import sweep_stats as st  # noqa: E402

try:
    import numpy
    import scipy.stats
except ImportError:
    print("skipped: SciPy is not installed (Debian package python3-scipy)")
    sys.exit(77)

# Replicate values as a sweep gives them: whole lifespans, many ties within and across samples.
TIED = {
    "A": [200, 210, 210, 220, 240, 200, 230, 210],
    "B": [200, 200, 205, 210, 210, 250],
    "C": [190, 200, 200, 200, 210],
    "D": [200, 200, 200],
}
# Without ties: the exact distribution.
DISTINCT = {
    "E": [1.5, 2.7, 3.1, 4.8, 5.2, 7.7, 8.1],
    "F": [0.3, 1.9, 2.2, 2.4, 6.1, 0.9],
    "G": [9.5, 10.2, 11.0],
}


class MannWhitney(unittest.TestCase):
    def check(self, table, method):
        names = sorted(table)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                u, p, how = st.mann_whitney(table[a], table[b])
                ref = scipy.stats.mannwhitneyu(table[a], table[b], alternative="two-sided", method=method,
                                               use_continuity=True)
                self.assertEqual(how, "exact" if method == "exact" else "normal", (a, b))
                self.assertAlmostEqual(u, ref.statistic, places=9, msg=(a, b))
                self.assertAlmostEqual(p, ref.pvalue, places=12, msg=(a, b))
                # A12 is U over the pairs, ties counted half.
                self.assertAlmostEqual(st.vargha_delaney(table[a], table[b]),
                                       ref.statistic / (len(table[a]) * len(table[b])), places=12)

    def test_ties_take_the_normal_approximation_with_the_tie_correction(self):
        self.check(TIED, "asymptotic")

    def test_distinct_values_take_the_exact_distribution(self):
        self.check(DISTINCT, "exact")

    def test_large_samples_without_ties_take_the_normal_approximation(self):
        a = [i * 1.01 for i in range(60)]
        b = [i * 0.99 + 7.3 for i in range(55)]
        u, p, how = st.mann_whitney(a, b)
        ref = scipy.stats.mannwhitneyu(a, b, alternative="two-sided", method="asymptotic")
        self.assertEqual(how, "normal")
        self.assertAlmostEqual(p, ref.pvalue, places=12)

    def test_all_equal_values_give_p_one(self):
        self.assertEqual(st.mann_whitney([5, 5, 5], [5, 5])[1:], (1.0, "normal"))


class Holm(unittest.TestCase):
    def test_step_down_with_its_running_maximum_and_cap(self):
        # By hand: sorted 0.01 0.03 0.04 0.5 times 4 3 2 1 -> 0.04 0.09 0.09 (running max) 0.5.
        self.assertEqual([round(x, 12) for x in st.holm([0.04, 0.01, 0.5, 0.03])], [0.09, 0.04, 0.5, 0.09])
        self.assertEqual(st.holm([0.6, 0.7]), [1.0, 1.0])


def holm_by_definition(pvalues):
    """Holm's adjusted p-values as the definition gives them: the k-th smallest p times m - k + 1,
    capped at 1, made monotone by the largest of those up to k."""
    m = len(pvalues)
    ranked = sorted(pvalues)
    adjusted = {}
    for k, p in enumerate(ranked):
        adjusted.setdefault(p, max(min(1.0, (m - j) * ranked[j]) for j in range(k + 1)))
    return [adjusted[p] for p in pvalues]


def samples_of(table, map_name="m"):
    """A table of condition -> values as the samples of one map's runs."""
    return {(map_name, c): {(map_name, c, str(k)): (v, 1) for k, v in enumerate(values)} for c, values in table.items()}


class Control(unittest.TestCase):
    def test_each_condition_against_the_control_with_holm_over_those_tests(self):
        rows = st.tests(samples_of(TIED), control="D")
        self.assertEqual([(r[1], r[2]) for r in rows], [("A", "D"), ("B", "D"), ("C", "D")])
        for r in rows:
            ref = scipy.stats.mannwhitneyu(TIED[r[1]], TIED["D"], alternative="two-sided", method="asymptotic")
            self.assertAlmostEqual(r[8], ref.pvalue, places=12, msg=r[1])
            self.assertAlmostEqual(r[10], ref.statistic / (len(TIED[r[1]]) * 3), places=12)
        for got, want in zip([r[9] for r in rows], holm_by_definition([r[8] for r in rows])):
            self.assertAlmostEqual(got, want, places=12)

    def test_holm_over_all_pairs_of_every_map_without_a_control(self):
        samples = {**samples_of(TIED, "m"), **samples_of(DISTINCT, "n")}
        rows = st.tests(samples)
        self.assertEqual(len(rows), 6 + 3)
        for got, want in zip([r[9] for r in rows], holm_by_definition([r[8] for r in rows])):
            self.assertAlmostEqual(got, want, places=12)

    def test_holm_matches_its_definition_with_ties_among_the_p_values(self):
        p = [0.01, 0.04, 0.01, 0.3, 0.02, 0.04]
        for got, want in zip(st.holm(p), holm_by_definition(p)):
            self.assertAlmostEqual(got, want, places=12)


class Reachable(unittest.TestCase):
    # Five runs a condition, four conditions on each of two maps, no ties: the design.
    FIVE = {c: [k + 0.1 * j for k in range(5)] for j, c in enumerate("ABCD")}

    def test_the_smallest_p_of_a_design_is_that_of_its_most_extreme_ordering(self):
        self.assertAlmostEqual(st.smallest_p(5, 5), 2 / 252, places=15)
        for n1, n2 in ((5, 5), (3, 7), (8, 6)):
            ref = scipy.stats.mannwhitneyu(range(n2, n2 + n1), range(n2), alternative="two-sided", method="exact")
            self.assertAlmostEqual(st.smallest_p(n1, n2), ref.pvalue, places=14)

    def test_twelve_pairs_of_five_runs_cannot_reach_five_percent(self):
        rows = st.tests({**samples_of(self.FIVE, "m"), **samples_of(self.FIVE, "n")})
        self.assertEqual(len(rows), 12)
        for r in rows:
            self.assertAlmostEqual(r[12], 12 * 2 / 252, places=12)
            self.assertGreaterEqual(r[9], r[12] - 1e-12)
        lines = st.reachable_text(rows, None)
        self.assertTrue(lines[0].startswith("smallest p_holm these runs can reach: 0.095 (5 against 5 runs: "
                                            "p = 0.0079 at best, times 12"), lines[0])
        self.assertTrue(lines[1].startswith("warning: no test can reach p_holm < 0.05"), lines)
        self.assertIn("--control", lines[1])

    def test_against_a_control_the_same_runs_can(self):
        rows = st.tests({**samples_of(self.FIVE, "m"), **samples_of(self.FIVE, "n")}, control="A")
        self.assertEqual(len(rows), 6)
        self.assertAlmostEqual(min(r[12] for r in rows), 6 * 2 / 252, places=12)
        self.assertEqual(len(st.reachable_text(rows, "A")), 1)


class Assessments(unittest.TestCase):
    def test_the_places_of_the_files_by_their_names(self):
        self.assertEqual(st.assess_place("open", [21, 21]), ("open", "", "generation 21"))
        self.assertEqual(st.assess_place("open", [3, 9]), ("open", "", "generations 3-9"))
        self.assertEqual(st.assess_place("my-map.v2+random", [1]), ("my-map.v2", "random", "random start"))
        self.assertEqual(st.assess_place("open+champions-11-20", [11, 20]),
                         ("open", "champions-11-20", "champions of generations 11-20"))

    def test_conditions_against_each_other_and_each_against_its_random_start(self):
        # Each run's lifespans on the open map: its population of generation 21 and its random start.
        evolved, start = ("open", "", "generation 21"), ("open", "random", "random start")
        lives = {"A": ([300, 310, 290], [200, 210, 205]), "B": ([250, 240, 260], [205, 200, 210]),
                 "C": ([230, 235, 231], [199, 204, 206])}
        found = {}
        for c, (population, random_start) in lives.items():
            for k, (x, y) in enumerate(zip(population, random_start)):
                found.setdefault(("m", c, evolved), {})[("m", c, str(k))] = [x, x + 10]
                found.setdefault(("m", c, start), {})[("m", c, str(k))] = [y, y - 4]
        rows = st.assess_tests(found, control="C")
        self.assertEqual([(r[0], r[1], r[2]) for r in rows], [
            ("m: on open, generation 21", "A", "C"), ("m: on open, generation 21", "B", "C"),
            ("m: on open", "A, generation 21", "A, random start"), ("m: on open", "B, generation 21", "B, random start"),
            ("m: on open", "C, generation 21", "C, random start")])
        for r in rows:
            a = [x + 5 for x in lives[r[1].split(",")[0]][0]]
            b = ([x + 5 for x in lives["C"][0]] if r[0].endswith("21") else [y - 2 for y in lives[r[1].split(",")[0]][1]])
            ref = scipy.stats.mannwhitneyu(a, b, alternative="two-sided", method="exact")
            self.assertAlmostEqual(r[8], ref.pvalue, places=12, msg=r[:3])
        for got, want in zip([r[9] for r in rows], holm_by_definition([r[8] for r in rows])):
            self.assertAlmostEqual(got, want, places=12)


class Reading(unittest.TestCase):
    def test_the_words_follow_the_direction_the_size_and_the_p_value(self):
        cases = [  # A12, p_holm, smallest p_holm allowed: what the reading must say
            (0.86, 0.003, 0.001, ["A has the higher mean life in 86 % of the pairs", "large",
                                  "p_holm = 0.003 < 0.05: a difference"]),
            (0.30, 0.2, 0.001, ["B has the higher mean life in 70 % of the pairs", "medium", "not told apart"]),
            (0.58, 0.6, 0.095, ["A has the higher", "small", "nor could they be with these runs (p_holm 0.095 at best)"]),
            (0.5, 1.0, 0.01, ["neither has the higher mean life more often", "negligible", "not told apart"]),
        ]
        for a12, p_holm, floor, fragments in cases:
            text = st.reading(["m", "A", "B", 5, 5, 0, 0, 0, p_holm, p_holm, a12, "exact", floor], "mean")
            for fragment in fragments:
                self.assertIn(fragment, text)
            self.assertEqual("nor could" in text, floor >= 0.05, text)


class Samples(unittest.TestCase):
    def test_a_run_s_sample_is_its_mean_over_the_window_once_it_reached_its_end(self):
        groups = {("m", "A"): {"r1": {1: 10.0, 2: 20.0, 3: 40.0, 4: 80.0}, "r2": {1: 5.0, 2: 7.0}},
                  ("m", "B"): {"r3": {1: 1.0, 3: 3.0, 4: 2.0}}}
        self.assertEqual(st.window_samples(groups, (2, 3)),
                         {("m", "A"): {"r1": (30.0, 2)}, ("m", "B"): {"r3": (3.0, 1)}})
        self.assertEqual(st.default_window(groups), (1, 2))

    def test_a_column_per_swept_setting_after_the_others(self):
        header = ["map", "condition", "seed", "generation", "trials"]
        rows = [["m", "trials=5,mutation_rate=0.01", "1", "1", "5"], ["m", "-", "2", "1", "1"],
                ["m", "mutation_rate=0", "3", "1", "1"]]
        got = st.with_setting_columns(header, rows)
        self.assertEqual(got[0], header + ["setting_trials", "mutation_rate"])
        self.assertEqual(got[1], [rows[0] + ["5", "0.01"], rows[1] + ["", ""], rows[2] + ["", "0"]])

    def test_a_moving_mean_centred_on_each_generation(self):
        points = [(1, 1.0, 10.0), (2, 2.0, 20.0), (3, 6.0, 30.0), (5, 3.0, 50.0)]
        self.assertEqual(st.moving_mean(points, 3), [(1, 1.5, 15.0), (2, 3.0, 20.0), (3, 4.0, 25.0), (5, 3.0, 50.0)])
        self.assertEqual(st.moving_mean(points, 1), points)


class Bootstrap(unittest.TestCase):
    def test_median_and_quantiles_are_numpys(self):
        for values in TIED.values():
            self.assertEqual(st.median(values), numpy.median(values))
            s = sorted(values)
            for q in (0.025, 0.25, 0.5, 0.975):
                self.assertAlmostEqual(st.percentile(s, q), numpy.percentile(s, 100 * q), places=12)

    def test_a_band_is_fixed_by_its_seed_and_group_and_holds_the_median(self):
        values = TIED["A"]
        band = st.bootstrap_band(values, 2000, st.group_rng(1, "m", "A", 5))
        self.assertEqual(band, st.bootstrap_band(values, 2000, st.group_rng(1, "m", "A", 5)))
        spread = DISTINCT["E"] + [9.9]
        self.assertNotEqual(st.bootstrap_band(spread, 200, st.group_rng(1, "m", "A", 5)),
                            st.bootstrap_band(spread, 200, st.group_rng(1, "m", "A", 6)))
        self.assertLessEqual(band[0], st.median(values))
        self.assertGreaterEqual(band[1], st.median(values))
        self.assertGreaterEqual(band[0], min(values))
        self.assertEqual(st.bootstrap_band([7], 100, st.group_rng(1)), (7, 7))


if __name__ == "__main__":
    unittest.main()
