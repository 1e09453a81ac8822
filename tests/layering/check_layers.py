#!/usr/bin/env python3
"""Checks that every library under src/ looks only down the layer table.

    check_layers.py SRC_DIR [--links FILE]

Each folder under SRC_DIR belongs to a layer; a source file may include the
headers of its own layer and of the layers below, never those of a higher
layer. With --links, FILE lists each library of ours as
"target|source folder|linked targets;..." (written by CMake at configure
time); no library may link a library of a higher layer, and the links must not
form a cycle. Folders are checked as well as libraries: each folder holds one
library, and no two folders may depend on each other, through includes or
links, however long the way round.

Prints each fault and exits 1 when there is one.
"""
import os
import re
import sys

# The layer of each folder under src/. A nested folder (session/ui) has its
# own entry; a folder not listed here is itself a fault, so that a new folder
# is given its place before it grows.
LAYERS = {
    "platform": 1,
    "common": 1,
    "bignum": 2,
    "oneway": 2,
    "hash": 2,
    "cipher": 2,
    "randpool": 3,
    "ecc": 3,
    "container": 3,
    "state": 4,
    "operations": 4,
    "session": 4,
    "gnupg": 4,
    "app": 5,
    "shell_core": 5,
    "dialogs": 5,
    "shell": 5,
    "session/ui": 5,
    "gnupg/ui": 5,
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(rel_path):
    """The table entry holding a path relative to src/ (the longest match)."""
    parts = rel_path.replace(os.sep, "/").split("/")
    for n in range(len(parts) - 1, 0, -1):
        key = "/".join(parts[:n])
        if key in LAYERS:
            return key
    return None


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")


def find_cycles(graph, what, faults):
    """Adds a fault for each cycle of `graph` (node -> nodes), by depth-first search."""
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for d in sorted(graph.get(node, ())):
            if state.get(d) == "open":
                faults.append(f"{what} cycle: " + " -> ".join(path[path.index(d):] + [d]))
            elif d not in state:
                visit(d)
        path.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)


def check_includes(src, faults):
    files = list(source_files(src))
    for rel in files:
        if folder_of(rel) is None:
            faults.append(f"{rel}: folder {os.path.dirname(rel)!r} has no layer in the table")
    # Each folder is its own include directory, so a header is found by the
    # path that follows its folder; a name in two folders would be found in
    # whichever folder the link order puts first.
    by_name = {}
    for rel in files:
        folder = folder_of(rel)
        if folder is None or not rel.endswith((".h", ".hpp")):
            continue
        by_name.setdefault(rel[len(folder) + 1:], []).append(folder)
    for name, folders in sorted(by_name.items()):
        if len(folders) > 1:
            faults.append(f"header {name} is in {', '.join(folders)}: the includes cannot tell them apart")
    folder_graph = {}
    for rel in files:
        folder = folder_of(rel)
        if folder is None:
            continue
        with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = os.path.dirname(rel)
        for included in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(here, included)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(src, beside)):
                target = folder_of(beside)
            else:
                owners = by_name.get(included, [])
                target = owners[0] if len(owners) == 1 else None
            if target is None:
                continue  # a header from outside src/ (toolkit, libraries)
            if target != folder:
                folder_graph.setdefault(folder, set()).add(target)
            if LAYERS[target] > LAYERS[folder]:
                faults.append(
                    f"{rel}: includes \"{included}\" of {target}/ (layer {LAYERS[target]}) "
                    f"from {folder}/ (layer {LAYERS[folder]})")
    find_cycles(folder_graph, "folder include", faults)


def check_links(src, links_file, faults):
    graph = {}
    layer_of = {}
    with open(links_file, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            target, source_dir, deps = line.split("|")
            rel = os.path.relpath(source_dir, src).replace(os.sep, "/")
            folder = rel if rel in LAYERS else None
            if folder is None:
                faults.append(f"library {target} in {rel}: folder has no layer in the table")
                continue
            layer_of[target] = (folder, LAYERS[folder])
            graph[target] = [d for d in deps.split(";") if d]
    for target, deps in graph.items():
        graph[target] = [d for d in deps if d in layer_of]
        folder, layer = layer_of[target]
        for d in graph[target]:
            if layer_of[d][1] > layer:
                faults.append(f"library {target} ({folder}/, layer {layer}) links {d} "
                              f"({layer_of[d][0]}/, layer {layer_of[d][1]})")
    find_cycles(graph, "link", faults)
    # One library per folder, and the folders' links free of cycles too.
    libraries_in = {}
    for target, (folder, _) in layer_of.items():
        libraries_in.setdefault(folder, []).append(target)
    for folder, targets in sorted(libraries_in.items()):
        if len(targets) > 1:
            faults.append(f"folder {folder}/ holds {len(targets)} libraries: {', '.join(sorted(targets))}")
    folder_links = {}
    for target, deps in graph.items():
        here = layer_of[target][0]
        for d in deps:
            if layer_of[d][0] != here:
                folder_links.setdefault(here, set()).add(layer_of[d][0])
    find_cycles(folder_links, "folder link", faults)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--links"):
        print(__doc__)
        return 2
    src = os.path.abspath(argv[1])
    faults = []
    check_includes(src, faults)
    if len(argv) == 4:
        check_links(src, argv[3], faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s)")
        return 1
    print("every folder looks only down the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
