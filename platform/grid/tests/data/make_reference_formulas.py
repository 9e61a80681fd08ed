#!/usr/bin/python3
# Computes the reference values of reference_formulas.tsv with LibreOffice Calc (headless):
#   cd platform/grid/tests/data && /usr/bin/python3 make_reference_formulas.py
# The sheet's data cells (A1..E7) and the formulas are listed below in the formula engine's own
# syntax; references become ODF references for Calc. The values are exported with full precision
# ("as shown" off) and written beside the formulas, one case a line: formula TAB value.
import os, re, subprocess, tempfile
import xml.etree.ElementTree as ET

DATA = {  # cell: number or text
    'A1': 50, 'A2': 40, 'A3': 30, 'A4': 20, 'A5': 10,
    'B1': 10, 'B2': 20, 'B3': 30, 'B4': 40, 'B5': 50,
    'C1': 1, 'C2': 'abc', 'C4': 'ABC', 'C5': 2.5, 'C6': 'b', 'C7': 10,
    'D1': 1, 'D2': 2, 'D3': 3, 'D4': 4, 'D5': 5, 'D6': 6, 'D7': 7,
    'E1': -1234567890, 'E2': 1e305,
}

FORMULAS = [
    '=LOG(1000)', '=LOG(1E6)', '=INT(LOG(1000))', '=INT(LOG(1E6))', '=INT(LOG(1E15))', '=LOG(1000)=3',
    '=LOG(0.001)', '=LOG(1E-300)', '=LOG(100;10)', '=LOG(10;100)', '=LOG(8;2)', '=LOG(1024;2)',
    '=INT(LOG(2^40;2))', '=LOG(125;5)', '=LOG(81;3)', '=LOG(7;2)', '=LOG(2)', '=LOG(1E300)',
    '=MATCH(30;A1:A5;-1)', '=MATCH(60;A1:A5;-1)', '=MATCH(35;A1:A5;-1)', '=MATCH(5;A1:A5;-1)',
    '=MATCH(10;A1:A5;-1)', '=MATCH(50;A1:A5;-1)', '=MATCH(35;B1:B5;1)', '=MATCH(35;B1:B5)',
    '=MATCH(5;B1:B5;1)', '=MATCH(30;B1:B5;0)', '=MATCH(60;B1:B5;1)',
    '=TRUNC(999999999999999.7)', '=TRUNC(-999999999999999.7)', '=TRUNC(0.29;2)', '=TRUNC(-2.5)',
    '=TRUNC(99999999999999.97;1)', '=ROUNDDOWN(999999999999999.7;0)', '=ROUNDUP(999999999999999.2;0)',
    '=ROUNDUP(0.29;2)', '=ROUNDDOWN(4503599627370495.5;0)', '=ROUNDUP(1.1;0)', '=TRUNC(1234.5678;-2)',
    '=ROUND(1E-17;16)', '=ROUND(1.5E-17;17)', '=ROUND(2.675;2)', '=ROUND(1234.5678;-2)',
    '=ROUND(-2.5;0)', '=ROUND(1.23456E-20;22)', '=ROUND(0.5;0)',
    '=MOD(1E20;3)', '=MOD(10;3)', '=MOD(-10;3)', '=MOD(10;-3)', '=MOD(5.5;2)', '=MOD(2^53;10)',
    '=MOD(-1E20;7)', '=MOD(7;0)',
    '=FACT(170)', '=FACT(20)', '=FACT(171)',
    '=COUNTIF(C1:C7;"abc")', '=COUNTIF(C1:C7;"<>abc")', '=COUNTIF(C1:C7;">a")', '=COUNTIF(C1:C7;"<b")',
    '=COUNTIF(C1:C7;1)', '=COUNTIF(C1:C7;">1")', '=COUNTIF(C1:C7;"<>1")', '=COUNTIF(C1:C7;"<c")',
    '=SUMIF(C1:C7;"<>abc";D1:D7)', '=SUMIF(C1:C7;">a";D1:D7)', '=SUMIF(C1:C7;"<=1";D1:D7)',
    '=COUNTIF(C1:C7;"")', '=COUNTIF(C1:C7;"=b")', '=COUNTIF(C1:C7;">=2")',
    '=ISBLANK(C3)', '=ISBLANK(C2)', '=ISBLANK(INDEX(C1:C7;3))', '=ISBLANK(IF(1;C3))', '=ISBLANK("")',
    '=SUBSTITUTE("a-b-c";"-";"+";0)', '=SUBSTITUTE("a-b-c";"-";"+";2)', '=SUBSTITUTE("a-b-c";"-";"+")',
    '=E1+1', '=ISNUMBER(E1)', '=E2/10', '=ISNUMBER(E2)', '=1E304*2', '=SUM(E1;1E304)',
]

