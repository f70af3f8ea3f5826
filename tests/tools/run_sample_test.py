#!/usr/bin/env python3
"""tools/run-sample.sh started from other folders, on a copy of the script in a scratch tree whose
set-up and build steps are stubbed and whose build/release/app/quendra is the built program: the
PDF named on the command line is found from the folder the script was started in, blanks and
"../" included, and without an argument the tree's own sample is converted.

Usage: run_sample_test.py QUENDRA"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
QUENDRA = None
# The first line of tests/data/sample.pdf, as tools/make_sample_pdf.py writes it.
SAMPLE_LINE = 'Quendra sample document'


def write_executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class RunSampleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='run_sample_')
        self.root = os.path.join(self.tmp, 'source tree')
        tools = os.path.join(self.root, 'tools')
        os.makedirs(tools)
        shutil.copy(os.path.join(SOURCE, 'tools', 'run-sample.sh'), tools)
        write_executable(os.path.join(tools, 'setup.sh'), '#!/bin/sh\nexit 0\n')
        os.makedirs(os.path.join(self.root, 'tests', 'data'))
        shutil.copy(os.path.join(SOURCE, 'tests', 'data', 'sample.pdf'),
                    os.path.join(self.root, 'tests', 'data'))
        os.makedirs(os.path.join(self.root, 'build', 'release', 'app'))
        os.symlink(QUENDRA, os.path.join(self.root, 'build', 'release', 'app', 'quendra'))
        self.shims = os.path.join(self.tmp, 'shims')
        write_executable(os.path.join(self.shims, 'cmake'), '#!/bin/sh\nexit 0\n')
        self.docs = os.path.join(self.tmp, 'my docs')
        os.makedirs(os.path.join(self.docs, 'sub'))
        shutil.copy(os.path.join(SOURCE, 'tests', 'data', 'sample.pdf'),
                    os.path.join(self.docs, 'mine file.pdf'))
        self.env = dict(os.environ, PATH=self.shims + os.pathsep + os.environ['PATH'],
                        XDG_DATA_HOME=os.path.join(self.tmp, 'data'))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_script(self, cwd, *args):
        return subprocess.run(['bash', os.path.join(self.root, 'tools', 'run-sample.sh'), *args],
                              cwd=cwd, env=self.env, capture_output=True, text=True, timeout=300)

    def test_paths_are_taken_from_the_folder_the_script_starts_in(self):
        cases = [
            # (folder started in, arguments, title of the output)
            ('my docs', ['mine file.pdf'], 'mine file'),
            ('my docs/sub', ['../mine file.pdf'], 'mine file'),
            ('my docs/sub', ['./../mine file.pdf'], 'mine file'),
            ('.', [os.path.join(self.docs, 'mine file.pdf')], 'mine file'),
            ('my docs', [], 'sample'),
        ]
        for folder, args, title in cases:
            with self.subTest(folder=folder, args=args):
                done = self.run_script(os.path.join(self.tmp, folder), *args)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertNotIn('error', done.stdout)
                self.assertIn(SAMPLE_LINE, done.stdout)
                output = os.path.join(self.root, 'build', 'release', 'sample-output',
                                      title + '.txt')
                with open(output, 'rb') as f:
                    self.assertIn(SAMPLE_LINE, f.read().decode('utf-16-be'))

    def test_a_missing_file_fails(self):
        done = self.run_script(self.docs, 'absent.pdf')
        self.assertNotEqual(done.returncode, 0)
        self.assertIn('absent.pdf: error (no such file)', done.stdout)


if __name__ == '__main__':
    QUENDRA = os.path.abspath(sys.argv.pop(1))
    unittest.main()
