#!/usr/bin/env python3
"""Replaces bare result codes with their TK_ERR_/TK_WARN_ names in the C++
sources of src/ and apps/: `return NNN;`, comparisons (== != against a code),
`case NNN:`, assignments of a code to a result variable, and the code
arguments of the library's message functions. Comments and string literals
are left alone. Re-runnable: names are never touched again.

    tools/name_codes.py ROOT [--check]   (--check: list what would change, exit 1 if any)
"""
import re, sys, pathlib

root = pathlib.Path(sys.argv[1])
check = "--check" in sys.argv
header = (root / "include" / "queltah.h").read_text()
names = {int(n): name for name, n in re.findall(r"#define (TK_(?:ERR|WARN)_\w+) (\d+)", header)}
errors = {c: n for c, n in names.items() if c > 100}

CODE = r"(?P<c>[1-3]\d\d)\b"
RESULT_VARS = r"(?:code|result|rc|err|error|status|stepResult|retval|ret|r|out\.error|row\[\"code\"\])"
patterns = [
    re.compile(r"(?P<p>\breturn\s+)" + CODE + r"(?=\s*;)"),
    re.compile(r"(?P<p>\breturn\s+\w[\w\s\(\)\.\->]*\?\s*)" + CODE),  # return cond ? NNN : ...
    re.compile(r"(?P<p>\?\s*)" + CODE + r"(?=\s*:)"),
    re.compile(r"(?P<p>:\s*)" + CODE + r"(?=\s*;)"),                    # ... : NNN;
    re.compile(r"(?P<p>[=!]=\s*)" + CODE),
    re.compile(r"(?P<p>\bcase\s+)" + CODE + r"(?=\s*:)"),
    re.compile(r"(?P<p>\b" + RESULT_VARS + r"\s*=\s*)" + CODE + r"(?=\s*;)"),
    re.compile(r"(?P<p>\b(?:writeErrorMessage|reportInputError|noteInputError|inputErrorFormat|"
               r"errorText|explainFailure|raiseCode)\((?:pr,\s*)?)" + CODE),
    re.compile(r"(?P<p>\bstd::max\(\s*\w+\s*,\s*)" + CODE),
]

def code_part(line):
    """Index where the line's code ends (a // comment outside strings)."""
    in_str = None
    i = 0
    while i < len(line):
        ch = line[i]
        if in_str:
            if ch == "\\":
                i += 2
                continue
            if ch == in_str:
                in_str = None
        elif ch in "\"'":
            in_str = ch
        elif line.startswith("//", i) or line.startswith("/*", i):
            return i
        i += 1
    return len(line)

def strings_mask(code):
    """Spans of string and character literals in a code fragment."""
    return [m.span() for m in re.finditer(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', code)]

def rename(line):
    end = code_part(line)
    code, rest = line[:end], line[end:]
    if code.lstrip().startswith(("#", "*")):
        return line
    spans = strings_mask(code)
    def inside(pos):
        return any(a <= pos < b for a, b in spans)
    for pat in patterns:
        def sub(m):
            c = int(m.group("c"))
            if c not in errors or inside(m.start("c")):
                return m.group(0)
            return m.group("p") + errors[c]
        code = pat.sub(sub, code)
    return code + rest

changed = []
for sub in ("src", "apps"):
    for path in sorted((root / sub).rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        text = path.read_text()
        lines = text.split("\n")
        new = [rename(l) for l in lines]
        if new != lines:
            changed.append(path)
            if check:
                for a, b in zip(lines, new):
                    if a != b:
                        print(f"{path.relative_to(root)}: {a.strip()}  ->  {b.strip()}")
            else:
                path.write_text("\n".join(new))
print(f"{len(changed)} files {'would change' if check else 'changed'}", file=sys.stderr)
sys.exit(1 if check and changed else 0)
