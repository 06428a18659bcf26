#!/usr/bin/env python3
"""Checks the module graph and the includes against it.

Usage: check-modules.py <module data> <source root>

The module data is the file that cmake/ZidModule.cmake writes at configure time
(<build>/zid-modules.jsonl): one JSON object per line, in declaration order, with the target's
name, its kind (module, test, benchmark, fuzz, program), the folder that declares it, its sources, its
HEADERS and its DEPS. Relative paths are taken from the data file's folder.

Rules:
- A module follows its folder: every source and header it lists exists and lies directly in its
  folder.
- A dependency names a module declared earlier (no reliance on late binding), and the graph of
  modules has no cycle.
- A file under the source root belongs to the module that lists it. A header that no module lists
  belongs to the module listing the source of the same name beside it, else to the first module
  declared in its folder. Tests, benchmarks and fuzz targets own only their own sources.
- A file may include a header of its own module or of a module its target depends on, directly
  or transitively. Includes are looked up under the source root, beside the including file and,
  for tests, benchmarks and fuzz targets, under the folder that declares them; the headers such a
  target finds outside the source root (test support) are checked as its own files. Includes
  found nowhere (system and third-party headers) are not checked.

Exit status 0 when all holds, 1 with one line per fault otherwise, 2 on unusable input.
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
HEADER_SUFFIXES = (".hpp", ".h")
SOURCE_SUFFIXES = (".cpp", ".c")


def load(data_path):
    base = os.path.dirname(os.path.abspath(data_path))
    targets = []
    with open(data_path, encoding="utf-8") as data:
        for number, line in enumerate(data, 1):
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except json.JSONDecodeError:
                record = None
            if not isinstance(record, dict) or "name" not in record or "dir" not in record:
                print(f"check-modules: {data_path}:{number}: not a target record with a name and a dir",
                      file=sys.stderr)
                sys.exit(2)

            def resolve(path):
                return os.path.normpath(os.path.join(base, path))

            targets.append({
                "name": record["name"],
                "kind": record.get("kind", "module"),
                "dir": resolve(record["dir"]),
                "sources": [resolve(p) for p in record.get("sources", [])],
                "headers": [resolve(p) for p in record.get("headers", [])],
                "deps": list(record.get("deps", [])),
            })
    return targets


def check_graph(targets, faults):
    """Declaration order, folders and cycles; returns each module's transitive dependencies."""
    modules = {t["name"]: t for t in targets if t["kind"] == "module"}
    declared = set()
    for target in targets:
        for dep in target["deps"]:
            if dep in modules and dep not in declared and dep != target["name"]:
                faults.append(f"{target['name']}: depends on {dep}, which is declared after it")
        if target["kind"] == "module":
            for path in target["sources"] + target["headers"]:
                if not os.path.isfile(path):
                    faults.append(f"{target['name']}: lists {path}, which does not exist")
                elif os.path.dirname(path) != target["dir"]:
                    faults.append(f"{target['name']}: {path} lies outside its folder {target['dir']}")
            declared.add(target["name"])

    # Depth-first walk; a module met again while still on the path closes a cycle.
    state = {}
    reach = {}

    def walk(name, path):
        state[name] = "open"
        closure = set()
        for dep in modules[name]["deps"]:
            if dep not in modules:
                continue
            closure.add(dep)
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                faults.append("module cycle: " + " -> ".join(cycle))
                continue
            if dep not in state:
                walk(dep, path + [dep])
            closure |= reach.get(dep, set())
        state[name] = "done"
        reach[name] = closure

    for name in modules:
        if name not in state:
            walk(name, [name])

    for target in targets:
        if target["kind"] != "module":
            closure = set()
            for dep in target["deps"]:
                if dep in modules:
                    closure |= {dep} | reach.get(dep, set())
            reach[target["name"]] = closure
    return reach


def owners(targets, root):
    """Maps every file of the source root that a module owns to that module."""
    owner = {}
    first_in_folder = {}
    for target in targets:
        if target["kind"] != "module":
            continue
        first_in_folder.setdefault(target["dir"], target["name"])
        for path in target["sources"] + target["headers"]:
            owner.setdefault(path, target["name"])
    for folder, _, files in os.walk(root):
        for file in files:
            path = os.path.join(folder, file)
            if path in owner or not file.endswith(HEADER_SUFFIXES):
                continue
            stem = os.path.splitext(path)[0]
            source = next((stem + s for s in SOURCE_SUFFIXES if stem + s in owner), None)
            if source is not None:
                owner[path] = owner[source]
            elif folder in first_in_folder:
                owner[path] = first_in_folder[folder]
    return owner


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        for number, line in enumerate(file, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def check_includes(targets, root, owner, reach, faults):
    by_module = {}
    for path, name in owner.items():
        by_module.setdefault(name, []).append(path)
    for target in targets:
        name = target["name"]
        files = set(target["sources"])
        if target["kind"] == "module":
            files |= set(by_module.get(name, []))
        allowed = {name} | reach.get(name, set())
        pending = sorted(files)
        seen = set(pending)
        while pending:
            path = pending.pop(0)
            if not os.path.isfile(path):
                continue
            for number, text in includes(path):
                candidates = [os.path.join(root, text), os.path.join(os.path.dirname(path), text),
                              os.path.join(target["dir"], text)]
                header = next((os.path.normpath(c) for c in candidates if os.path.isfile(c)), None)
                if header is None:
                    continue
                if os.path.commonpath([header, root]) != root:
                    # A header of the target's own (test support): what it includes counts too.
                    if target["kind"] != "module" and header not in seen:
                        seen.add(header)
                        pending.append(header)
                    continue
                module = owner.get(header)
                shown = os.path.relpath(header, root)
                if module is None:
                    faults.append(f"{path}:{number}: includes {shown}, which belongs to no module")
                elif module not in allowed:
                    faults.append(f"{path}:{number}: includes {shown} of module {module}, "
                                  f"but {name} does not depend on {module}")


def main(argv):
    if len(argv) != 3:
        print("usage: check-modules.py <module data> <source root>", file=sys.stderr)
        return 2
    data_path, root = argv[1], os.path.normpath(os.path.abspath(argv[2]))
    if not os.path.isfile(data_path) or not os.path.isdir(root):
        print(f"check-modules: no module data at {data_path} or no folder {root}", file=sys.stderr)
        return 2
    targets = load(data_path)
    faults = []
    reach = check_graph(targets, faults)
    check_includes(targets, root, owners(targets, root), reach, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-modules: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print(f"check-modules: {sum(t['kind'] == 'module' for t in targets)} modules, "
          f"{len(targets)} targets, all includes follow the graph")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
