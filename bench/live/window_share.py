#!/usr/bin/env python3
"""Where one thread's samples go, from `perf script` over a recording with call graphs.

    perf script -i perf.data -F comm,tid,time,event,ip,sym | window_share.py THREAD FUNCTION...

Prints the samples of each thread, and for THREAD (its name as perf shows it, for the window's
thread the program's name) the share of its samples with each FUNCTION anywhere on the stack.
"""
import collections
import sys


def samples(lines):
    head, stack = None, []
    for line in lines:
        if not line.strip():
            if head is not None:
                yield head, stack
            head, stack = None, []
        elif not line[0].isspace():
            head, stack = line, []
        else:
            stack.append(line.strip())
    if head is not None:
        yield head, stack


thread, functions = sys.argv[1], sys.argv[2:]
threads = collections.Counter()
hits = collections.Counter()
for head, stack in samples(sys.stdin):
    comm = head.split()[0]
    threads[comm] += 1
    if comm == thread:
        for f in functions:
            if any(f in frame for frame in stack):
                hits[f] += 1
print("samples per thread:", ", ".join(f"{c} {n}" for c, n in threads.most_common()))
total = threads[thread]
for f in functions:
    print(f"{thread}: {f} on the stack in {hits[f]} of {total} samples "
          f"({100 * hits[f] / max(total, 1):.1f} %)")
