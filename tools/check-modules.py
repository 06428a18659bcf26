#!/usr/bin/env python3
"""Checks the module graph and the includes against it.

Usage: check-modules.py [--doc <architecture page>] <module data> <source root>
       check-modules.py --layers <module data> <source root>
       check-modules.py --layer-list <module data> <source root>

The module data is the file that cmake/ZidModule.cmake writes at configure time
(<build>/zid-modules.jsonl): one JSON object per line, in declaration order, with the target's
name, its kind (module, test, benchmark, fuzz, program), the folder that declares it, its sources, its
HEADERS, its DEPS, the dependencies of its sources alone (PRIVATE) and the folders of its own
includes (INCLUDES). Relative paths are taken from the data file's folder.

Rules:
- A module follows its folder: every source and header it lists exists and lies directly in its
  folder.
- A dependency names a module declared earlier (no reliance on late binding), and the graph of
  modules has no cycle. A private dependency counts as one for both.
- A file under the source root belongs to the module that lists it. A header that no module lists
  belongs to the module listing the source of the same name beside it, else to the first module
  declared in its folder. Tests, benchmarks and fuzz targets own only their own sources.
- A file may include a header of its own module or of a module its target depends on, directly
  or transitively through the modules' DEPS. A module's sources may also include what its private
  dependencies give; its headers may not, and a module that depends on it gets none of them. Includes are looked up under the source root, beside the including file and,
  for tests, benchmarks and fuzz targets, under the folder that declares them and the folders of
  their own includes; the headers such a target finds outside the source root (test support) are
  checked as its own files. Includes found nowhere (system and third-party headers) are not
  checked.

- No module reaches what a layer rule (LAYER_RULES below) keeps from it, through any chain of
  declared dependencies: declaring the dependency does not make the break allowed.
- Among the files directly in the game's folder (game/ under the source root: the main class and
  its screens, one module of many files) no file includes one that leads back to it through a
  chain of includes, a header and the source of the same name beside it counting as one file:
  every one of them stands above all that it includes, as the modules do.

- With --doc, the page's layer list (the first fenced block under its "## Module layers" heading)
  reads exactly as --layer-list prints it, so that the page cannot drift from the graph.

With --layers the modules are printed by height instead, lowest first: a module stands one layer
above the highest module it depends on, with its folder (relative to the folder above the source
root) and its dependencies on the layer just below it. With --layer-list they are printed as
docs/architecture.md lists them: highest layer first, one line per layer (its number, then its
modules in name order), wrapped at LIST_WIDTH columns.

Exit status 0 when all holds, 1 with one line per fault otherwise, 2 on unusable input.
"""

import difflib
import fnmatch
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LAYERS_HEADING = "## Module layers"
LIST_WIDTH = 100
HEADER_SUFFIXES = (".hpp", ".h")
SOURCE_SUFFIXES = (".cpp", ".c")

# Layer rules: (what must hold, modules it binds, what they must never reach, exceptions).
# A pattern ending in "/" names a folder (relative to the folder above the source root) and the
# modules declared in it or below it; any other pattern matches the target's name (a module, or a
# linked library such as glfw) with shell wildcards.
GAME = ["skyloftball_*"]
HEADLESS = ["src/game/base/", "skyloftball_rules", "skyloftball_link", "skyloftball_game_step",
            "skyloftball_game_text", "server/"]
# The game by height: its base, the match rules and the match link under the main class (the
# folder's own module); the web-service client and the folders of the screens and the launcher on it.
GAME_BELOW = ["src/game/base/", "src/game/rules/", "src/game/link/"]
GAME_MAIN = ["skyloftball_game"]
GAME_ABOVE = ["skyloftball_online", "src/game/match/", "src/game/notices/", "src/game/boards/",
              "src/game/menus/", "src/game/launcher/"]
DRAWING = ["zid_gl", "zid_gl*", "zid_textures", "zid_scene*", "glfw", "OpenGL::*"]
DESKTOP = ["src/backends/desktop/", "glfw"]
LAYER_RULES = [
    ("no engine module depends on the game", ["zid_*"], GAME, []),
    ("the match rules, the match link, the game's base and the server never reach GL, textures, "
     "the scene graph, GLFW or OpenGL", HEADLESS, DRAWING, []),
    ("the scene graph and the widget kit reach the desktop backend only through its platform layer",
     ["zid_scene*", "zid_kit*"], DESKTOP, ["zid_platform"]),
    ("the game's base, the match rules and the match link stay below the main class",
     GAME_BELOW, GAME_MAIN + GAME_ABOVE, []),
    ("the main class stays below the online client, the match glue, the screens and the launcher",
     GAME_MAIN, GAME_ABOVE, []),
]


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
                "private": list(record.get("private", [])),
                "includes": [resolve(p) for p in record.get("includes", [])],
            })
    return targets


