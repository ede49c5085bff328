#!/usr/bin/env python3
"""The structure check on small trees: what it must refuse and what it must let through."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "buildtools"))
import check_structure  # noqa: E402


# A body of n lines; with two lines of signature and the closing brace, 118 makes 121 lines.
def body(n, indent="    "):
    return f"{indent}a += b;\n" * n


def function(name, body_lines):
    return f"void {name}(int a,\n         int b) {{\n" + body(body_lines) + "}\n"


LONG = 118
# Each planted file (its path, its text) gives exactly one fault.
REFUSED = [
    ("recipients/forms/HandBack.h", "inline bool RecipientAdded = false;\n"),
    ("content/forms/X.h", "#include <string>\ninline std::string TableHtml;\n"),
    ("content/forms/X.h", "#include <vector>\nextern std::vector<int> Rows;\n"),
    ("content/X.h", "inline bool Flag = false;\n"),
    ("core/Globals.h", "#pragma once\n// Read by several windows.\ninline bool TipForced = false;\n"),
    ("core/X.h", 'inline const char* Name = "x";\n'),
    ("mail/X.cpp", "static int counter = 0;\n"),
    ("mail/X.cpp", "#include <map>\nnamespace {\nstd::map<int, int> cache;\n} // namespace\n"),
    ("mail/X.h", "struct Cache {\n    static inline int hits = 0;\n};\n"),
    ("mail/X.cpp", "struct Cache {\n    static int hits;\n};\nint Cache::hits = 0;\n"),
    ("mail/X.cpp", "namespace {\nint* const pointer = new int;\n}\n"),
    ("mail/X.cpp", "thread_local int t_count = 0;\n"),
    ("mail/MailCharsets.cpp", "thread_local int descriptors;\n"),  # allowed only while file-local
    ("sending/forms/SendChecks.cpp", "    w = window->findChild<QWidget*>(name);\n"),
    ("sending/forms/X.cpp", "    parentWidget()->findChild<QLineEdit*>(QStringLiteral(\"Subject\"));\n"),
    ("tools/MessageFiles.cpp", "    case 206:\n"),
    ("sending/SendRun.cpp", "    case -1: return;\n"),
    ("tools/Other.cpp", "    case 20:\n"),
    ("mail/MimeBody.cpp", "    case 20:\n"),
    ("a/Long.cpp", function("Long", LONG)),
    ("a/Long.h", "class Window {\n    void Build(int a,\n               int b) {\n" + body(LONG, " " * 8) + "    }\n};\n"),
    ("a/Long.cpp", "namespace {\nclass Local {\n    void Run(int a,\n             int b) {\n" + body(LONG, " " * 8) +
     "    }\n};\n} // namespace\n"),
    ("a/Long.cpp", "auto sort = [](int a,\n               int b) {\n" + body(LONG) + "};\n"),
]
LET_THROUGH = [
    ("content/forms/X.h", 'inline constexpr int Rows = 5;\ninline const char* const Name = "x";\nstatic const int K = 1;\n'
     "const char* const Captions[] = {\"a\"};\nstruct S {\n    static constexpr int n = 1;\n    static const int m = 2;\n"
     "    int member = 0;\n    mutable int seen = 0;\n};\n"),
    ("content/forms/X.h", "inline void ShowTable(int parent);\ninline int Text() { return {}; }\n"),
    ("mail/X.cpp", "int& Hits() {\n    static int hits = 0;\n    static int* last = nullptr;\n    return hits;\n}\n"),
    ("mail/MailCharsets.cpp", "namespace {\nthread_local int descriptors;\n} // namespace\n"),
    ("ui/PrintDialog.cpp", "    dialog.findChild<QWidget*>(name);\n    findChild<QPushButton*>(n);\n"),
    ("mail/MimeBody.cpp", "    case 7:\n"),
    ("tools/NetworkTools.cpp", "    case -87:\n"),
    ("tools/MessageFiles.cpp", "    case MessageFileResult::Printed:\n"),
    ("a/Short.cpp", function("Short", LONG - 1)),
    ("a/Table.cpp", "const int Rows[] = {\n" + "    1,\n" * 200 + "};\n"),
    ("a/Ns.cpp", "namespace {\n" + "".join(f"constexpr int x{i} = {i};\n" for i in range(200)) + "}\n"),
]


class StructureRules(unittest.TestCase):
    def faults(self, rel, text):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as out:
                out.write(text)
            return check_structure.faults_in(root)

    def test_refused(self):
        for rel, text in REFUSED:
            with self.subTest(rel=rel, text=text[:60]):
                faults = self.faults(rel, text)
                self.assertEqual(len(faults), 1, faults)

    def test_let_through(self):
        for rel, text in LET_THROUGH:
            with self.subTest(rel=rel, text=text[:60]):
                self.assertEqual(self.faults(rel, text), [])

    def test_a_clang_tidy_that_fails_is_no_pass(self):
        # A crash with nothing on its output must not read as "no globals found".
        with tempfile.TemporaryDirectory() as tools:
            fake = os.path.join(tools, "clang-tidy")
            with open(fake, "w", encoding="utf-8") as out:
                out.write("#!/bin/sh\nexit 134\n")
            os.chmod(fake, 0o755)
            path = os.environ["PATH"]
            os.environ["PATH"] = tools + os.pathsep + path
            try:
                faults = self.faults("mail/X.cpp", "int counter = 0;\n")
            finally:
                os.environ["PATH"] = path
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("clang-tidy failed (134)", faults[0])


if __name__ == "__main__":
    unittest.main()
