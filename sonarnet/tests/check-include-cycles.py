#!/usr/bin/env python3
# Fails when the sonar network library's files include one another in a circle.
#
# A file pair X.h/X.cpp is one node; X depends on Y when either of its files includes
# "sonarnet/Y.h". Any strongly connected group of more than one node is a circle: the parts of the
# library must reach the objects above them through the narrow interfaces (ILumNetHost,
# ILumSonarPart, ILumImageHost), never through their headers.
import re
import sys
import tempfile
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"sonarnet/([A-Za-z0-9_]+)\.h"', re.M)


def graph(folder: Path):
    edges = {}
    for f in sorted(folder.glob("*.h")) + sorted(folder.glob("*.cpp")):
        node = edges.setdefault(f.stem, set())
        for target in INCLUDE.findall(f.read_text(encoding="utf-8", errors="replace")):
            if target != f.stem:
                node.add(target)
    for targets in list(edges.values()):
        for t in targets:
            edges.setdefault(t, set())
    return edges


def circles(edges):
    """Strongly connected groups of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def self_test():
    """The check must see a circle that runs through a .cpp file, and pass a plain layering."""
    with tempfile.TemporaryDirectory() as d:
        p = Path(d)
        (p / "Net.h").write_text('#include "sonarnet/Part.h"\n')
        (p / "Part.h").write_text("#pragma once\n")
        (p / "Part.cpp").write_text('#include "sonarnet/Part.h"\n')
        if circles(graph(p)):
            return "a layered pair was taken for a circle"
        (p / "Part.cpp").write_text('#include "sonarnet/Part.h"\n#include "sonarnet/Net.h"\n')
        if circles(graph(p)) != [["Net", "Part"]]:
            return "a circle through Part.cpp was missed"
    return None


def main():
    failure = self_test()
    if failure:
        print(f"check-include-cycles: self-test failed: {failure}")
        return 2
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    found = circles(graph(folder))
    for group in found:
        print("include circle in " + str(folder) + ": " + ", ".join(group))
        edges = graph(folder)
        for member in group:
            inside = sorted(t for t in edges[member] if t in group)
            print(f"  {member} -> {', '.join(inside)}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
