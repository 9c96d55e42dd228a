#!/usr/bin/env python3
"""Checks the layering of the source tree from its #include lines.

- gui/ includes only gui/ and the platform layer's own interfaces, never a
  display backend;
- inside gui/ the modules (a header with its source) include one another
  without a cycle, so application, forms and controls stand in layers;
- only platform/x11/ includes X headers, only faces/ includes libjpeg, only
  platform/linux/ includes FreeType or fontconfig, only the AT-SPI module
  (platform/atspi/module/) includes sd-bus (libsystemd), and nothing of the
  program includes the module's headers; only platform/win32/ includes
  windows.h;
- platform/ is laid out by system: its root holds the interfaces and the
  code every system shares, and includes only the C++ library; each folder
  below it is one of the known systems, and a file named for a system
  (clock_linux.cpp, clock_win32.cpp) lives in that system's folder;
- nothing in gui/ but the application object itself uses the process-wide
  Application.

Prints each breach and exits 1 when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
include = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
problems = []


def sources(folder):
    return sorted(p for p in (root / folder).rglob("*") if p.suffix in (".h", ".cpp"))


def includes(path):
    return include.findall(path.read_text(encoding="utf-8", errors="replace"))


def rel(path):
    return path.relative_to(root).as_posix()


systems = ("linux", "win32", "x11", "atspi", "headless")
backends = tuple(f"platform/{name}/" for name in systems)
graph = {}
for path in sources("gui"):
    module = path.with_suffix("").name
    for inc in includes(path):
        if inc.startswith("gui/"):
            target = pathlib.PurePosixPath(inc).with_suffix("").name
            if target != module:
                graph.setdefault(module, set()).add(target)
        elif inc.startswith("platform/"):
            if inc.startswith(backends):
                problems.append(f"{rel(path)} includes the display backend {inc}")
        elif "/" in inc:
            problems.append(f"{rel(path)} includes {inc}, outside the class library and the platform layer")
    text = path.read_text(encoding="utf-8")
    if module != "application" and re.search(r"\bApplication\b(?!\w)", re.sub(r"//.*", "", text)):
        problems.append(f"{rel(path)} uses the process-wide Application")

# Cycles among gui/ modules, by depth-first search.
state = {}


def visit(node, trail):
    state[node] = "open"
    for nxt in sorted(graph.get(node, ())):
        if state.get(nxt) == "open":
            cycle = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
            problems.append("gui/ modules include one another in a circle: " + " -> ".join(cycle))
        elif nxt not in state:
            visit(nxt, trail + [nxt])
    state[node] = "done"


for node in sorted(graph):
    if node not in state:
        visit(node, [node])

owners = [
    (re.compile(r"^X11/"), "platform/x11/"),
    (re.compile(r"^(windows|windowsx|winuser|wingdi)\.h$", re.I), "platform/win32/"),
    (re.compile(r"^(jpeglib|jerror|jconfig|jmorecfg)\.h$"), "faces/"),
    (re.compile(r"^(ft2build\.h|freetype/|fontconfig/)"), "platform/linux/"),
    (re.compile(r"^systemd/"), "platform/atspi/module/"),
]
for folder in ("app", "ui", "dice", "faces", "gui", "platform"):
    for path in sources(folder):
        for inc in includes(path):
            for pattern, owner in owners:
                if pattern.search(inc) and not rel(path).startswith(owner) and not rel(path).startswith("faces/tool/"):
                    problems.append(f"{rel(path)} includes {inc}, which only {owner} may")

# The AT-SPI module is a binary of its own: the program reaches it only
# through the C boundary (platform/atspi/module_abi.h), never its headers.
module = "platform/atspi/module/"
for folder in ("app", "ui", "dice", "faces", "gui", "platform"):
    for path in sources(folder):
        if not rel(path).startswith(module):
            for inc in includes(path):
                if inc.startswith(module):
                    problems.append(f"{rel(path)} includes {inc}, of the AT-SPI module, which the program reaches "
                                    "only through platform/atspi/module_abi.h")

# The one axis of platform/: the root is system-neutral, every folder a system.
platform = root / "platform"
for path in sorted(platform.iterdir()):
    if path.is_dir() and path.name not in systems:
        problems.append(f"{rel(path)}/ is not one of platform/'s systems ({', '.join(systems)})")
for path in sources("platform"):
    folder = path.relative_to(platform).parts[0] if path.parent != platform else None
    named = re.search(r"_(linux|win32)$", path.stem)
    if named and folder != named.group(1):
        problems.append(f"{rel(path)} is named for {named.group(1)} but lives outside platform/{named.group(1)}/")
    if folder is None:
        for inc in includes(path):
            if not inc.startswith("platform/") and ("." in inc or "/" in inc):
                problems.append(f"{rel(path)} includes {inc}; platform/'s root includes only the C++ library")

for p in problems:
    print(p)
print(f"{len(graph)} gui/ modules checked; {len(problems)} problems")
sys.exit(1 if problems else 0)
