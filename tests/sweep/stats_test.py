#!/usr/bin/python3
"""Checks the replicate statistics of scripts/sweep_stats.py against SciPy and NumPy on fixed
tables, ties included. Exit status 77 (a skip) without SciPy."""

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
