#!/usr/bin/env python3
"""Checks the include lines of src/ against the allowed arrows between folders.

    check_layers.py SRC_DIR       lists every include that breaks a rule; exit 1 if any
    check_layers.py --self-test SRC_DIR
                                  checks SRC_DIR, then plants wrong includes in scratch
                                  copies of it and makes sure each one is caught

Arrows point down only: app uses everything; a subsystem's screens use its logic,
other subsystems' logic and screens and ui/widgets; logic uses other logic, data
and platform; data uses xbase and platform; xbase and platform use nothing of
ours. The folders' include graph has no cycle, and no header of the logic, data,
platform or xbase names QWidget.
"""

import os
import re
import shutil
import sys
import tempfile

BOTTOM = {"xbase": set(), "platform": set(), "data": {"xbase", "platform"}}
WIDGETS = "ui/widgets"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(rel_dir, folders):
    """The library folder a source directory belongs to (app/shot -> app)."""
    parts = rel_dir.split("/")
    for n in range(len(parts), 0, -1):
        cand = "/".join(parts[:n])
        if cand in folders:
            return cand
    return None


def library_folders(src):
    found = set()
    for root, _dirs, files in os.walk(src):
        if any(f.endswith((".h", ".cpp")) for f in files):
            found.add(os.path.relpath(root, src).replace(os.sep, "/"))
    return found


def kind(folder):
    if folder in BOTTOM:
        return "bottom"
    if folder == WIDGETS:
        return "widgets"
    if folder == "app" or folder.startswith("app/"):
        return "app"
    if folder.endswith("/screens"):
        return "screens"
    return "logic"


def allowed(src_folder, dst_folder):
    if src_folder == dst_folder:
        return True
    k, d = kind(src_folder), kind(dst_folder)
    if k == "app":
        return True
    if k == "bottom":
        return dst_folder in BOTTOM[src_folder]
    if k == "widgets":
        return d == "bottom"
    if k == "logic":
        return d in ("bottom", "logic")
    if k == "screens":
        return d in ("bottom", "logic", "widgets", "screens")
    return False


def check(src):
    folders = library_folders(src)
    problems = []
    edges = {}
    for root, _dirs, files in os.walk(src):
        rel_dir = os.path.relpath(root, src).replace(os.sep, "/")
        here = folder_of(rel_dir, folders)
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            shown = f"{rel_dir}/{name}"
            if name.endswith(".h") and kind(here) in ("bottom", "logic") and "QWidget" in text:
                problems.append(f"{shown}: a header below the screens names QWidget")
            for inc in INCLUDE.findall(text):
                if "/" not in inc:
                    continue  # a header of the same folder
                there = folder_of(os.path.dirname(inc), folders)
                if there is None:
                    continue  # not one of ours (generated or a tool's)
                if not allowed(here, there):
                    problems.append(f'{shown}: {here} may not include "{inc}" ({there})')
                elif here != there:
                    edges.setdefault(here, set()).add(there)
    # No two folders may depend on each other, however indirectly.
    state = {}

    def visit(node, stack):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt] if nxt in stack else [node, nxt]
                problems.append("folders include each other: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, stack + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return problems


# Wrong includes the check must catch: (file to change, line to add).
PLANTED = [
    ("masterdata/codebrowser.cpp", '#include "ui/widgets/dialogbase.h"'),
    ("xbase/dates.cpp", '#include "data/settings.h"'),
    ("data/access.cpp", '#include "masterdata/codebrowser.h"'),
    ("platform/prompts.cpp", '#include "data/tables.h"'),
    ("ui/widgets/dialogbase.cpp", '#include "masterdata/screens/popcode.h"'),
    ("users/login.cpp", '#include "masterdata/codeedit.h"'),  # masterdata uses users: a cycle
    ("masterdata/editors.h", "class QWidget;"),
]


def self_test(src):
    problems = check(src)
    for p in problems:
        print(p)
    if problems:
        print("FAIL: the tree itself breaks the rules")
        return 1
    failed = 0
    for rel, line in PLANTED:
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "src")
            shutil.copytree(src, copy)
            target = os.path.join(copy, rel)
            with open(target, encoding="utf-8") as f:
                text = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(line + "\n" + text)
            found = check(copy)
            if found:
                print(f"caught: {rel} with {line}: {found[0]}")
            else:
                print(f"FAIL: not caught: {rel} with {line}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(argv[2])
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
