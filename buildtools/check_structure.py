#!/usr/bin/env python3
"""Fails on the structural debts the code once had, so they do not come back.

- No mutable global: no variable at namespace scope and no static member that is not const, in any file
  (clang-tidy's cppcoreguidelines-avoid-non-const-global-variables). A window hands its result back as a
  return value and a switch goes to the code that reads it as a parameter. The few pieces of file-local
  state in ALLOWED_GLOBALS pass while they stay file-local (an anonymous namespace or static).
  Universal Ctags finds the candidates (every variable at namespace scope and every static member whose
  type is not const at every level); clang-tidy judges the files that have one, with the build's
  compile_commands.json. Function-local statics are not globals here.
- A window never looks up another window's controls by object name: no findChild on the window a
  window was opened from (a receiver named like a window, a parent or the application).
- The send path switches on named codes: no bare-number case label in the files that once had them.
  The SMTP calls return a SendStatus, which a bare number does not compare with, so the compiler holds
  their callers to the names.
- No function, member function or lambda is longer than 120 lines, as Universal Ctags measures it.
"""
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

MAX_FUNCTION_LINES = 120
# A case label that is a bare number hides which code it means; a result switches on its named type.
# Only these numbers are let through, where they are a numeric contract of their own and why.
NUMBERED_CASES = {
    "dnsresolver/Network.cpp": ({"0"}, "errno 0, no error, in the socket error mapping"),
    "mail/MimeBody.cpp": ({"1", "2", "7"}, "the transfer-encoding numbers the mail calls take"),
    "tools/NetworkTools.cpp": ({"-87", "-5", "-3", "-1", "0"}, "the DNS component's MX lookup results"),
}
# File-local state that belongs to the whole process by its nature, and why.
ALLOWED_GLOBALS = {
    ("dnsresolver/Module.cpp", "g_lockCount"): "the module's lock count, which DllCanUnloadNow answers from",
    ("mail/MailCharsets.cpp", "descriptors"): "each thread's cache of charset converters",
    ("com/Registry.cpp", "t_notes"): "what each thread's last registry read left out, for RegistryNotes()",
    ("core/DatabaseCheck.cpp", "failuresSoFar"): "a count of failed checks that the tests read",
    ("mail/FileContent.cpp", "g_encodings"): "a count of file encodings that the tests read",
    ("mail/Message.cpp", "registry"): "the table of the handles given out for loaded messages",
    ("mail/Message.cpp", "registryLock"): "the lock of that table",
    ("mail/Message.cpp", "nextHandle"): "the next handle of that table",
}
GLOBALS_CHECK = "cppcoreguidelines-avoid-non-const-global-variables"
TIDY_TIMEOUT_S = 300
TIDY_LINE = re.compile(r"^(.*?):(\d+):\d+: (warning|error): (.*?)(?: \[[\w.,-]+\])?$")
TIDY_GLOBAL = re.compile(r"variable '([^']+)' (?:is non-const and globally accessible|provides global access)")
FOREIGN_FINDCHILD = re.compile(
    r"(\w*(?:window|parent|mainform|toplevel)\w*(?:\(\))?|qApp|QApplication::\w+\(\))\s*(?:->|\.)\s*findChild\s*<",
    re.IGNORECASE)
BARE_CASE = re.compile(r"^\s*case\s+(-?\d+)\s*:")


def ctags(root, rels):
    """The tags of the files by file: functions (lambdas too), classes, variables and members."""
    # Debian's universal-ctags installs it as ctags-universal, and as ctags where no other ctags is.
    program = "ctags-universal" if shutil.which("ctags-universal") else "ctags"
    command = [program, "--language-force=C++", "--kinds-C++=cfmsuvx", "--fields=+ne", "--fields-C++=+{properties}",
               "--output-format=json", "-L", "-", "-f", "-"]
    out = subprocess.run(command, input="\n".join(rels), cwd=root, capture_output=True, text=True, check=True).stdout
    tags = collections.defaultdict(list)
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag":
            tags[tag["path"]].append(tag)
    return tags


def functions(tags):
    return [tag for tag in tags if tag["kind"] == "function" and "end" in tag]


def function_faults(rel, tags):
    faults = []
    for tag in functions(tags):
        length = tag["end"] - tag["line"] + 1
        if length > MAX_FUNCTION_LINES:
            name = "a lambda" if tag["name"].startswith("__anon") else tag["name"]
            faults.append(f"{rel}:{tag['line']}: {name} has {length} lines (at most {MAX_FUNCTION_LINES})")
    return faults


