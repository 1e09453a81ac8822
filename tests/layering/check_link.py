#!/usr/bin/env python3
"""Checks that a linked program holds none of the given names.

    check_link.py PROGRAM NAME...

Lists the symbols PROGRAM defines (nm, demangled) and reports each that
contains one of the NAMEs as a word. Exits 1 when there is one.
"""
import re
import subprocess
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    program, names = argv[1], argv[2:]
    symbols = subprocess.run(["nm", "-C", "--defined-only", program], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    pattern = re.compile(r"\b(" + "|".join(map(re.escape, names)) + r")\b")
    found = [s for s in symbols if pattern.search(s)]
    for s in found:
        print("linked in:", s)
    if found:
        print(f"{program}: {len(found)} symbol(s) of the program state or the layers above")
        return 1
    print(f"{program}: none of {', '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
