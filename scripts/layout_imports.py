"""Checks that the Python modules of each folder under testing/ import one way.

A folder's modules are its .py files (tracked or new, not ignored); an import
counts when it names another module of the same folder, wherever it stands (a
function's own import counts like one at the top) and in whichever form
(`import x`, `import x as y`, `from x import y`, `from . import x`). Fails when
two modules import each other, directly or around a loop, and names each import
of the loop with its line.

Usage: scripts/layout_imports.py [FOLDER...]   (default: every Python folder of testing/)
"""
import ast
import collections
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOP = "testing"


def python_files(top):
    """The .py files below `top` as the working tree has them: tracked or new, not ignored."""
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", top], cwd=ROOT,
        capture_output=True, text=True, check=True).stdout.split()
    return sorted({f for f in listed
                   if f.endswith(".py") and os.path.isfile(os.path.join(ROOT, f))})


class Imports(ast.NodeVisitor):
    """Collects (module name, line, inside a function) of every import of a tree."""

    def __init__(self):
        self.found = []
        self.depth = 0

    def visit_FunctionDef(self, node):
        self.depth += 1
        self.generic_visit(node)
        self.depth -= 1

    visit_AsyncFunctionDef = visit_Lambda = visit_FunctionDef

    def add(self, name, node):
        self.found.append((name.split(".")[0], node.lineno, self.depth > 0))

    def visit_Import(self, node):
        for alias in node.names:
            self.add(alias.name, node)

    def visit_ImportFrom(self, node):
        if node.module:
            self.add(node.module, node)
        else:
            # `from . import x`: x is a module of the folder.
            for alias in node.names:
                self.add(alias.name, node)


def folder_edges(files):
    """{module: {imported module: [where]}} among the modules of one folder."""
    modules = {os.path.splitext(os.path.basename(f))[0]: f for f in files}
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    for module, path in sorted(modules.items()):
        with open(os.path.join(ROOT, path), "rb") as source:
            tree = ast.parse(source.read(), filename=path)
        imports = Imports()
        imports.visit(tree)
        for name, line, inner in imports.found:
            if name in modules and name != module:
                where = " (in a function)" if inner else ""
                edges[module][name].append("%s:%d%s" % (path, line, where))
    return modules, edges


def reachable(edges, start):
    seen, todo = set(), [start]
    while todo:
        for target in edges.get(todo.pop(), ()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


def loops(modules, edges):
    """The groups of two or more modules that each reach the others, sorted."""
    reach = {m: reachable(edges, m) for m in modules}
    groups = []
    done = set()
    for module in sorted(modules):
        if module in done:
            continue
        group = sorted({module} | {other for other in reach[module] if module in reach[other]})
        done.update(group)
        if len(group) > 1:
            groups.append(group)
    return groups


def check(folders=None):
    """Prints each loop of imports in the folders (default: every Python folder of
    testing/); 1 when there is one, else 0."""
    by_folder = collections.defaultdict(list)
    for path in python_files(TOP):
        by_folder[os.path.dirname(path)].append(path)
    wanted = [f.rstrip("/") for f in folders] if folders else sorted(by_folder)
    bad = 0
    for folder in wanted:
        modules, edges = folder_edges(by_folder.get(folder, []))
        for group in loops(modules, edges):
            bad = 1
            print("%s %s/: %s" % ("TWO-WAY" if len(group) == 2 else "CYCLE", folder,
                                  " ".join(group)))
            for module in group:
                for target in group:
                    for where in edges[module].get(target, []):
                        print("    %s -> %s: %s" % (module, target, where))
    return bad


if __name__ == "__main__":
    if sys.argv[1:2] in (["-h"], ["--help"]):
        print(__doc__.strip())
        sys.exit(0)
    sys.exit(check(sys.argv[1:]))
