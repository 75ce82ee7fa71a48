#!/usr/bin/python3
"""Reads an .xlsx file with openpyxl and prints what it holds as JSON, for the writer's tests.

read_xlsx.py FILE
Every sheet with its name, frozen cell and rows; every cell as [type, value, number format,
bold], where type is openpyxl's data type ("n" number, "s" text, "d" date, "b" boolean) and a
date is given in ISO form.
"""
import datetime
import json
import sys

import openpyxl


def cell_json(c):
    v = c.value
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        v = v.isoformat()
    return [c.data_type, v, c.number_format, bool(c.font and c.font.b)]


book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": []}
for sh in book.worksheets:
    rows = [[cell_json(c) for c in row] for row in sh.iter_rows()]
    out["sheets"].append({"name": sh.title, "frozen": sh.freeze_panes, "rows": rows})
print(json.dumps(out))
