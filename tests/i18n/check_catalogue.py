#!/usr/bin/env python3
"""Fails when a Serbian text of the program has no entry in the English catalogue.

The texts are the program's Tr::tr literals (found by xgettext) and the words of its window
declarations (resources/ui/*.ui). msgcmp does the comparison: a text without a translation in
the catalogue is reported as "used but not defined".
"""
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

source = pathlib.Path(sys.argv[1])
catalogue = source / "resources/po/en.po"
program = ["alarms", "app", "db", "i18n", "intake", "liveview", "monitor", "platform", "problems",
           "reports", "settings", "settingsdialog", "supervision"]
# Names and codes, the same in every language.
not_words = {"Tarnwick", "English", "Srpski", "Microsoft SQL Server", "DRIVER=...;Server=..."}
text_properties = {"text", "title", "windowTitle", "toolTip", "statusTip", "whatsThis",
                   "placeholderText", "specialValueText", "prefix", "suffix"}


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


with tempfile.TemporaryDirectory() as scratch:
    sources = sorted(str(p) for folder in program for p in (source / folder).rglob("*")
                     if p.suffix in (".cpp", ".h"))
    code_pot = pathlib.Path(scratch, "code.pot")
    subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "-k", "-ktr", "-kserbianText",
                    "-o", str(code_pot)] + sources, check=True)

    words = set()
    for ui in sorted((source / "resources/ui").glob("*.ui")):
        for prop in ET.parse(ui).iter("property"):
            if prop.get("name") not in text_properties:
                continue
            string = prop.find("string")
            if string is None or string.get("notr") == "true" or not string.text:
                continue
            text = string.text
            if text in not_words or not any(c.isalpha() for c in text):
                continue
            words.add(text)
    ui_pot = pathlib.Path(scratch, "ui.pot")
    header = 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
    ui_pot.write_text(header + "".join(f"msgid {quote(w)}\nmsgstr \"\"\n\n" for w in sorted(words)),
                      encoding="utf-8")

    failed = False
    for pot in (code_pot, ui_pot):
        if pot.exists() and pot.stat().st_size:
            result = subprocess.run(["msgcmp", str(catalogue), str(pot)],
                                    capture_output=True, text=True)
            missing = [line for line in result.stderr.splitlines() if "not defined" in line]
            for line in missing:
                print(line)
            failed |= result.returncode != 0 or bool(missing)
    sys.exit(1 if failed else 0)
