#!/usr/bin/python3
"""Reads two .xlsx files completely with openpyxl and compares every cell's type and value.

openpyxl_readback.py A.xlsx B.xlsx  ->  JSON {"files": [{path, seconds, sheets, rows, cells}],
                                              "differences": [first few differences]}
"""
import json
import sys
import time

import openpyxl


def read(path):
    start = time.perf_counter()
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for sh in book.worksheets:
        sheets.append([[(c.data_type, c.value) for c in row] for row in sh.iter_rows()])
    seconds = time.perf_counter() - start
    rows = sum(len(s) for s in sheets)
    cells = sum(1 for s in sheets for row in s for t, v in row if v is not None)
    return sheets, {"path": path, "seconds": seconds, "sheets": len(sheets), "rows": rows,
                    "cells": cells}


def main():
    a, ia = read(sys.argv[1])
    b, ib = read(sys.argv[2])
    differences = []
    if len(a) != len(b):
        differences.append("sheets: %d against %d" % (len(a), len(b)))
    for s, (sa, sb) in enumerate(zip(a, b)):
        if len(sa) != len(sb):
            differences.append("sheet %d rows: %d against %d" % (s, len(sa), len(sb)))
        for r, (ra, rb) in enumerate(zip(sa, sb)):
            # Trailing empty cells are no cells.
            while ra and ra[-1][1] is None:
                ra = ra[:-1]
            while rb and rb[-1][1] is None:
                rb = rb[:-1]
            if ra != rb and len(differences) < 10:
                differences.append("sheet %d row %d: %r against %r" % (s, r, ra, rb))
    json.dump({"files": [ia, ib], "differences": differences}, sys.stdout, default=str)


if __name__ == "__main__":
    main()
