#!/usr/bin/env python3
"""Checks the host's components (a header and its source) for include cycles.

A component is a header with its source of the same name.  Component A
depends on B when A's header or source includes B's header.  Every
dependency among the host's components must run one way: the program exits
1 and names the cycle when two components depend on each other, directly or
through others.  Usage: components.py HOST_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def components(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            stem, ext = os.path.splitext(name)
            if ext in (".h", ".cpp"):
                files.setdefault(stem, []).append(os.path.join(folder, name))
    return files


def graph(files):
    headers = {stem for stem, paths in files.items() if any(p.endswith(".h") for p in paths)}
    edges = {}
    for stem, paths in files.items():
        deps = set()
        for path in paths:
            with open(path, encoding="utf-8") as f:
                for included in INCLUDE.findall(f.read()):
                    other = os.path.splitext(os.path.basename(included))[0]
                    if other != stem and other in headers:
                        deps.add(other)
        edges[stem] = deps
    return edges


def cycle(edges):
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for dep in sorted(edges[node]):
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    edges = graph(components(sys.argv[1]))
    found = cycle(edges)
    if found:
        print("components depend on each other: " + " -> ".join(found))
        return 1
    print(f"{len(edges)} components, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
