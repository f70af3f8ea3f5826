#!/usr/bin/env python3
"""tools/check_ooxml.py --xlsx on small workbooks: a valid one passes; string and style indices
out of range, rows or cells out of order or outside the dimension, and overlapping merges are
each reported."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools')
SCRIPT = os.path.join(TOOLS, 'check_ooxml.py')
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
import check_ooxml  # noqa: E402

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG = 'http://schemas.openxmlformats.org/package/2006/relationships'
SHEET_DATA = ('<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
              '<row r="2"><c r="A2" t="s"><v>1</v></c></row>')


def workbook(sheet_data=SHEET_DATA, dimension='A1:B2', merges=''):
    parts = {
        '[Content_Types].xml':
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>',
        '_rels/.rels':
            '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
        'xl/workbook.xml':
            '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" '
            'r:id="rId1"/></sheets></workbook>' % (MAIN, REL),
        'xl/_rels/workbook.xml.rels':
            '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
            'Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL),
        'xl/styles.xml':
            '<styleSheet xmlns="%s"><cellXfs count="2"><xf/><xf/></cellXfs></styleSheet>' % MAIN,
        'xl/sharedStrings.xml':
            '<sst xmlns="%s" count="3" uniqueCount="2"><si><t>a</t></si><si><t>b</t></si></sst>'
            % MAIN,
        'xl/worksheets/sheet1.xml':
            '<worksheet xmlns="%s"><dimension ref="%s"/><sheetData>%s</sheetData>%s</worksheet>'
            % (MAIN, dimension, sheet_data, merges),
    }
    return parts


def write_book(folder, parts):
    path = os.path.join(folder, 'book.xlsx')
    with zipfile.ZipFile(path, 'w') as archive:
        for name, text in parts.items():
            archive.writestr(name, text)
    return path


class CheckOoxmlXlsxTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix='check_ooxml_')

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, parts):
        """Status and problems of the checks, run in this process."""
        problems = []
        archive, trees = check_ooxml.check_package(write_book(self.tmp.name, parts), problems)
        if archive is not None:
            check_ooxml.check_xlsx(trees, problems)
        return (1 if problems else 0), '\n'.join(problems)

    def test_valid_workbook_passes(self):
        path = write_book(self.tmp.name, workbook(merges='<mergeCells><mergeCell ref="A1:B1"/>'
                                                          '<mergeCell ref="A2:B2"/></mergeCells>'))
        proc = subprocess.run([sys.executable, SCRIPT, '--xlsx', path], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stdout.strip()), (0, 'ok'))

    def test_faults_are_reported(self):
        cases = [
            (workbook(SHEET_DATA.replace('<v>1</v></c></row><row', '<v>2</v></c></row><row')),
             'string index 2 of 2'),
            (workbook(SHEET_DATA.replace('s="1"', 's="2"')), 'style 2 of 2'),
            (workbook(SHEET_DATA.replace('r="2"', 'r="1"').replace('A2', 'A1')),
             'row 1 after row 1'),
            (workbook(SHEET_DATA.replace('r="B1"', 'r="A1"')), 'cell A1 out of order'),
            (workbook(SHEET_DATA.replace('r="A2"', 'r="A3"')), 'cell A3 out of order'),
            (workbook(dimension='A1:A2'), 'cell B1 outside the dimension A1:A2'),
            (workbook(merges='<mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="B2:C3"/>'
                             '</mergeCells>'), 'merged ranges A1:B2 and B2:C3 overlap'),
            (workbook(merges='<mergeCells><mergeCell ref="C1:A1"/></mergeCells>'),
             'merged range C1:A1 is no range'),
        ]
        for parts, message in cases:
            status, out = self.run_check(parts)
            self.assertEqual(status, 1, message)
            self.assertIn(message, out)


if __name__ == '__main__':
    unittest.main()
