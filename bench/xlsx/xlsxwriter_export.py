#!/usr/bin/python3
"""Writes the benchmark's rows with python3-xlsxwriter, as the C++ tool writes them with ours.

xlsxwriter_export.py ROWS.tsv OUT.xlsx [--default-mode]
    ->  prints {"seconds": .., "cpuSeconds": .., "maxRssKiB": ..} as JSON

ROWS.tsv as for bench/xls/xlwt_export.py (captions, column types d/s/i, rows; empty = null).
Loading the file is not timed. Constant-memory mode, as ours, one sheet per 1,048,575 rows;
--default-mode keeps the whole workbook in memory instead (shared strings), for comparison only.
"""
import datetime
import json
import resource
import sys
import time

import xlsxwriter

ROWS_PER_SHEET = 1048575
EPOCH = datetime.datetime(1899, 12, 30)


def load(path):
    with open(path, encoding="utf-8") as f:
        captions = f.readline().rstrip("\n").split("\t")
        types = f.readline().rstrip("\n").split("\t")
        rows = []
        for line in f:
            fields = line.rstrip("\n").split("\t")
            row = []
            for t, v in zip(types, fields):
                if v == "":
                    row.append(None)
                elif t == "d":
                    row.append(datetime.datetime.strptime(v, "%Y-%m-%d %H:%M:%S"))
                elif t == "i":
                    row.append(int(v))
                else:
                    row.append(v)
            rows.append(row)
    return captions, types, rows


def write(captions, types, rows, out, constant_memory):
    book = xlsxwriter.Workbook(out, {"constant_memory": constant_memory})
    header = book.add_format({"bold": True})
    date = book.add_format({"num_format": "dd.mm.yyyy hh:mm:ss"})
    sheet, r, sheets = None, ROWS_PER_SHEET + 1, 0
    for row in rows:
        if r > ROWS_PER_SHEET:
            sheets += 1
            sheet = book.add_worksheet("Tarnwick" if sheets == 1 else "Tarnwick (%d)" % sheets)
            sheet.freeze_panes(1, 0)
            for c, caption in enumerate(captions):
                sheet.write_string(0, c, caption, header)
            r = 1
        for c, v in enumerate(row):
            if v is None:
                continue
            if types[c] == "d":
                sheet.write_datetime(r, c, v, date)
            elif types[c] == "i":
                sheet.write_number(r, c, v)
            else:
                sheet.write_string(r, c, v)
        r += 1
    book.close()


def main():
    captions, types, rows = load(sys.argv[1])
    start, cpu = time.perf_counter(), time.process_time()
    write(captions, types, rows, sys.argv[2], "--default-mode" not in sys.argv[3:])
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    json.dump({"seconds": seconds, "cpuSeconds": cpu, "maxRssKiB": rss}, sys.stdout)


if __name__ == "__main__":
    main()
