#!/usr/bin/python3
"""Every T-SQL text of the program parses as T-SQL.

usage: check_tsql_parse.py MSSQL_FOLDER KNOWN_LIST

Parses every .sql file under MSSQL_FOLDER (so a new text is checked as soon as it lands) with
Debian's sqlfluff, dialect tsql, in this one process: sqlfluff takes seconds per statement
of the report, and starting it once per file would add its start-up to each.

Each file is cut into batches at GO lines and each batch into statements, and every statement
is parsed on its own, so a statement that sqlfluff cannot read does not hide the ones after it.
A placeholder :name is read as the variable @name: the server receives a parameter marker
there, which stands where an expression stands, as a variable does. A sqlcmd variable $(name),
in the scripts an administrator runs with sqlcmd, is read as the name itself.

KNOWN_LIST names the statements that are valid T-SQL but beyond this sqlfluff, one a line:
    file | first code line of the statement, or its beginning | why sqlfluff cannot parse it
The check fails on a statement that does not parse and is not listed, and on a listed
statement that now parses or is gone, so that the list stays true.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsql_text  # noqa: E402


def read_known(path):
    known = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split(" | ")]
            if len(parts) != 3 or not all(parts):
                sys.exit(f"{path}:{number}: expected 'file | statement | reason'")
            known.append({"file": parts[0], "start": parts[1], "reason": parts[2], "seen": False})
    return known


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, known_path = sys.argv[1], sys.argv[2]
    began = time.monotonic()
    from sqlfluff.core import FluffConfig, Linter
    import sqlfluff

    linter = Linter(config=FluffConfig(overrides={"dialect": "tsql", "templater": "raw"}))
    known = read_known(known_path)

    files = sorted(
        os.path.relpath(os.path.join(root, name), folder)
        for root, _, names in os.walk(folder)
        for name in names
        if name.endswith(".sql")
    )
    if not files:
        sys.exit(f"no .sql file under {folder}")

    failures, parsed, listed = [], 0, 0
    for rel in files:
        with open(os.path.join(folder, rel), encoding="utf-8") as f:
            text = f.read()
        file_began = time.monotonic()
        count = 0
        for batch_line, batch in tsql_text.batches(text):
            for offset, statement in tsql_text.statements(batch):
                count += 1
                line = batch_line + batch.count("\n", 0, offset)
                sql = tsql_text.replace_placeholders(
                    tsql_text.replace_sqlcmd_variables(statement), lambda name: "@" + name
                )
                first = tsql_text.code_lines(statement)[0]
                line += statement.count("\n", 0, statement.find(first))
                result = linter.parse_string(sql)
                # Positions in sqlfluff's messages count from the statement, not the file.
                problems = [re.sub(r"^Line \d+, Position \d+: ", "", v.desc()) for v in result.violations]
                if result.tree is not None and not problems:
                    problems = [
                        "unparsable: " + s.raw[:80]
                        for s in result.tree.recursive_crawl("unparsable")
                    ]
                entry = next(
                    (k for k in known if k["file"] == rel and first.startswith(k["start"])), None
                )
                if not problems:
                    parsed += 1
                    if entry:
                        failures.append(
                            f"{rel}:{line}: now parses, remove it from the list: {first}"
                        )
                        entry["seen"] = True
                elif entry:
                    listed += 1
                    entry["seen"] = True
                else:
                    failures.append(f"{rel}:{line}: does not parse: {first}")
                    failures.extend("    " + p for p in problems[:3])
        print(f"{rel}: {count} statements, {time.monotonic() - file_began:.1f} s")

    for k in known:
        if not k["seen"]:
            failures.append(f"listed but not found: {k['file']} | {k['start']}")

    print(
        f"sqlfluff {sqlfluff.__version__}, dialect tsql: {len(files)} files, {parsed} statements "
        f"parse, {listed} listed as beyond it, {time.monotonic() - began:.1f} s"
    )
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
