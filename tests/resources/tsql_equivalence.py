#!/usr/bin/python3
"""The T-SQL and the SQLite texts of the report and the lookup give the same rows.

usage: tsql_equivalence.py REPORT_FIXTURE_DB_TOOL SQL_FOLDER SCRATCH_FOLDER

No SQL Server runs here, so the T-SQL texts are translated to SQLite (tsql_sqlite.py, which
says what stands in for what) and run beside the SQLite texts on the report fixture of the C++
tests (tests/fixtures/README.md), written by REPORT_FIXTURE_DB_TOOL, for the same parameters.

What this cannot show, and only a real server can (the tests that run with TARNWICK_TEST_MSSQL):
- how the server converts the date-time texts. The translation reads style 120 as year, month,
  day with seconds optional, which is what the server is documented and assumed to do under
  every login language; it cannot show the server doing it.
- its collation. Comparisons here fold ASCII case only and count trailing blanks; the server's
  default collation folds every letter and ignores trailing blanks.
- datetime rounding to 1/300 s, the row order the server chooses where the text sets none, and
  its plans.
"""

import os
import shutil
import sqlite3
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsql_sqlite  # noqa: E402
import tsql_text  # noqa: E402

# Report ranges: (what the case shows, pDTStart, pDTStop, rows the report has).
REPORT_CASES = [
    ("the fixture's month", "2024-03-01 00:00", "2024-03-31 23:59", 24),
    ("start later than stop", "2024-03-31 00:00", "2024-03-01 00:00", 0),
    ("stop minute: 23:59:00 and 23:59:00.000 in, :30 and .500 out", "2024-03-31 23:59",
     "2024-03-31 23:59", 3),
    ("a fraction after the start minute is in", "2024-02-29 23:59", "2024-03-01 00:00", 2),
    ("equal times in registration order, 13:00:01 out", "2024-03-12 12:00",
     "2024-03-13 13:00", 3),
    ("a day above 12 in both bounds", "2024-03-13 00:00", "2024-03-15 23:59", 6),
    ("the whole year", "2024-01-01 00:00", "2024-12-31 23:59", 28),
]

# Lookups: (what the case shows, pMediaID, pDateTime, pIDHACT, pTermID, pIDHACTHex, pRegType,
# rows the T-SQL text gives).
LOOKUP_CASES = [
    ("REG1 event A6 with its configured name", "000000A6", "2024-03-05 14:07:09", 15, 1, "0F", 0, 1),
    ("assignment in force from earlier that day", "12345678", "2024-03-15 16:30:00", 2, 1, "02", 0, 1),
    ("assignment starting at this instant is in force", "12345678", "2024-03-15 08:00:00", 2, 1,
     "02", 0, 1),
    ("a second before any assignment of the code", "12345678", "2024-03-15 07:59:59", 2, 1, "02",
     0, 1),
    ("assignments before and after: the earlier one", "12345678", "2024-03-05 08:00:00", 1, 1,
     "01", 0, 1),
    ("a day above 12 in December", "12345678", "2024-12-13 10:00:00", 1, 1, "01", 0, 1),
    ("REG2 card read 7F: no event name", "12345678", "2024-03-26 08:05:00", 127, 12, "7F", 1, 1),
    ("REG2 alarm AE with its name", "00000000", "2024-03-25 22:10:00", 174, 12, "AE", 1, 1),
    ("REG2 code in lower case", "00000000", "2024-03-25 22:10:00", 174, 12, "ae", 1, 1),
    ("card with blanks in lower case", " c0ffee01 ", "2024-03-06 12:00:00", 2, 2, "02", 0, 1),
    ("12-character card as sent: no person", "XX87654321YY", "2024-03-20 09:15:00", 1, 1, "01",
     0, 1),
    ("12-character card matched on its middle", "87654321", "2024-03-20 09:15:00", 1, 1, "01",
     0, 1),
    ("card id over 50 characters is cut", "8" * 60, "2024-03-20 09:15:00", 1, 1, "01", 0, 1),
    ("unknown terminal: no row", "12345678", "2024-03-05 14:07:09", 1, 99, "01", 0, 0),
    ("message of another format: no row", "12345678", "2024-03-05 14:07:09", -1, -1, "01", -1, 0),
]
LOOKUP_PARAMETERS = ["pMediaID", "pDateTime", "pIDHACT", "pTermID", "pIDHACTHex", "pRegType"]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def zone_order(rows):
    """rows with each run of rows that differ only in their last column (the zones of one
    door, which the report may give in either order) sorted by it."""
    out, i = [], 0
    while i < len(rows):
        j = i
        while j < len(rows) and rows[j][:-1] == rows[i][:-1]:
            j += 1
        out.extend(sorted(rows[i:j], key=lambda r: (r[-1] is not None, r[-1] or "")))
        i = j
    return out


class Check:
    def __init__(self):
        self.failures = 0
        self.passed = 0

    def expect(self, ok, what, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures += 1
            print(f"FAIL {what}" + (f"\n    {detail}" if detail else ""))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, sql, scratch = sys.argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    db_path = os.path.join(scratch, "fixture.db")
    subprocess.run([tool, db_path], check=True)

    conn = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    tsql_sqlite.add_functions(conn)
    dt_columns = tsql_sqlite.datetime_columns(read(os.path.join(sql, "mssql", "schema.sql")))
    check = Check()

    def run_both(name, params):
        lite = conn.execute(read(os.path.join(sql, "sqlite", name + ".sql")), params)
        lite_rows = lite.fetchall()
        tsql = tsql_text.replace_placeholders(
            read(os.path.join(sql, "mssql", name + ".sql")),
            lambda p: tsql_sqlite.sql_literal(params[p]),
        )
        translated = conn.execute(tsql_sqlite.translate(tsql, dt_columns))
        columns = ([d[0] for d in lite.description], [d[0] for d in translated.description])
        return lite_rows, translated.fetchall(), columns

    for label, start, stop, count in REPORT_CASES:
        what = f"report, {label} ({start} .. {stop})"
        lite, tsql, (lite_cols, tsql_cols) = run_both("report", {"pDTStart": start, "pDTStop": stop})
        check.expect(lite_cols == tsql_cols, what + ": columns", f"{lite_cols} / {tsql_cols}")
        check.expect(len(tsql) == count, what + f": {count} rows", f"T-SQL gave {len(tsql)}")
        check.expect(
            zone_order(lite) == zone_order(tsql),
            what + ": same rows in the same order",
            "\n    ".join(f"sqlite {a!r}\n    t-sql  {b!r}" for a, b in zip(lite, tsql) if a != b)
            or f"{len(lite)} / {len(tsql)} rows",
        )

    for case in LOOKUP_CASES:
        label, count = case[0], case[-1]
        params = dict(zip(LOOKUP_PARAMETERS, case[1:-1]))
        what = f"lookup, {label}"
        lite, tsql, (lite_cols, tsql_cols) = run_both("lookup", params)
        check.expect(lite_cols == tsql_cols, what + ": columns", f"{lite_cols} / {tsql_cols}")
        check.expect(len(tsql) == count, what + f": {count} rows", f"T-SQL gave {len(tsql)}")
        # The program reads the first row; the T-SQL text sets no order, so any of its rows may
        # come first, and the SQLite text's one row must be among them.
        check.expect(
            (not lite and not tsql) or (len(lite) == 1 and lite[0] in tsql),
            what + ": the SQLite row is a T-SQL row",
            f"sqlite {lite!r}\n    t-sql  {tsql!r}",
        )

    conn.close()
    print(f"{check.passed} passed, {check.failures} failed")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
