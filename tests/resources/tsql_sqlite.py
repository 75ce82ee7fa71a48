"""A T-SQL text of the program translated to SQLite by sqlglot, to run on a fixture file.

sqlglot (Debian's python3-sqlglot 10.6) translates the expressions; what it leaves alone or
cannot know, this module supplies, each standing for what SQL Server does:

- DECLARE and SET pass through untranslated: the variables take the parameters' values as
  their declared types hold them (varchar(n) keeps n characters, int a whole number) and are
  put in place of every use as constants.
- LEFT and RIGHT are functions SQLite lacks (and keywords it cannot call unquoted); style 120
  of CONVERT becomes STR_TO_TIME. The connection gets all three (add_functions).
- Date-times: on the server the columns declared datetime in mssql/schema.sql are date-times
  and compare as instants. The fixture stores them as text, where 23:59:00 and 23:59:00.000
  differ, so every use of such a column other than as an output column, and every converted
  text, is compared through julianday, as the SQLite texts do.
- Collation: the server compares texts under its case-insensitive default collation; every
  comparison here gets COLLATE NOCASE. NOCASE folds ASCII letters only, and trailing blanks
  still count, which the server ignores: the fixture compares no text that would show either.
"""

import datetime
import re

import sqlglot
from sqlglot import exp

_DECLARE = re.compile(r"^\s*(@\w+)\s+(\w+)\s*(?:\(\s*(\d+|max)\s*\))?\s*$", re.IGNORECASE)
_SET = re.compile(r"^\s*(@\w+)\s*=\s*(.+?)\s*$", re.DOTALL)


def datetime_columns(schema_text):
    """{(table, column)} of the columns declared datetime in the T-SQL schema."""
    found = set()
    for table, body in re.findall(
        r"CREATE TABLE (?:dbo\.)?(\w+) \((.*?)\n\);", schema_text, re.DOTALL
    ):
        for column in re.findall(r"^\s+(\w+)\s+datetime\b", body, re.MULTILINE | re.IGNORECASE):
            found.add((table.lower(), column.lower()))
    return found


def sql_literal(value):
    """value as a T-SQL literal, the way the test puts a parameter in its place."""
    if value is None:
        return "NULL"
    if isinstance(value, bool) or not isinstance(value, (int, str)):
        raise TypeError(f"no literal for {value!r}")
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


def _constant(node):
    if isinstance(node, exp.Null):
        return None
    if isinstance(node, exp.Neg) and isinstance(node.this, exp.Literal):
        return -_constant(node.this)
    if isinstance(node, exp.Literal):
        return node.this if node.is_string else int(node.this)
    raise ValueError(f"not a constant: {node.sql()}")


def _as_declared(value, type_name, size):
    """What a variable of the declared type holds after SET from value."""
    t = type_name.lower()
    if value is None:
        return None
    if t in ("varchar", "nvarchar"):
        # The server cuts a longer text to the declared length without a word; a varchar
        # declared without a length holds one character.
        if size is not None and size.lower() == "max":
            return str(value)
        return str(value)[: int(size or 1)]
    if t in ("int", "bigint", "smallint", "tinyint"):
        return int(value)
    raise ValueError(f"variables of type {type_name} are not modelled")


def _literal_node(value):
    if value is None:
        return exp.Null()
    if isinstance(value, int):
        return exp.Literal.number(value) if value >= 0 else exp.Neg(this=exp.Literal.number(-value))
    return exp.Literal.string(value)


