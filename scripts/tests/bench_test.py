#!/usr/bin/env python3
"""scripts/bench over stand-in benchmark programs: what it passes on, and how a failing one shows."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'bench')


def run_bench(programs, *args):
    """Runs a copy of the script in a checkout whose bench build holds the given programs (name ->
    shell text); cmake is a stand-in that does nothing. Its exit code, output and error output."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'scripts'))
        shutil.copy(SCRIPT, os.path.join(root, 'scripts', 'bench'))
        tools = os.path.join(root, 'tools-on-path')
        os.makedirs(tools)
        build = os.path.join(root, 'build', 'bench', 'lib')
        os.makedirs(build)
        for folder, name, text in [(tools, 'cmake', 'exit 0')] + [(build, n, t) for n, t in programs.items()]:
            path = os.path.join(folder, name)
            with open(path, 'w', encoding='utf-8') as out:
                out.write('#!/bin/sh\n' + text + '\n')
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ['PATH'])
        run = subprocess.run([os.path.join(root, 'scripts', 'bench'), *args], capture_output=True, text=True, env=env)
        return run.returncode, run.stdout, run.stderr


class Bench(unittest.TestCase):
    def test_summary_lines_pass_and_every_failing_program_is_named_with_its_error_output(self):
        code, out, err = run_bench({
            'fake_bench_a': 'echo "fake first key=1"\necho "BM_One   12 ns   12 ns   100"',
            'fake_bench_b': 'echo "fake half key=2"\necho "cannot open the device" >&2\nexit 3',
            'fake_bench_c': 'echo "BM_Two   ERROR OCCURRED: \'no atlas\'"',
            'fake_bench_d': 'echo "fake last key=4"',
        }, 'fake')
        self.assertNotEqual(code, 0)
        self.assertEqual(out.splitlines(),
                         ['fake first key=1', 'fake_bench_a: BM_One 12 ns 12 ns 100', 'fake half key=2', 'fake last key=4'])
        self.assertIn('bench: fake_bench_b failed (exit status 3):\ncannot open the device\n', err)
        self.assertIn("bench: fake_bench_c failed (exit status 1):\nfake_bench_c: BM_Two   ERROR OCCURRED: 'no atlas'\n", err)
        self.assertIn('bench: failed: fake_bench_b fake_bench_c', err)
        self.assertNotIn('fake_bench_a', err)

    def test_a_clean_run_ends_well_and_keeps_error_output_of_good_programs_out(self):
        code, out, err = run_bench({'fake_bench': 'echo "fake only key=1"\necho "a warning" >&2'}, 'fake')
        self.assertEqual((code, out, err), (0, 'fake only key=1\n', ''))

    def test_a_listed_line_not_printed_or_missing_a_key_fails_the_run_by_name(self):
        listed = 'assets parse sdf_ms=<t> vector_ms=<t> icons_ms=<t> scale_ratio=<r>'
        whole = 'echo "assets parse sdf_ms=1 vector_ms=2 icons_ms=3 scale_ratio=1.1"'
        self.assertEqual(run_bench({'assets_bench': whole}, 'assets')[0], 0)
        # A flag taken for a case name prints the line's words with the wrong keys.
        for printed in ['exit 0', 'echo "assets parse --benchmark_format=console_ms=18.0"']:
            code, _, err = run_bench({'assets_bench': printed}, 'assets')
            self.assertNotEqual(code, 0, printed)
            self.assertIn('bench: no line printed for: ' + listed, err)

    def test_the_list_gives_each_line_its_library_meaning_and_goal(self):
        code, out, _ = run_bench({}, '--list')
        self.assertEqual(code, 0)
        lines = out.splitlines()
        self.assertTrue(lines)
        for line in lines:
            fields = line.split(' | ')
            self.assertEqual(len(fields), 4, line)
            self.assertTrue(all(fields), line)
        self.assertIn('line_element | lines route obstacles=1000 window=50 us=<t> window_only_us=<t> ratio=<r>', out)


if __name__ == '__main__':
    unittest.main()
