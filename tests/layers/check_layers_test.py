#!/usr/bin/python3
"""Tests of scripts/check-layers on small trees of its own: each rule broken once, and kept."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))),
                      "scripts", "check-layers")

# A tree that keeps every rule: each layer includes its own and those below it.
SOUND = {
    "src/base/check.h": "",
    "src/base/files.h": '#include "check.h"\n',
    "src/model/world.h": '#include "base/check.h"\n',
    "src/model/development/grid.h": '#include "model/world.h"\n#include <vector>\n',
    "src/run/statefile.h": '#include "model/world.h"\n#include "base/files.h"\n',
    "src/tools/replay.cpp": '#include "run/statefile.h"\n',
    "src/programs/evolve.h": "",
    "src/programs/evolve.cpp": '#include "evolve.h"\n#include "tools/replay.cpp"\n',
    "tests/run/statefile_test.cpp": '#include "run/statefile.h"\n#include "support.h"\n',
}


def check(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run(["/usr/bin/python3", SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(check(SOUND), (0, ""))

    def test_each_broken_rule_is_named_at_its_line(self):
        cases = [
            ("src/model/world.h", '#include "base/check.h"\n#include "run/statefile.h"\n',
             'src/model/world.h:2: model includes run/statefile.h of run, a layer above it'),
            ("src/base/files.h", '#include "model/world.h"\n', "base includes model/world.h of model"),
            ("src/model/development/grid.h", '#include "tools/replay.cpp"\n', "model includes tools/replay.cpp"),
            ("src/run/statefile.h", '#include "programs/evolve.h"\n', "programs/evolve.h is a program's header"),
            ("tests/run/statefile_test.cpp", '#include "programs/evolve.h"\n', "programs/evolve.h is a program's header"),
            ("src/run/statefile.h", '#include "world.h"\n', '"world.h" names no file of src/'),
            ("src/base/files.h", '#include "base/check.h"\n', 'is in the same folder: include it as "check.h"'),
            ("src/run/statefile.h", '#include "../model/world.h"\n', 'include it as "model/world.h"'),
        ]
        for path, text, message in cases:
            with self.subTest(path=path, text=text):
                status, out = check({**SOUND, path: text})
                self.assertEqual(status, 1)
                self.assertIn(message, out)
                self.assertEqual(len(out.splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main()
