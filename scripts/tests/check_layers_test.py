#!/usr/bin/env python3
"""scripts/check-layers on small trees: which includes it lets through and which it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'check-layers')


def check(files):
    """Runs the check on a tree of the given files (path -> text); its exit code and findings."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as out:
                out.write(text)
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return run.returncode, run.stderr


WORLD = {
    'core/include/varkel_core/world.hpp': '#pragma once\n',
    'core/src/world.cpp': '#include <varkel_core/world.hpp>\n',
}
MAPPING = {
    'yrs_map/include/varkel_core/yrs_map/mutation.hpp': '#pragma once\n#include <varkel_core/world.hpp>\n',
    'yrs_map/src/mutation.cpp': '#include <varkel_core/yrs_map/mutation.hpp>\n',
}


class CheckLayersTest(unittest.TestCase):
    def test_mapping_above_world_model(self):
        self.assertEqual(check({**WORLD, **MAPPING}), (0, ''))

    def test_world_model_may_not_include_the_mapping(self):
        code, findings = check({**WORLD, **MAPPING,
                                'core/src/world.cpp': '#include <varkel_core/world.hpp>\n'
                                                      '#include <varkel_core/yrs_map/mutation.hpp>\n'})
        self.assertEqual(code, 1)
        self.assertIn('core/src/world.cpp: varkel_core may not include <varkel_core/yrs_map/mutation.hpp>', findings)

    def test_layers_above_may_include_the_mapping(self):
        code, findings = check({**WORLD, **MAPPING,
                                'renderer/src/commits.cpp': '#include <varkel_core/yrs_map/mutation.hpp>\n',
                                'board/src/load.cpp': '#include <varkel_core/yrs_map/mutation.hpp>\n'})
        self.assertEqual((code, findings), (0, ''))

    def test_qt_only_in_the_bridge(self):
        shell = {'desktop/shell/include/varkel_shell/app.hpp': '#pragma once\n',
                 'desktop/shell/src/app.cpp': '#include <varkel_shell/app.hpp>\n#include <QObject>\n',
                 'desktop/qt/src/bridge.cpp': '#include <varkel_shell/app.hpp>\n#include <QtCore/QTimer>\n'}
        code, findings = check(shell)
        self.assertEqual(code, 1)
        self.assertEqual(findings.strip(),
                         'check-layers: desktop/shell/src/app.cpp: varkel_shell may not include Qt <QObject>')

    def test_header_and_source_are_one_module_across_the_prefix(self):
        # mutation.hpp -> apply.hpp -> mutation.cpp closes a cycle only if the header and
        # the source under the two-part prefix are recognised as one module.
        code, findings = check({**WORLD,
                                'yrs_map/include/varkel_core/yrs_map/mutation.hpp': '#pragma once\n',
                                'yrs_map/include/varkel_core/yrs_map/apply.hpp':
                                    '#pragma once\n#include <varkel_core/yrs_map/mutation.hpp>\n',
                                'yrs_map/src/mutation.cpp': '#include <varkel_core/yrs_map/apply.hpp>\n'})
        self.assertEqual(code, 1)
        self.assertIn('include cycle between modules: yrs_map:apply, yrs_map:mutation', findings)


if __name__ == '__main__':
    unittest.main()