def translate(tsql_with_values, dt_columns):
    """The SQLite text of a T-SQL text whose placeholders already hold their values."""
    declared, values, selects = {}, {}, []
    for statement in sqlglot.parse(tsql_with_values, read="tsql"):
        if statement is None:
            continue
        if isinstance(statement, exp.Command) and statement.this.upper() == "DECLARE":
            for part in statement.expression.this.split(","):
                m = _DECLARE.match(part)
                if not m:
                    raise ValueError(f"DECLARE not modelled: {part}")
                declared[m.group(1).lower()] = (m.group(2), m.group(3))
        elif isinstance(statement, exp.Command) and statement.this.upper() == "SET":
            m = _SET.match(statement.expression.this)
            if not m or m.group(1).lower() not in declared:
                raise ValueError(f"SET not modelled: {statement.expression.this}")
            value = _constant(sqlglot.parse_one(m.group(2), read="tsql"))
            values[m.group(1).lower()] = _as_declared(value, *declared[m.group(1).lower()])
        elif isinstance(statement, exp.Select):
            selects.append(statement)
        else:
            raise ValueError(f"statement not modelled: {statement.sql()[:60]}")
    if len(selects) != 1:
        raise ValueError(f"expected one SELECT, found {len(selects)}")
    tree = selects[0]

    aliases = {}
    for table in tree.find_all(exp.Table):
        aliases[table.alias_or_name.lower()] = table.name.lower()

    def is_datetime(column):
        name = column.name.lower()
        table = column.table.lower()
        if table:
            return (aliases.get(table, table), name) in dt_columns
        return any(c == name for _, c in dt_columns)

    def is_output(column):
        parent = column.parent
        if isinstance(parent, exp.Alias):
            parent = parent.parent
        return parent is tree

    def julianday(node):
        return exp.Anonymous(this="julianday", expressions=[node])

    tree = tree.copy()
    for column in list(tree.find_all(exp.Column)):
        if column.name.startswith("@"):
            key = column.name.lower()
            if key not in values:
                raise ValueError(f"{column.name} is used but never set")
            column.replace(_literal_node(values[key]))
        elif is_datetime(column) and not is_output(column):
            column.replace(julianday(column.copy()))
    for conversion in list(tree.find_all(exp.StrToTime)):
        conversion.replace(julianday(conversion.copy()))
    for call in list(tree.find_all(exp.Anonymous)):
        if call.name.upper() in ("LEFT", "RIGHT"):
            call.set("this", '"' + call.name.upper() + '"')
    for comparison in list(tree.find_all(exp.EQ, exp.NEQ, exp.LT, exp.LTE, exp.GT, exp.GTE)):
        right = comparison.expression
        sides = (comparison.this, right)
        numeric = any(
            isinstance(x, exp.Neg)
            or (isinstance(x, exp.Literal) and not x.is_string)
            or (isinstance(x, exp.Anonymous) and x.name == "julianday")
            for x in sides
        )
        if not numeric and not isinstance(right, (exp.Collate, exp.Subquery)):
            nocase = exp.Column(this=exp.Identifier(this="NOCASE"))
            comparison.set("expression", exp.Collate(this=right.copy(), expression=nocase))
    return tree.sql(dialect="sqlite")


def _left(text, n):
    """LEFT(text, n) as the server computes it; a negative length is an error there too."""
    if text is None or n is None:
        return None
    if n < 0:
        raise ValueError("invalid length parameter passed to the left function")
    return str(text)[:n]


def _right(text, n):
    """RIGHT(text, n) as the server computes it."""
    if text is None or n is None:
        return None
    if n < 0:
        raise ValueError("invalid length parameter passed to the right function")
    text = str(text)
    return text[max(0, len(text) - n) :] if n else ""


def _str_to_time(text, fmt):
    """CONVERT(datetime, text, 120): yyyy-mm-dd hh:mi:ss read as year, month, day. The server
    also takes the time without its seconds (the report's bounds); a text it cannot read is an
    error there, and here."""
    if text is None:
        return None
    for f in (fmt, fmt.replace(":%S", "")):
        try:
            return datetime.datetime.strptime(text, f).strftime("%Y-%m-%d %H:%M:%S")
        except ValueError:
            pass
    raise ValueError(f"conversion failed when converting date and/or time from {text!r}")


def add_functions(connection):
    """Gives a sqlite3 connection the functions that the translated texts call."""
    connection.create_function("LEFT", 2, _left, deterministic=True)
    connection.create_function("RIGHT", 2, _right, deterministic=True)
    connection.create_function("STR_TO_TIME", 2, _str_to_time, deterministic=True)