def check_graph(targets, faults):
    """Declaration order, folders and cycles; returns what each target's headers reach through the
    DEPS, and what its sources reach (its private dependencies as well)."""
    modules = {t["name"]: t for t in targets if t["kind"] == "module"}
    declared = set()
    for target in targets:
        for dep in target["deps"] + target["private"]:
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
        public = set(modules[name]["deps"])
        closure = set()
        for dep in modules[name]["deps"] + modules[name]["private"]:
            if dep not in modules:
                continue
            if dep in public:
                closure.add(dep)
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                faults.append("module cycle: " + " -> ".join(cycle))
                continue
            if dep not in state:
                walk(dep, path + [dep])
            if dep in public:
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
    inside = {}
    for target in targets:
        closure = set(reach.get(target["name"], set()))
        for dep in target["private"]:
            if dep in modules:
                closure |= {dep} | reach.get(dep, set())
        inside[target["name"]] = closure
    return reach, inside


def matches(target, patterns, project):
    """Whether a target (a module record, or the name of a linked library) fits one of the patterns."""
    name = target["name"] if isinstance(target, dict) else target
    folder = os.path.relpath(target["dir"], project) if isinstance(target, dict) else None
    for pattern in patterns:
        if pattern.endswith("/"):
            if folder is not None and (folder + "/").startswith(pattern):
                return True
        elif fnmatch.fnmatchcase(name, pattern):
            return True
    return False


def check_layers(targets, root, faults):
    """Every layer rule over every module, through its declared dependencies (modules and libraries)."""
    project = os.path.dirname(root)
    modules = {t["name"]: t for t in targets if t["kind"] == "module"}
    for text, bound, kept, exceptions in LAYER_RULES:
        for module in modules.values():
            if not matches(module, bound, project):
                continue
            # Breadth first, so that the chain shown is a shortest one.
            came_from = {module["name"]: None}
            queue = [module["name"]]
            broken = None
            while queue and broken is None:
                current = queue.pop(0)
                for dep in modules[current]["deps"] + modules[current]["private"] if current in modules else []:
                    if dep in came_from:
                        continue
                    came_from[dep] = current
                    target = modules.get(dep, dep)
                    if matches(target, kept, project) and not matches(target, exceptions, project):
                        broken = dep
                        break
                    queue.append(dep)
            if broken is not None:
                chain = [broken]
                while came_from[chain[-1]] is not None:
                    chain.append(came_from[chain[-1]])
                faults.append(f"{module['name']}: reaches {broken} ({' -> '.join(reversed(chain))}), "
                              f"but {text}")


def heights(targets):
    """The modules by name, and the height of each."""
    modules = {t["name"]: t for t in targets if t["kind"] == "module"}
    height = {}

    def measure(name, path):
        if name in height:
            return height[name]
        if name in path:
            return 0
        uses = modules[name]["deps"] + modules[name]["private"]
        below = [measure(d, path | {name}) for d in uses if d in modules]
        height[name] = max(below, default=-1) + 1
        return height[name]

    for name in modules:
        measure(name, set())
    return modules, height


def print_layers(targets, root):
    """The modules by height: one line per layer, lowest first."""
    project = os.path.dirname(root)
    modules, height = heights(targets)
    for layer in range(max(height.values(), default=-1) + 1):
        print(f"layer {layer}")
        for name in (n for n in modules if height[n] == layer):
            folder = os.path.relpath(modules[name]["dir"], project)
            uses = modules[name]["deps"] + modules[name]["private"]
            under = [d for d in uses if d in modules and height[d] == layer - 1]
            print(f"  {name} ({folder})" + (f" on {', '.join(under)}" if under else ""))


def layer_list(targets):
    """The layers as the architecture page lists them: highest first, the modules of each in name
    order after its number, continued on indented lines past LIST_WIDTH columns."""
    _, height = heights(targets)
    top = max(height.values(), default=-1)
    width = len(str(top))
    lines = []
    for layer in range(top, -1, -1):
        line = f"{layer:>{width}} "
        named = False
        for name in sorted(n for n in height if height[n] == layer):
            if named and len(line) + 1 + len(name) > LIST_WIDTH:
                lines.append(line)
                line = " " * (width + 1)
            line += " " + name
            named = True
        lines.append(line)
    return lines


def check_doc(targets, doc, faults):
    """The page's layer list against the graph."""
    try:
        with open(doc, encoding="utf-8") as page:
            text = page.read().splitlines()
    except OSError as error:
        faults.append(f"{doc}: cannot be read ({error.strerror})")
        return
    start = next((i for i, line in enumerate(text) if line.strip() == LAYERS_HEADING), None)
    fence = None
    if start is not None:
        for i in range(start + 1, len(text)):
            if text[i].startswith("## "):
                break
            if text[i].startswith("```"):
                fence = i
                break
    end = None
    if fence is not None:
        end = next((i for i in range(fence + 1, len(text)) if text[i].startswith("```")), None)
    if end is None:
        faults.append(f'{doc}: no layer list (a fenced block under "{LAYERS_HEADING}")')
        return
    listed = text[fence + 1:end]
    wanted = layer_list(targets)
    if listed == wanted:
        return
    diff = difflib.unified_diff(listed, wanted, "listed", "graph", n=0, lineterm="")
    shown = [line for line in diff if not line.startswith(("---", "+++", "@@"))]
    faults.append(f"{doc}:{fence + 2}: the layer list differs from the module graph (as --layer-list "
                  f"prints it, - listed, + graph):\n" + "\n".join(f"    {line[0]} {line[1:]}" for line in shown))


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


