#!/usr/bin/env python3
"""Lists the longest C++ function bodies under the given folders, longest first.

A rough reader, enough for a tree of this project's style: comments and string
literals are skipped, and a body is a brace at namespace or class level whose
head ends with a parameter list (optionally const, noexcept, override, a trailing
return type or a constructor's initialiser list). Lambdas count as part of the
function they stand in.

    python3 scripts/function_sizes.py [--most N] FOLDER...
"""
import re
import sys
from pathlib import Path

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\s*(\(.*\))?\s*$", re.S)
HEAD_END = re.compile(r"\)\s*(const|noexcept|override|final|mutable|\s|->\s*[\w:<>,\s*&]+)*$", re.S)


def strip(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            seg = text[i:n if j < 0 else j + 2]
            out.append("\n" * seg.count("\n"))
            i = n if j < 0 else j + 2
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            seg = text[i:n if end < 0 else end + len(m.group(1)) + 2]
            out.append('""' + "\n" * seg.count("\n"))
            i += len(seg)
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(path.read_text(encoding="utf-8", errors="replace"))
    stack, head_start, found = [], 0, []
    line = 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c in ";":
            if not any(k == "func" for k, _, _ in stack):
                head_start = i + 1
        elif c == "{":
            inside = any(k == "func" for k, _, _ in stack)
            head = text[head_start:i]
            head_flat = re.sub(r"\s+", " ", head).strip()
            kind = "block"
            if not inside:
                ctor_init = re.search(r"\)\s*(noexcept\s*)?:\s*[\w:]+\s*[({]", head) is not None
                if (HEAD_END.search(head) or ctor_init) and not CONTROL.search(head_flat) \
                        and not head_flat.startswith(("namespace", "struct", "class", "enum", "union")) \
                        and "=" not in head_flat.split("(")[0]:
                    kind = "func"
                elif re.match(r"^(template\s*<.*>\s*)?(struct|class|union|namespace)\b", head_flat) or head_flat in ("", "extern \"\""):
                    kind = "scope"
            name = head_flat.split("(")[0].split()[-1] if kind == "func" and head_flat.split("(")[0].split() else ""
            stack.append((kind, line, name))
            if not inside:
                head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "func":
                    found.append((line - start + 1, f"{path}:{start}", name))
            if not any(k == "func" for k, _, _ in stack):
                head_start = i + 1
    return found


def main(argv):
    most = 10
    if len(argv) > 1 and argv[0] == "--most":
        most, argv = int(argv[1]), argv[2:]
    rows = []
    for folder in argv:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                rows.extend(functions(path))
    for lines, where, name in sorted(rows, reverse=True)[:most]:
        print(f"{lines:5d}  {where}  {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
