"""Reading the T-SQL texts of resources/sql/mssql as the server receives them.

Shared by the parse check and the equivalence test. The program's texts carry Qt's named
placeholders (:name); Qt's ODBC driver sends a question mark in their place, which no T-SQL
grammar takes, so the checks put a value or a variable where each placeholder stands.
"""

import re

_GO = re.compile(r"^[ \t]*GO[ \t]*(?:\d+[ \t]*)?$", re.IGNORECASE | re.MULTILINE)
_WORD = re.compile(r"[A-Za-z_@#][A-Za-z0-9_@#$]*")
# BEGIN opens a block that END closes, except BEGIN TRAN/TRANSACTION/DISTRIBUTED and the
# dialog and conversation forms, which have no END; CASE closes with END as well.
_NO_END_AFTER_BEGIN = {"TRAN", "TRANSACTION", "DISTRIBUTED", "DIALOG", "CONVERSATION"}


def _scan(text, on_code):
    """Walks text, calling on_code(index) for every character outside strings, quoted names
    and comments; returns nothing. Strings are '...' (doubled quotes inside), names "..." and
    [...], comments -- to the end of the line and /* */ (nested, as the server nests them)."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "'" or c == '"':
            j = i + 1
            while j < n:
                if text[j] == c:
                    if j + 1 < n and text[j + 1] == c:
                        j += 2
                        continue
                    break
                j += 1
            i = j + 1
        elif c == "[":
            j = text.find("]", i + 1)
            while j != -1 and j + 1 < n and text[j + 1] == "]":
                j = text.find("]", j + 2)
            i = n if j == -1 else j + 1
        elif text.startswith("--", i):
            j = text.find("\n", i)
            i = n if j == -1 else j
        elif text.startswith("/*", i):
            depth, j = 1, i + 2
            while j < n and depth:
                if text.startswith("/*", j):
                    depth, j = depth + 1, j + 2
                elif text.startswith("*/", j):
                    depth, j = depth - 1, j + 2
                else:
                    j += 1
            i = j
        else:
            i = on_code(i)


def placeholders(text):
    """The (start, end, name) of every Qt placeholder :name outside strings and comments."""
    found = []

    def on_code(i):
        if text[i] == ":" and (i == 0 or text[i - 1] != ":"):
            m = re.compile(r"[A-Za-z0-9_]+").match(text, i + 1)
            if m:
                found.append((i, m.end(), m.group()))
                return m.end()
        return i + 1

    _scan(text, on_code)
    return found


def replace_placeholders(text, value_of):
    """text with each placeholder replaced by value_of(name)."""
    out, last = [], 0
    for start, end, name in placeholders(text):
        out.append(text[last:start])
        out.append(value_of(name))
        last = end
    out.append(text[last:])
    return "".join(out)


_SQLCMD_VARIABLE = re.compile(r"\$\(([A-Za-z_][A-Za-z0-9_]*)\)")


def replace_sqlcmd_variables(text):
    """text with each sqlcmd scripting variable $(name) replaced by its name. sqlcmd puts the
    variable's value there before the server sees the text (in strings and comments too); the
    name stands where that value, an identifier such as a role, stands."""
    return _SQLCMD_VARIABLE.sub(lambda m: m.group(1), text)


def batches(text):
    """(first line number, batch text) of each batch between GO lines, as sqlcmd sends them."""
    result, start = [], 0
    for m in _GO.finditer(text):
        result.append((start, text[start:m.start()]))
        start = m.end()
    result.append((start, text[start:]))
    return [(text.count("\n", 0, s) + 1, b) for s, b in result if b.strip()]


def statements(batch):
    """(offset, text) of each statement of a batch: split at semicolons outside brackets,
    strings, comments and BEGIN ... END or CASE ... END blocks."""
    cuts, state = [], {"paren": 0, "block": 0}

    def on_code(i):
        c = batch[i]
        if c == "(":
            state["paren"] += 1
        elif c == ")":
            state["paren"] -= 1
        elif c == ";" and state["paren"] == 0 and state["block"] == 0:
            cuts.append(i + 1)
        elif _WORD.match(batch, i) and (i == 0 or not re.match(r"[A-Za-z0-9_@#$]", batch[i - 1])):
            m = _WORD.match(batch, i)
            word = m.group().upper()
            if word == "CASE":
                state["block"] += 1
            elif word == "END":
                state["block"] = max(0, state["block"] - 1)
            elif word == "BEGIN":
                nxt = _WORD.search(batch, m.end())
                if not (nxt and nxt.group().upper() in _NO_END_AFTER_BEGIN):
                    state["block"] += 1
            return m.end()
        return i + 1

    _scan(batch, on_code)
    pieces, start = [], 0
    for cut in cuts + [len(batch)]:
        piece = batch[start:cut]
        if code_lines(piece):
            pieces.append((start, piece))
        start = cut
    return pieces


def code_lines(statement):
    """The lines of a statement that hold more than blanks and comments, stripped."""
    lines = []

    def on_code(i):
        lines.append(i)
        return i + 1

    _scan(statement, on_code)
    starts = sorted({statement.rfind("\n", 0, i) + 1 for i in lines if not statement[i].isspace()})
    return [statement[s:].split("\n", 1)[0].strip() for s in starts]
