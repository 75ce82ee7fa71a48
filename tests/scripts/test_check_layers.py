#!/usr/bin/env python3
"""scripts/check-layers on tiny source trees: each case is a tree, the exit code it must give and
the lines its report must hold."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(sys.argv[1]).resolve()

CLEAN = {
    "platform/core/Error.h": "#pragma once\n",
    "platform/grid/DataGrid.h": '#include "platform/core/Error.h"\n',
    "i18n/ComponentTranslation.cpp": '#include "platform/grid/DataGrid.h"\n',
    "db/uDMMain.cpp": '#include "i18n/ComponentTranslation.h"\n#include "ui_uDMMain.h"\n',
    "settings/FormStorage.h": "#pragma once\n",
    "monitor/Styles.h": '#include "settings/FormStorage.h"\n#include "db/uDMMain.h"\n',
    "app/main.cpp": '#include "monitor/Styles.h"\n#include <QApplication>\n',
    "tests/monitor/tst_Styles.cpp": '#include "app/main.h"\n#include "tools/demodb/Demo.h"\n',
    "settings/CMakeLists.txt":
        "add_library(tarnwick_settings STATIC FormStorage.h)\n"
        "target_link_libraries(tarnwick_settings PUBLIC tarnwick_core Qt6::Widgets)\n",
    "platform/core/CMakeLists.txt": "add_library(tarnwick_core STATIC Error.h)\n",
    "monitor/CMakeLists.txt":
        "add_library(tarnwick_monitor STATIC Styles.h)\n"
        "target_link_libraries(tarnwick_monitor PUBLIC\n  tarnwick_settings # stored values\n"
        "  tarnwick_core)\n",
    "docs/notes.cpp": '#include "app/main.h"\n',  # no code folder: not looked at
}
# The headers the sources above include, empty.
for header in ["i18n/ComponentTranslation.h", "db/uDMMain.h", "intake/Ring.h", "app/main.h",
               "tests/fixtures/Checked.h"]:
    CLEAN[header] = "#pragma once\n"

CASES = [
    ("the clean tree passes", {}, 0, []),
    ("build folders are not looked at",
     {"build-asan/monitor/moc_Styles.cpp": '#include "app/main.h"\n',
      "cmake-build-debug/CMakeCache.txt": "", "cmake-build-debug/gen.cpp": '#include "tests/x.h"\n'}, 0, []),
    ("an include from a higher floor",
     {"settings/FormStorage.cpp": '#include "settings/FormStorage.h"\n\n#include "monitor/Styles.h"\n'},
     1, ['settings/FormStorage.cpp:3: includes "monitor/Styles.h" from monitor', "above settings"]),
    ("the ground floor including the window translation",
     {"platform/store/RegistryStore.cpp": '#include "i18n/ComponentTranslation.h"\n'},
     1, ['platform/store/RegistryStore.cpp:1: includes "i18n/ComponentTranslation.h"']),
    ("a library linking one from a higher floor",
     {"settings/CMakeLists.txt":
          "add_library(tarnwick_settings STATIC FormStorage.h)\n"
          "target_link_libraries(tarnwick_settings PUBLIC tarnwick_core\n  tarnwick_monitor)\n"},
     1, ["settings/CMakeLists.txt:2: tarnwick_settings links tarnwick_monitor from monitor"]),
    ("libraries in a ring on one floor",
     {"db/CMakeLists.txt": "add_library(tarnwick_db STATIC uDMMain.cpp)\n"
                           "target_link_libraries(tarnwick_db PUBLIC tarnwick_intake)\n",
      "intake/CMakeLists.txt": "add_library(tarnwick_intake STATIC Ring.cpp)\n"
                               "target_link_libraries(tarnwick_intake PRIVATE tarnwick_db)\n"},
     1, ["libraries link each other in a ring: tarnwick_db -> tarnwick_intake -> tarnwick_db"]),
    ("folders including each other on one floor",
     {"intake/Ring.cpp": '#include "db/uDMMain.h"\n',
      "db/Connection.cpp": '#include "intake/Ring.h"\n'},
     1, ["folders include each other in a ring: db -> intake -> db"]),
    ("a library folder including a test",
     {"monitor/LiveList.cpp": '#include "tests/fixtures/Checked.h"\n'},
     1, ['monitor/LiveList.cpp:1: includes "tests/fixtures/Checked.h" from tests/']),
    ("an include of a file that moved away",
     {"intake/Ring.cpp": '#include "i18n/Translation.h"\n'},
     1, ['intake/Ring.cpp:1: includes "i18n/Translation.h", which does not exist']),
    ("a folder with code and no floor",
     {"console/Console.cpp": '#include "monitor/Styles.h"\n'},
     1, ["console/: a folder with code but no floor"]),
]


def run(case_files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**CLEAN, **case_files}.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        result = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True,
                                text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr


failures = 0
for name, files, expected_code, expected_lines in CASES:
    code, output = run(files)
    missing = [line for line in expected_lines if line not in output]
    if code != expected_code or missing:
        failures += 1
        print("FAIL %s: exit %d (expected %d), missing %s\n%s"
              % (name, code, expected_code, missing, output))
    else:
        print("PASS %s" % name)
sys.exit(1 if failures else 0)