def plainly_const(tag, line):
    """Const at every level of its type (ctags leaves constexpr out of the type, the line has it)."""
    if re.search(r"\bconstexpr\b", line):
        return True
    levels = re.split(r"[*&]", re.sub(r"<.*>", "", tag.get("typeref", "")))
    return all(re.search(r"\bconst\b", level) for level in levels)


def file_local(tag):
    return "__anon" in tag.get("scope", "") or "static" in tag.get("properties", "").split(",")


def global_candidates(tags, lines):
    classes = [(tag["line"], tag.get("end", tag["line"])) for tag in tags if tag["kind"] in ("class", "struct", "union")]
    candidates = []
    for tag in tags:
        static_member = tag["kind"] == "member" and (
            "static" in tag.get("properties", "").split(",") or
            not any(start <= tag["line"] <= end for start, end in classes))  # defined outside its class
        if (tag["kind"] in ("variable", "externvar") or static_member) and \
                not plainly_const(tag, lines[tag["line"] - 1] if tag["line"] <= len(lines) else ""):
            candidates.append(tag)
    return candidates


def allowed(rel, tag):
    return (rel, tag["name"]) in ALLOWED_GLOBALS and file_local(tag)


def tidy(root, build, rel):
    """clang-tidy's complaints about the file's globals: (line, name) of each, or the error that stopped it."""
    command = ["clang-tidy", "--quiet", f"--checks=-*,{GLOBALS_CHECK}", os.path.join(root, rel)]
    command += ["-p", build] if build else ["--", "-std=c++20", "-xc++", f"-I{root}"]
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=TIDY_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return [], [f"{rel}: clang-tidy did not finish within {TIDY_TIMEOUT_S} s"]
    found, errors = [], []
    for line in run.stdout.splitlines():
        match = TIDY_LINE.match(line)
        if not match:
            continue
        if match.group(3) == "error":
            errors.append(f"{rel}: clang-tidy cannot read it: {match.group(4)}")
            continue
        variable = TIDY_GLOBAL.search(match.group(4))
        if variable and os.path.samefile(match.group(1), os.path.join(root, rel)):
            found.append((int(match.group(2)), variable.group(1)))
    # A run that failed without naming why (a crash, a bad option) judged nothing: it is no pass.
    if run.returncode != 0 and not errors:
        errors.append(f"{rel}: clang-tidy failed ({run.returncode}): {run.stderr.strip()[-300:]}")
    return found, errors


def global_faults(root, build, judged):
    """judged: file -> its tags, for the files that hold a candidate clang-tidy must judge."""
    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        answers = {rel: pool.submit(tidy, root, build, rel) for rel in sorted(judged)}
    for rel, answer in answers.items():
        found, errors = answer.result()
        faults += errors
        tags = judged[rel]
        named = set()
        for line, name in found:
            inside_function = any(tag["line"] < line <= tag["end"] for tag in functions(tags))
            tag = next((tag for tag in tags if tag["name"] == name and tag["kind"] != "function"), {"name": name})
            if inside_function or allowed(rel, tag) or name in named:
                continue
            named.add(name)
            faults.append(f"{rel}:{line}: '{name}' is a mutable global (pass it, or keep it in an object)")
    return faults


def line_faults(rel, lines):
    faults = []
    for number, line in enumerate(lines, 1):
        if FOREIGN_FINDCHILD.search(line):
            faults.append(f"{rel}:{number}: looks up another window's control by name (ask its interface)")
        case = BARE_CASE.match(line)
        if case and case.group(1) not in NUMBERED_CASES.get(rel, (set(),))[0]:
            faults.append(f"{rel}:{number}: a case label that is a bare number (switch on the named code)")
    return faults


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        top = rel_folder.split("/")[0]
        if top in ("tests", "bench", ".git") or top.startswith("build"):
            dirs[:] = []
            continue
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.normpath(os.path.join(rel_folder, name))


def faults_in(root, build=None):
    rels = sorted(sources(root))
    tags = ctags(root, rels)
    faults, judged = [], {}
    for rel in rels:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
            lines = source.read().splitlines()
        faults += line_faults(rel, lines) + function_faults(rel, tags[rel])
        if any(not allowed(rel, tag) for tag in global_candidates(tags[rel], lines)):
            judged[rel] = tags[rel]
    return faults + global_faults(root, build, judged)


def main(root, build):
    faults = faults_in(root, build)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} structural faults" if faults else "structure: no mutable globals, foreign look-ups, "
          "bare-number cases or functions over 120 lines")
    return 1 if faults else 0


if __name__ == "__main__":
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    build_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(tree, "build")
    if not os.path.isfile(os.path.join(build_dir, "compile_commands.json")):
        sys.exit(f"no compile_commands.json in {build_dir}: configure the build first")
    sys.exit(main(tree, build_dir))