# Where Calc's own value is not the exact one (it rounds a quotient or a result to 15 significant
# digits first), the test holds the exact value, worked out by hand: the third column.
EXACT = {
    '=TRUNC(99999999999999.97;1)': '99999999999999.9',      # the double is 99999999999999.96875
    '=ROUNDDOWN(999999999999999.7;0)': '999999999999999.0',  # the double is 999999999999999.75
    '=ROUNDDOWN(4503599627370495.5;0)': '4503599627370495.0', # 2^52 - 0.5, exactly a double
    '=MOD(1E20;3)': '1.0',                                    # 1E20 is exactly 10^20; 10 = 1 mod 3
    '=MOD(2^53;10)': '2.0',                                   # 9007199254740992
    '=MOD(-1E20;7)': '5.0',                                   # 10^20 = 2 mod 7
    '=FACT(170)': '7.257415615307999e+306',                   # the double nearest to 170!
}

REF = re.compile(r'\b([A-Z])([0-9]+)\b')


def odf(formula):
    parts = formula[1:].split('"')
    for i in range(0, len(parts), 2):  # outside quoted texts only
        parts[i] = REF.sub(lambda m: '[.' + m.group(0) + ']', parts[i])
    text = '"'.join(parts)
    return 'of:=' + text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


def cell(v):
    if isinstance(v, str):
        return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
    return '<table:table-cell office:value-type="float" office:value="%r"/>' % v


rows = []
for r in range(1, max(8, len(FORMULAS) + 1)):
    cells = []
    for c in 'ABCDE':
        v = DATA.get('%s%d' % (c, r))
        cells.append(cell(v) if v is not None else '<table:table-cell/>')
    if r <= len(FORMULAS):
        cells.append('<table:table-cell table:formula="%s"/>' % odf(FORMULAS[r - 1]))
    rows.append('<table:table-row>%s</table:table-row>' % ''.join(cells))

fods = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="S">%s</table:table></office:spreadsheet></office:body>
</office:document>
''' % '\n'.join(rows)

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, 'f.fods')
    with open(src, 'w') as f:
        f.write(fods)
    # Calc's own flat format keeps every value at full precision (office:value); a cell without
    # one is an error or a text, given by its paragraph.
    outdir = os.path.join(tmp, 'out')
    subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/profile', '--headless', '--convert-to',
                    'fods', '--outdir', outdir, src], check=True, stdout=subprocess.DEVNULL)
    tree = ET.parse(os.path.join(outdir, 'f.fods'))

NS = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'}
values = []
for row in tree.iter('{%s}table-row' % NS['table']):
    for c in row.findall('table:table-cell', NS):
        f = c.get('{%s}formula' % NS['table'])
        if f is None:
            continue
        kind = c.get('{%s}value-type' % NS['office'])
        if kind == 'boolean':
            values.append(c.get('{%s}boolean-value' % NS['office']).upper())
        elif kind == 'float':
            values.append(repr(float(c.get('{%s}value' % NS['office']))))
        else:
            values.append(''.join(c.find('text:p', NS).itertext()))
lines = values

with open('reference_formulas.tsv', 'w') as out:
    out.write('# formula\tLibreOffice Calc value\t[exact value where it differs] (make_reference_formulas.py)\n')
    for i, formula in enumerate(FORMULAS):
        out.write('\t'.join([formula, lines[i]] + ([EXACT[formula]] if formula in EXACT else [])) + '\n')
