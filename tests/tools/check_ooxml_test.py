#!/usr/bin/env python3
"""tools/check_ooxml.py on small packages: a consistent one passes; each planted fault (a part
that is not well-formed, a part without a content type, an override or relationship target that
is missing, an r:id without its relationship, a repeated id, and with --pptx a short table row,
values out of range and repeated shape ids) fails with a line that names it."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
SCRIPT = os.path.join(SOURCE, 'tools', 'check_ooxml.py')

A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
ML = 'application/vnd.openxmlformats-officedocument.presentationml.'

GOOD = {
    '[Content_Types].xml':
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Override PartName="/ppt/presentation.xml" ContentType="' + ML + 'presentation.main+xml"/>'
        '<Override PartName="/ppt/slides/slide1.xml" ContentType="' + ML + 'slide+xml"/></Types>',
    '_rels/.rels':
        '<Relationships ' + RELS + '><Relationship Id="rId1" Type="' + TYPE +
        'officeDocument" Target="ppt/presentation.xml"/></Relationships>',
    'ppt/presentation.xml':
        '<p:presentation ' + ' '.join((A, R, P)) + '><p:sldIdLst><p:sldId id="256" r:id="srId1"/>'
        '</p:sldIdLst><p:sldSz cx="7772400" cy="10058400"/></p:presentation>',
    'ppt/_rels/presentation.xml.rels':
        '<Relationships ' + RELS + '><Relationship Id="srId1" Type="' + TYPE +
        'slide" Target="slides/slide1.xml"/></Relationships>',
    'ppt/slides/slide1.xml':
        '<p:sld ' + ' '.join((A, R, P)) + '><p:cSld><p:spTree>'
        '<p:nvGrpSpPr><p:cNvPr id="1" name=""/></p:nvGrpSpPr>'
        '<p:graphicFrame><p:cNvPr id="2" name="Table 4"/><a:graphic><a:graphicData><a:tbl>'
        '<a:tblGrid><a:gridCol w="100"/><a:gridCol w="100"/></a:tblGrid>'
        '<a:tr h="10"><a:tc gridSpan="2"/><a:tc hMerge="1"/></a:tr></a:tbl></a:graphicData>'
        '</a:graphic></p:graphicFrame>'
        '<p:sp><p:cNvPr id="3" name="TextBox 1"/><a:ext cx="10" cy="10"/><a:ln w="19843"/>'
        '<a:r><a:rPr sz="1200"><a:hlinkClick r:id="link0"/></a:rPr><a:t>x</a:t></a:r></p:sp>'
        '</p:spTree></p:cSld></p:sld>',
    'ppt/slides/_rels/slide1.xml.rels':
        '<Relationships ' + RELS + '><Relationship Id="link0" Type="' + TYPE +
        'hyperlink" Target="http://x.org/" TargetMode="External"/></Relationships>',
}

SLIDE = 'ppt/slides/slide1.xml'
SLIDE_RELS = 'ppt/slides/_rels/slide1.xml.rels'
TYPES = '[Content_Types].xml'


def replaced(part, old, new):
    def change(parts):
        assert old in parts[part], old
        parts[part] = parts[part].replace(old, new)
    return change


def removed(part):
    def change(parts):
        del parts[part]
    return change


# (name, change, --pptx, expected piece of the report)
CASES = [
    ('not well-formed', replaced(SLIDE, '</p:sld>', ''), False, SLIDE + ': not well-formed'),
    ('no content type', replaced(TYPES, '<Override PartName="/ppt/slides/slide1.xml"', '<Other'),
     False, SLIDE + ': no content type'),
    ('override of a missing part', replaced(TYPES, '/ppt/slides/slide1.xml', '/ppt/slides/slide9.xml'),
     False, 'override for missing part /ppt/slides/slide9.xml'),
    ('missing target', replaced('ppt/_rels/presentation.xml.rels', 'slide1.xml', 'slide2.xml'),
     False, 'srId1 targets missing part ppt/slides/slide2.xml'),
    ('relationships of a missing part', removed(SLIDE), False, 'relationships of missing part'),
    ('r:id without relationship', replaced(SLIDE, 'r:id="link0"', 'r:id="link1"'), False,
     SLIDE + ': id="link1" names no relationship'),
    ('repeated relationship id',
     replaced(SLIDE_RELS, '</Relationships>',
              '<Relationship Id="link0" Type="x" Target="y" TargetMode="External"/></Relationships>'),
     False, 'relationship id link0 twice'),
    ('short table row', replaced(SLIDE, '<a:tc hMerge="1"/>', ''), True,
     'table row 1 has 1 cells for 2 grid columns'),
    ('font size out of range', replaced(SLIDE, 'sz="1200"', 'sz="99"'), True,
     'rPr sz=99 outside 100..400000'),
    ('line width out of range', replaced(SLIDE, 'w="19843"', 'w="20116801"'), True,
     'ln w=20116801 outside'),
    ('negative extent', replaced(SLIDE, 'cx="10"', 'cx="-1"'), True, 'ext cx=-1 outside'),
    ('slide size out of range', replaced('ppt/presentation.xml', 'cx="7772400"', 'cx="0"'), True,
     'sldSz cx=0 outside 914400..51206400'),
    ('repeated shape id', replaced(SLIDE, 'id="3" name="TextBox 1"', 'id="2" name="TextBox 1"'),
     True, 'p:cNvPr id 2 twice'),
]


class CheckOoxmlTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix='check_ooxml_')

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, parts, *options):
        path = os.path.join(self.tmp.name, 'p.pptx')
        with zipfile.ZipFile(path, 'w') as z:
            for name, text in parts.items():
                z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + text)
        return subprocess.run([sys.executable, SCRIPT, *options, path], capture_output=True,
                              text=True, timeout=60)

    def test_consistent_package_passes(self):
        for options in ((), ('--pptx',)):
            result = self.check(dict(GOOD), *options)
            self.assertEqual((result.returncode, result.stdout), (0, 'ok\n'))

    def test_planted_faults_fail(self):
        for name, change, pptx, expected in CASES:
            with self.subTest(name):
                parts = dict(GOOD)
                change(parts)
                result = self.check(parts, *(('--pptx',) if pptx else ()))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)
                if pptx:  # the generic checks alone accept it
                    self.assertEqual(self.check(parts).returncode, 0)

    def test_not_a_zip_archive(self):
        path = os.path.join(self.tmp.name, 'x.pptx')
        with open(path, 'w') as f:
            f.write('not a zip')
        result = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn('not a ZIP archive', result.stdout)


if __name__ == '__main__':
    unittest.main()
