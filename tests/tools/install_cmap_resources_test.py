#!/usr/bin/env python3
"""tools/install_cmap_resources.py on a small collection table: the CID-to-Unicode file takes
the UCS-2 column, then UTF-32, then the other Unicode columns ("-HW" first, UTF-16 and UTF-8
decoded), then a legacy column's one-byte code 0x20 to 0x7E as ASCII (never from the kana and
symbol columns, whose codes are not ASCII); a CID coded as the byte 0x20 reads U+0020. With the
shipped resources, the files in the bundle are the script's output."""
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
SCRIPT = os.path.join(SOURCE, 'tools', 'install_cmap_resources.py')
RESOURCES = os.path.join(SOURCE, '..', 'shared', 'data', 'cmap-resources')
BUNDLE = os.path.join(SOURCE, 'resources', 'textencode.bundle')

HEADER = ['CID', 'RKSJ', '90ms-RKSJ', 'UniJIS-UCS2', 'UniJIS-UCS2-HW', 'UniJIS-UTF8',
          'UniJIS-UTF16', 'UniJIS-UTF32', 'UniJIS2004-UTF32', 'Katakana', 'WP-Symbol']
# CID: cells in the order of HEADER after CID; the value the file must give.
ROWS = [
    (0, ['*', '*', '*', '*', '*', '*', '*', '*', '*', '*'], 0x0),
    (1, ['20', '20', '0020', '*', 'c2a0,20', '00a0,0020', '000000a0,00000020', '*', '*', '*'],
     0x20),
    (2, ['*', '*', '4e00', '*', '*', '*', '00004e01', '*', '*', '*'], 0x4E00),  # UCS-2 first
    (3, ['*', '*', '*', '*', '*', '*', '00002f00,00004e00', '*', '*', '*'], 0x4E00),  # no stand-in
    (4, ['20', '20', '2002', '0020,0020v', 'e28082', '2002', '00002002', '*', '*', '*'], 0x20),
    (5, ['41', '41', '*', '0041,0041v', '*', '*', '*', '*', '*', '*'], 0x41),  # -HW
    (6, ['5c', '5c', '*', '00a5,00a5v', '*', '*', '*', '*', '5c', '*'], 0xA5),  # -HW, not ASCII
    (7, ['*', '*', '*', '*', '*', '*', '*', '000098f4', '*', '*'], 0x98F4),  # other UTF-32
    (8, ['*', '*', '*', '*', 'e9a3b4', '*', '*', '*', '*', '*'], 0x98F4),  # UTF-8 decoded
    (9, ['*', '*', '*', '*', '*', 'd840dc0b', '*', '*', '*', '*'], 0x2000B),  # surrogates
    (10, ['*', '7e', '*', '*', '*', '*', '*', '*', '*', '*'], 0x7E),  # legacy byte as ASCII
    (11, ['8140,21', '*', '*', '*', '*', '*', '*', '*', '*', '*'], 0x21),  # one of two codes
    (12, ['*', '*', '*', '*', '*', '*', '*', '*', '60', '77'], 0x0),  # kana, symbols: not ASCII
    (13, ['a0', '7f', '*', '*', '*', '*', '*', '*', '*', '*'], 0x0),  # outside 0x20 to 0x7E
    (14, ['20', '20', '*', '*', '*', '*', '*', '*', '20', '*'], 0x20),  # the Roman space
]


class InstallCMapResourcesTest(unittest.TestCase):
    def test_cid_to_unicode_rules(self):
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, 'resources')
            folder = os.path.join(source, 'Adobe-Japan1-7')
            os.makedirs(os.path.join(folder, 'CMap'))
            with open(os.path.join(source, 'LICENSE.md'), 'w') as f:
                f.write('licence\n')
            with open(os.path.join(folder, 'cid2code.txt'), 'w', encoding='utf-8') as f:
                f.write('# a comment\n' + '\t'.join(HEADER) + '\n')
                for cid, cells, _ in ROWS:
                    f.write('\t'.join([str(cid)] + cells) + '\n')
            bundle = os.path.join(work, 'bundle')
            subprocess.run([sys.executable, SCRIPT, source, bundle], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(bundle, 'cidToUnicode', 'Adobe-Japan1')) as f:
                lines = f.read().split()
            self.assertEqual(len(lines), len(ROWS))
            for cid, _, expected in ROWS:
                self.assertEqual(int(lines[cid], 16), expected, 'CID %d' % cid)

    def test_shipped_files_are_the_scripts_output(self):
        if not os.path.isdir(RESOURCES):
            self.skipTest('no shared CMap resources')
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([sys.executable, SCRIPT, RESOURCES, work], check=True,
                           stdout=subprocess.DEVNULL)
            names = sorted(os.listdir(os.path.join(work, 'cidToUnicode')))
            self.assertEqual(names, sorted(os.listdir(os.path.join(BUNDLE, 'cidToUnicode'))))
            for name in names:
                self.assertTrue(filecmp.cmp(os.path.join(work, 'cidToUnicode', name),
                                            os.path.join(BUNDLE, 'cidToUnicode', name),
                                            shallow=False), name)


if __name__ == '__main__':
    unittest.main()
