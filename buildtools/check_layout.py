#!/usr/bin/env python3
"""Fails when a source file includes a header from a library above its own.

Each top-level folder is one library. The five areas (recipients, transfer, sending, content, tools) are
two: the folder itself holds the area's logic, which links no widget library, and its forms/ subfolder
holds the windows on top of that logic. mail/print/ (the message printer) is a library of its own above
the widget-free mail library. A library may include only the libraries listed for it below.

Logic may include what its library links (core, com, mail, the logic of the areas it stands on): never
ui/, editor/, mail/print/ or any forms/. The windows of an area may include their own logic, ui/ and
what the windows' library links (editor/, mail/print/, the windows of the areas it stands on). Tests and benchmarks under tests/X or bench/X (tests/X/forms, tests/mail/print) follow
the rules of what they test, plus their own support folders.

An include is read as the compiler finds it: "<dir/X.h>" and "dir/X.h" from the top of the tree,
"../dir/X.h" and a quoted path that exists beside the including file from that file's folder. Logic
includes no header of a widget library (Qt Widgets, Qt PrintSupport, QtWebEngine), by its module path
("<QtWidgets/QWidget>") or by its class name alone ("<QWidget>", found in the Qt headers' folders).
"""
import functools
import os
import re
import subprocess
import sys

# What each library may include: itself and what it links (directly or through the libraries it links,
# as their CMakeLists.txt say). Logic never reaches ui/, editor/, mail/print/ or any forms/.
LOWER = {
    "core": {"core"},
    "com": {"com"},
    "dnsresolver": {"com", "dnsresolver"},
    "mail": {"core", "mail"},
    "mail/print": {"core", "mail", "mail/print"},
    "ui": {"core", "ui"},
    "editor": {"core", "ui", "editor"},
    "recipients": {"core", "recipients"},
    "transfer": {"core", "recipients", "transfer"},
    "sending": {"core", "mail", "recipients", "sending"},
    "content": {"core", "content"},
    "tools": {"core", "com", "mail", "recipients", "sending", "tools"},
}
# The windows of an area use its logic, ui/ and the windows their own libraries link.
FORMS_LINK = {
    "recipients": set(),
    "transfer": {"recipients/forms"},
    "sending": {"recipients/forms", "editor"},
    "content": {"recipients/forms", "editor"},
    "tools": {"sending/forms", "mail/print", "editor"},
}
for area in ("recipients", "transfer", "sending", "content", "tools"):  # each after the ones it links
    uses = set(LOWER[area]) | {"ui", area + "/forms"}
    for library in FORMS_LINK[area]:
        uses |= LOWER[library] | {library}
    LOWER[area + "/forms"] = uses
EVERYTHING = set(LOWER) | {"app"}
LOWER["app"] = EVERYTHING
LOWER["buildtools"] = EVERYTHING | {"buildtools"}
LIBRARIES = EVERYTHING | {"buildtools"}

LOGIC = {"core", "com", "dnsresolver", "mail", "recipients", "transfer", "sending", "content", "tools"}
WIDGET_MODULE = re.compile(r"Qt\w*Widgets|QtPrintSupport|QtWebEngine\w*")

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:<([^>]+)>|"([^"]+)")')


@functools.lru_cache(maxsize=None)
def qt_modules():
    """Each Qt header's name (QWidget, QtWidgets) -> the module folder that holds it."""
    # Without the folder a widget class named alone would pass unseen: no answer is a failure.
    headers = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_HEADERS"], capture_output=True, text=True,
                             check=True).stdout.strip()
    modules = {}
    for module in sorted(os.listdir(headers)):
        if os.path.isdir(os.path.join(headers, module)):
            for name in os.listdir(os.path.join(headers, module)):
                if not name.endswith(".h"):
                    modules.setdefault(name, module)
    return modules


def included_path(root, rel_folder, match):
    """The tree-relative path an include names (None when it leaves the tree), and whether it came in <>."""
    angled, quoted = match.group(1), match.group(2)
    header = angled or quoted
    beside = os.path.normpath(os.path.join(rel_folder, header))
    if quoted and (header.startswith(("./", "../")) or os.path.isfile(os.path.join(root, beside))):
        header = beside
    header = os.path.normpath(header)
    return (None if header.startswith("..") else header), bool(angled)


def widget_module(header):
    """The widget library a <...> include belongs to, or None."""
    module = header.split("/")[0] if "/" in header else qt_modules().get(header)
    return module if module and WIDGET_MODULE.fullmatch(module) else None


def library_of(folder):
    """The library a folder path (without file name) belongs to, or None outside the libraries."""
    parts = folder.split("/")
    if len(parts) >= 2 and parts[1] in ("forms", "print") and "/".join(parts[:2]) in LOWER:
        return "/".join(parts[:2])
    return parts[0] if parts[0] in LIBRARIES else None


def tested_library(path):
    """The library a file belongs to, or the one a test or benchmark tests."""
    parts = path.split("/")
    if parts[0] in ("tests", "bench"):
        return library_of("/".join(parts[1:-1])) if len(parts) > 2 else None
    return library_of("/".join(parts[:-1]))


def allowed_for(path):
    parts = path.split("/")
    if parts[0] in ("tests", "bench"):
        tested = library_of("/".join(parts[1:-1])) if len(parts) > 2 else None
        base = LOWER.get(tested, EVERYTHING) if tested else EVERYTHING
        # A test may also read back through the widget-free mail library what it made (the content
        # tests send a filled-in template through it).
        return base | {parts[0]} | ({"mail"} if parts[0] == "tests" else set())
    own = library_of("/".join(parts[:-1]))
    return LOWER.get(own) if own else None


def faults_in(root):
    faults = []
    for folder, _, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.split("/")[0] in ("build", ".git") or rel_folder.startswith("build"):
            continue
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name))
            allowed = allowed_for(rel)
            if allowed is None:
                continue
            logic = tested_library(rel) in LOGIC
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if match:
                        faults += include_faults(f"{rel}:{number}", included_path(root, os.path.dirname(rel), match),
                                                 allowed, logic)
    return faults


def include_faults(where, included, allowed, logic):
    header, angled = included
    if header is None:
        return []
    target = library_of(os.path.dirname(header)) if "/" in header else None
    if target in LIBRARIES and target not in allowed:
        return [f"{where}: includes {os.path.dirname(header)}/, above its own library"]
    module = widget_module(header) if angled and logic else None
    return [f"{where}: includes {header} of {module}, a widget library, in logic"] if module else []


def main(root):
    faults = faults_in(root)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} includes break the layout" if faults else
          "layout: every include points down, and logic includes no widget header")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
