#!/usr/bin/python3
"""What the build makes from the programs, so that nothing of them is written twice:

  program_docs.py capture OUTPUT PROGRAM ARGUMENT...
      what PROGRAM ARGUMENT... prints, such as the bash completion that evolve, replay and assess
      print from their options with --bash-completion
  program_docs.py completion NAME OUTPUT PROGRAM EVOLVE
      the bash completion of NAME, a program of commands (the sweep), read from its help: its
      commands and each one's options, each option's value completed as what it names (a file, a
      folder, a setting NAME= of those evolve --help lists, one of its words, or nothing for a
      number)
  program_docs.py man-commands PROGRAM OUTPUT
      a help2man include file with a section COMMANDS holding the help of each command that
      PROGRAM --help lists under "Commands:"

A command's options are read from its synopsis (the help up to its first empty line) and from the
lines that describe them (two spaces, then the option), so an option added to the sweep is in both
files at the next build. Every output is written whole: a temporary file renamed into place."""

import os
import re
import subprocess
import sys

# An option as the synopsis or an option line names it, with the word after it: its value.
OPTION = re.compile(r"(?:^|[\s\[,])(--[a-z0-9][a-z0-9-]*)(?:[ =]([^\s\[\]]+))?")
# A line describing an option: two spaces, perhaps a short form, then the option.
OPTION_LINE = re.compile(r"^  (?:-[a-zA-Z],)?(--[a-z0-9][a-z0-9-]*)(?:[ =]([A-Z][^\s]*))?(?:\s|$)")
# A line of evolve's help listing a setting: two spaces, its name, " = ", its default.
SETTING_LINE = re.compile(r"^  ([a-z][a-z0-9_]*) = \S")
# A line of the command list of a program of commands.
COMMAND_LINE = re.compile(r"^  ([a-z][a-z0-9-]*)\s{2,}\S")

# How a value is completed, by the word that stands for it in the help.
FOLDER_WORDS = {"DIR", "RUNDIR"}
NUMBER_WORDS = {"N", "G", "J", "K", "B", "S", "T", "P", "LIST", "ARG", "COLUMN"}


def help_of(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"program_docs.py: {' '.join(command)} failed with status {result.returncode}:\n{result.stdout}")
    return result.stdout


def synopsis(text):
    return text.split("\n\n", 1)[0]


def value_kind(word):
    """How the value that word stands for is completed: file, folder, setting, none, or its
    words (lower-case alternatives such as "conditions|maps")."""
    if word is None:
        return None
    word = word.rstrip(".]")
    choices = [w for w in word.split("|") if re.fullmatch(r"[a-z][a-z0-9_-]*", w)]
    if choices:
        return "words:" + " ".join(choices)
    if word.startswith("NAME="):
        return "setting"
    if word in FOLDER_WORDS:
        return "folder"
    if word in NUMBER_WORDS:
        return "none"
    return "file"


def options_of(text):
    """The options of one help text, in order of appearance, each with how its value is completed
    (None for a flag)."""
    found = {}
    for name, value in OPTION.findall(synopsis(text)):
        found.setdefault(name, value_kind(value or None))
    for line in text.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            kind = value_kind(match.group(2))
            if found.get(match.group(1)) is None:
                found[match.group(1)] = kind
    return found


def commands_of(text):
    lines = text.splitlines()
    if "Commands:" not in lines:
        return []
    commands = []
    for line in lines[lines.index("Commands:") + 1:]:
        match = COMMAND_LINE.match(line)
        if not match:
            break
        commands.append(match.group(1))
    return commands


def settings_of(evolve):
    return [m.group(1) for m in map(SETTING_LINE.match, help_of(evolve, "--help").splitlines()) if m]


def shell_words(words):
    words = list(words)
    for word in words:
        if not re.fullmatch(r"[A-Za-z0-9_=:.,|-]+", word):
            sys.exit(f"program_docs.py: '{word}' cannot be completed")
    return " ".join(words)


def value_cases(options, settings):
    """The case branches that complete the value of the option before the cursor."""
    by_kind = {}
    for name, kind in options.items():
        if kind is not None:
            by_kind.setdefault(kind, []).append(name)
    cases = []
    for kind, names in by_kind.items():
        if kind == "file":
            action = "_evolve_complete_files -f"
        elif kind == "folder":
            action = "_evolve_complete_files -d"
        elif kind == "setting":
            action = f'compopt -o nospace 2>/dev/null; _evolve_complete_words "{shell_words(s + "=" for s in settings)}"'
        elif kind == "none":
            action = ":"
        else:
            action = f'_evolve_complete_words "{shell_words(kind[len("words:"):].split())}"'
        cases.append(f"    {'|'.join(names)}) {action}; return ;;")
    return cases


COMMON = r'''# Bash completion of {name}, made by the build from its help (cmake/program_docs.py).
_evolve_complete_words() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}}
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}}
_evolve_complete_files() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}}
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
}}
'''


def completion(name, program, settings):
    commands = commands_of(help_of(program, "--help"))
    if not commands:
        sys.exit(f"program_docs.py: {program} --help lists no commands")
    function = "_evolve_complete_" + re.sub(r"\W", "_", name)
    lines = [COMMON.format(name=name), f"{function}() {{",
             "  local prev=${COMP_WORDS[COMP_CWORD-1]} options",
             # The first word is the command; the options are the command's.
             "  if [ \"$COMP_CWORD\" -eq 1 ]; then",
             f'    _evolve_complete_words "{shell_words(commands + ["--help", "--version"])}"; return',
             "  fi", "  case ${COMP_WORDS[1]} in"]
    for command in commands:
        options = options_of(help_of(program, command, "--help"))
        options.setdefault("--help", None)
        lines += [f"  {command})", "    case $prev in"]
        lines += ["  " + case for case in value_cases(options, settings)]
        lines += ["    esac", f'    options="{shell_words(options)}" ;;']
    lines += ["  esac", "  case ${COMP_WORDS[COMP_CWORD]} in",
              '  -*) _evolve_complete_words "$options" ;;',
              "  *) _evolve_complete_files -f ;;", "  esac", "}", f"complete -F {function} {name}", ""]
    return "\n".join(lines)


def roff_text(text):
    """Text shown as it is in a man page: backslashes escaped, no line read as a request."""
    out = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        out.append("\\&" + line if line.startswith((".", "'")) else line)
    return "\n".join(out)


def man_commands(program):
    sections = ["[COMMANDS]"]
    for command in commands_of(help_of(program, "--help")):
        sections += [f'.SS "{command}"', ".nf", roff_text(help_of(program, command, "--help")), ".fi"]
    return "\n".join(sections) + "\n"


def write_whole(path, text):
    temporary = f"{path}.tmp.{os.getpid()}"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, path)


def main(args):
    if len(args) >= 3 and args[0] == "capture":
        write_whole(args[1], help_of(*args[2:]))
    elif len(args) == 5 and args[0] == "completion":
        write_whole(args[2], completion(args[1], args[3], settings_of(args[4])))
    elif len(args) == 3 and args[0] == "man-commands":
        write_whole(args[2], man_commands(args[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
