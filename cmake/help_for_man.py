#!/usr/bin/python3
"""What help2man reads for a man page: the program named by $EVOLVE_HELP_OF run with the arguments
given, its output as it is but for a synopsis over several lines, which is joined into one line so
that help2man takes all of it for the SYNOPSIS. The build runs help2man on a link to this script
named after the program."""

import os
import re
import subprocess
import sys


def joined_synopsis(text):
    lines = text.split("\n")
    if not lines[0].startswith("Usage:"):
        return text
    end = 1
    while end < len(lines) and lines[end].startswith(" ") and lines[end].strip():
        end += 1
    return "\n".join([" ".join([lines[0].rstrip()] + [line.strip() for line in lines[1:end]])] + lines[end:])


def main():
    done = subprocess.run([os.environ["EVOLVE_HELP_OF"], *sys.argv[1:]], stdout=subprocess.PIPE, text=True, check=False)
    sys.stdout.write(joined_synopsis(done.stdout) if sys.argv[1:] == ["--help"] else done.stdout)
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()