def check_includes(targets, root, owner, reach, inside, faults):
    by_module = {}
    for path, name in owner.items():
        by_module.setdefault(name, []).append(path)
    for target in targets:
        name = target["name"]
        files = set(target["sources"])
        if target["kind"] == "module":
            files |= set(by_module.get(name, []))
        allowed = {name} | reach.get(name, set())
        allowed_inside = {name} | inside.get(name, set())
        pending = sorted(files)
        seen = set(pending)
        while pending:
            path = pending.pop(0)
            if not os.path.isfile(path):
                continue
            for number, text in includes(path):
                candidates = [os.path.join(root, text), os.path.join(os.path.dirname(path), text),
                              os.path.join(target["dir"], text)]
                candidates += [os.path.join(folder, text) for folder in target["includes"]]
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
                # A module's headers are what its dependents read: only its DEPS hold for them.
                interface = target["kind"] == "module" and path.endswith(HEADER_SUFFIXES)
                if module is None:
                    faults.append(f"{path}:{number}: includes {shown}, which belongs to no module")
                elif module not in allowed_inside:
                    faults.append(f"{path}:{number}: includes {shown} of module {module}, "
                                  f"but {name} does not depend on {module}")
                elif interface and module not in allowed:
                    faults.append(f"{path}:{number}: includes {shown} of module {module}, "
                                  f"which {name} depends on only in its sources")


def check_game_files(root, faults):
    """No loop of includes among the files of the game's own folder, a header and its source as one."""
    game = os.path.join(root, "game")
    edges = {}
    files = sorted(os.listdir(game)) if os.path.isdir(game) else []
    for file in files:
        path = os.path.join(game, file)
        if not file.endswith(HEADER_SUFFIXES + SOURCE_SUFFIXES) or not os.path.isfile(path):
            continue
        unit = os.path.splitext(path)[0]
        for number, text in includes(path):
            candidates = [os.path.join(root, text), os.path.join(game, text)]
            header = next((os.path.normpath(c) for c in candidates if os.path.isfile(c)), None)
            if header is None or os.path.dirname(header) != game:
                continue
            target = os.path.splitext(header)[0]
            if target != unit:
                edges.setdefault(unit, []).append((target, path, number, header))

    def way_back(start, goal):
        """The shortest chain of units from start to goal, or none."""
        came_from = {start: None}
        queue = [start]
        while queue:
            current = queue.pop(0)
            if current == goal:
                chain = [current]
                while came_from[chain[-1]] is not None:
                    chain.append(came_from[chain[-1]])
                return list(reversed(chain))
            for target, _, _, _ in edges.get(current, []):
                if target not in came_from:
                    came_from[target] = current
                    queue.append(target)
        return None

    for unit in sorted(edges):
        for target, path, number, header in edges[unit]:
            chain = way_back(target, unit)
            if chain is not None:
                shown = " -> ".join(os.path.relpath(u, root) for u in [unit] + chain)
                faults.append(f"{path}:{number}: includes {os.path.relpath(header, root)}, which leads back "
                              f"to it ({shown}), but a file of the game's folder includes only files below it")


def main(argv):
    usage = ("usage: check-modules.py [--doc <architecture page> | --layers | --layer-list] "
             "<module data> <source root>")
    args = argv[1:]
    mode = None
    doc = None
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option in ("--layers", "--layer-list") and mode is None and doc is None:
            mode = option
        elif option == "--doc" and args and mode is None and doc is None:
            doc = args.pop(0)
        else:
            print(usage, file=sys.stderr)
            return 2
    if len(args) != 2:
        print(usage, file=sys.stderr)
        return 2
    data_path, root = args[0], os.path.normpath(os.path.abspath(args[1]))
    if not os.path.isfile(data_path) or not os.path.isdir(root):
        print(f"check-modules: no module data at {data_path} or no folder {root}", file=sys.stderr)
        return 2
    targets = load(data_path)
    if mode == "--layers":
        print_layers(targets, root)
        return 0
    if mode == "--layer-list":
        print("\n".join(layer_list(targets)))
        return 0
    faults = []
    reach, inside = check_graph(targets, faults)
    check_includes(targets, root, owners(targets, root), reach, inside, faults)
    check_layers(targets, root, faults)
    check_game_files(root, faults)
    if doc is not None:
        check_doc(targets, doc, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-modules: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    listed = f"; {os.path.basename(doc)} lists the layers as they are" if doc is not None else ""
    print(f"check-modules: {sum(t['kind'] == 'module' for t in targets)} modules, "
          f"{len(targets)} targets, all includes follow the graph and the layer rules hold{listed}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
