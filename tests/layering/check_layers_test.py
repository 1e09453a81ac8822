#!/usr/bin/env python3
"""The layer check finds what it is there for, on small made-up trees: two
folders of one layer that include each other, two folders whose libraries
link each other, and a folder with two libraries. A clean tree passes."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


def tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(src, links=None):
    argv = [sys.executable, CHECK, src]
    if links is not None:
        argv += ["--links", links]
    done = subprocess.run(argv, capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    faults = []
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        tree(src, {"app/style.h": "#pragma once\n", "dialogs/sign.h": '#include "style.h"\n',
                   "shell/frame.cpp": '#include "sign.h"\n#include "style.h"\n'})
        links = os.path.join(root, "links.txt")
        with open(links, "w") as f:
            f.write(f"app|{src}/app|common\ndialogs|{src}/dialogs|app\nshell|{src}/shell|dialogs;app\n")
        code, out = run(src, links)
        if code != 0:
            faults.append("a clean tree fails:\n" + out)

        tree(src, {"app/style.h": '#include "sign.h"\n'})
        code, out = run(src)
        if code != 1 or "folder include cycle" not in out:
            faults.append("an include cycle between folders passes:\n" + out)
        tree(src, {"app/style.h": "#pragma once\n"})

        with open(links, "w") as f:
            f.write(f"app|{src}/app|shell_core\nshell_core|{src}/shell|app\n"
                    f"dialogs|{src}/dialogs|shell_core\nshell|{src}/shell|dialogs\n")
        code, out = run(src, links)
        if code != 1 or "folder link cycle" not in out or "holds 2 libraries" not in out:
            faults.append("two libraries in a folder and a folder link cycle pass:\n" + out)
    for fault in faults:
        print(fault)
    print("layer check self-test:", "failed" if faults else "passed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
