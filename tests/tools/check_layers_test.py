#!/usr/bin/env python3
"""tools/check_layers.py on copies of the source tree: the tree as it is passes; includes
planted upward, sideways and to a folder outside the table fail with file, line and folders;
a source folder without a line in the table fails."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
SCRIPT = os.path.join(SOURCE, 'tools', 'check_layers.py')


def layer_folders():
    folders = []
    with open(os.path.join(SOURCE, 'tools', 'layers.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                folders.append(line.split()[1].rstrip(':'))
    return [f for f in folders if os.path.isdir(os.path.join(SOURCE, f))]


def not_source(folder, names):
    return [n for n in names if not os.path.isdir(os.path.join(folder, n))
            and not n.endswith(('.h', '.cpp'))]


def run(root, *extra):
    return subprocess.run([sys.executable, SCRIPT, '--root', root, *extra], capture_output=True,
                          text=True, timeout=120)


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='check_layers_')
        cls.clean = os.path.join(cls.tmp, 'clean')
        for folder in layer_folders():
            shutil.copytree(os.path.join(SOURCE, folder), os.path.join(cls.clean, folder),
                            ignore=not_source)
        os.makedirs(os.path.join(cls.clean, 'tools'))
        shutil.copy(os.path.join(SOURCE, 'tools', 'layers.txt'), os.path.join(cls.clean, 'tools'))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def planted(self, name, plants):
        """A copy of the clean tree with `plants` ((file, include) pairs) added as line 2."""
        root = os.path.join(self.tmp, name)
        shutil.copytree(self.clean, root)
        for path, include in plants:
            full = os.path.join(root, path)
            with open(full, encoding='utf-8') as f:
                lines = f.readlines()
            lines.insert(1, '#include "%s"\n' % include)
            with open(full, 'w', encoding='utf-8') as f:
                f.writelines(lines)
        return root

    def test_tree_as_it_is_passes(self):
        result = run(SOURCE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, '')

    def test_planted_includes_fail_with_file_line_and_folders(self):
        cases = [
            # (file, include, text the report line must hold)
            ('pdf/Stream.h', 'gfx/OutputDev.h',
             'pdf/Stream.h:2: pdf/ (floor 3) includes gfx/OutputDev.h from gfx/ (floor 5), '
             'upward'),
            ('base/ErrorReport.cpp', 'fonts/GlobalConfig.h',
             'base/ErrorReport.cpp:2: base/ (floor 1) includes fonts/GlobalConfig.h from fonts/ '
             '(floor 4), upward; base/ may include only from itself'),
            ('text/LayoutPage.h', 'splash/SplashTypes.h',
             'text/LayoutPage.h:2: text/ (floor 6) includes splash/SplashTypes.h from splash/ '
             '(floor 6), sideways'),
            ('writers/RtfWriter.h', 'pdf/PdfObject.h',
             'writers/RtfWriter.h:2: writers/ (floor 7) includes pdf/PdfObject.h from pdf/ '
             '(floor 3), not on its line; writers/ may include only from itself, base/, model/, '
             'platform/'),
            ('model/KvPdf.h', 'KvPdf/KvPdf.h',
             'model/KvPdf.h:2: model/ includes KvPdf/KvPdf.h: KvPdf/ is no folder of the layer '
             'table'),
        ]
        for path, include, expected in cases:
            with self.subTest(path=path, include=include):
                root = self.planted(path.replace('/', '_'), [(path, include)])
                result = run(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_allowed_includes_pass(self):
        root = self.planted('allowed', [('gfx/OutputDev.h', 'model/KvPdf.h'),
                                        ('convert/ExportWord.h', 'analysis/PageAnalysis.h'),
                                        ('codecs/DCTStream.h', 'pdf/Stream.h'),
                                        ('pdf/Stream.h', 'Memory.h')])
        result = run(root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_folder_without_a_line_is_reported(self):
        root = self.planted('unlisted', [])
        os.makedirs(os.path.join(root, 'extra'))
        with open(os.path.join(root, 'extra', 'CMakeLists.txt'), 'w', encoding='utf-8') as f:
            f.write('quendra_library(quendra_extra)\n')
        result = run(root)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout,
                         'extra/: a source folder without a line in tools/layers.txt\n')

    def test_every_planted_include_is_reported(self):
        root = self.planted('several', [('pdf/PdfPage.h', 'gfx/OutputDev.h'),
                                         ('pdf/PdfPage.cpp', 'fonts/GlobalConfig.h'),
                                         ('platform/Canvas.h', 'convert/ExportWord.h')])
        result = run(root)
        self.assertEqual(result.returncode, 1)
        reported = sorted(line.split(':', 2)[0] for line in result.stdout.splitlines())
        self.assertEqual(reported, ['pdf/PdfPage.cpp', 'pdf/PdfPage.h', 'platform/Canvas.h'])


if __name__ == '__main__':
    unittest.main()
