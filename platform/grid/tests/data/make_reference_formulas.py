#!/usr/bin/python3
# Computes the reference values of reference_formulas.tsv with LibreOffice Calc (headless, through
# UNO; Debian's libreoffice-calc-nogui and python3-uno):
#   cd platform/grid/tests/data && /usr/bin/python3 make_reference_formulas.py
# The sheet's data cells (A1..E7) and the formulas are listed below in the formula engine's own
# syntax, which Calc's API takes as it is. Each formula's value is read from the cell at full
# precision (getValue) and written beside it, one case a line: formula TAB value [TAB exact].
#
# Besides the hand-written cases the file holds random cases of decimals with 1 to 4 places:
# products and quotients cut by INT, TRUNC, ROUNDDOWN, ROUNDUP, CEILING, FLOOR, MOD and QUOTIENT
# (both on cut points, where the double of the product lies a few units of its last place off,
# and between them), ROUND of such values and ROUND at 13 to 16 decimals, and comparisons of
# products and sums with the decimal they stand for. They are drawn once from a fixed seed; the
# file keeps the formulas, so the table does not depend on this script's random generator.
#
# Every random case is also worked out with Python's decimal arithmetic on the decimals as
# written (the exact value of each double for the ROUND cases at 13 to 16 decimals): the script
# stops when Calc disagrees, so that every row of the table is a value two programs agree on,
# apart from the hand-listed cases in EXACT.
import decimal
import os
import random
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

D = decimal.Decimal
decimal.getcontext().prec = 60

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
    # Decimal products and quotients that spreadsheet users cut, divide and compare.
    '=MOD(10;0.2)', '=10-MOD(10;0.2)', '=MOD(1;0.1)', '=MOD(5;0.1)', '=MOD(100;0.01)', '=MOD(1;0.025)',
    '=MOD(0.3;0.1)', '=MOD(-0.3;0.1)', '=MOD(-10;0.2)', '=MOD(10;-0.2)', '=MOD(6.4;0.35)', '=MOD(-6.4;0.35)',
    '=MOD(1E15;7)', '=MOD(99999999999;7)', '=MOD(123456789012.345;1)', '=MOD(1.00000000000001;1)',
    '=MOD(7.00000000000001;1)', '=IF(MOD(0.3;0.1)=0;1;0)', '=MOD(5;1E-20)', '=MOD(1E-20;3)',
    '=TRUNC(4.35*100)', '=TRUNC(0.29*100)', '=ROUNDDOWN(8.2-0.2;0)', '=TRUNC(19.99*100)/100',
    '=ROUNDDOWN(2.01*100;0)', '=ROUNDUP(0.1*3;1)', '=ROUNDUP(4.35*100;0)', '=TRUNC(2.999999999999999)',
    '=TRUNC(2.99999999999999)', '=INT(4.35*100)', '=INT(-4.35*100)', '=INT(2.9999999999999996)',
    '=INT(999999999999999.7)', '=INT(1E15+0.5)', '=ROUNDDOWN(PI();15)', '=ROUNDDOWN(0.123456789012345;14)',
    '=ROUNDUP(0.123456789012341;14)', '=ROUNDUP(1.00000000000001;0)', '=ROUNDUP(1.0000000000001;0)',
    '=ROUNDUP(1.00000000001;0)', '=ROUNDDOWN(123.4559999999;10)', '=ROUNDDOWN(1234567890123.4;0)',
    '=CEILING(4.35*100;1)', '=FLOOR(0.29*100;1)', '=FLOOR(0.3;0.1)', '=CEILING(0.1*3;0.1)',
    '=CEILING(1.0000000000000002;1)', '=CEILING(1.00000000000001;1)', '=FLOOR(2.999999999999999;1)',
    '=FLOOR(-0.29*100;-1)', '=CEILING(-0.29*100;-1)', '=QUOTIENT(10;0.2)', '=QUOTIENT(1;0.1)',
    '=QUOTIENT(-0.3;0.1)', '=EVEN(2.0000000000000004)', '=ODD(0.29*100-1)', '=EVEN(-2.0000000000000004)',
    '=FACT(0.29*100/29*5)', '=COMBIN(4.999999999999999;2)',
    '=ROUND(PI();15)', '=ROUND(0.145*100;0)', '=ROUND(2.9999999999999996;0)', '=ROUND(1.005;2)',
    '=0.1+0.2=0.3', '=0.1+0.2<>0.3', '=0.1+0.2>0.3', '=0.1+0.2<=0.3', '=4.35*100=435', '=4.35*100<435',
    '=1.1*3=3.3', '=1+3E-15=1', '=1+3.5E-15=1', '=1<1+1E-15',
    '=LEFT("abcdefghijklmnopqrstuvwxyz0123456789";0.29*100)', '=MID("abcdef";2;2.9999999999999996)',
    '=REPT("ab";2.9999999999999996)', '=CHOOSE(0.1*30;"a";"b";"c")', '=INDEX(D1:D7;0.1*30)',
    '=LARGE(D1:D7;3.0000000000000004)', '=QUARTILE(D1:D7;0.9999999999999999)',
    '=SUBSTITUTE("a-b-c";"-";"+";1.9999999999999998)', '=REPLACE("abcdef";2.9999999999999996;1;"X")',
    '=SEARCH("c";"abcabc";3.9999999999999996)', '=DATE(2020;2.9999999999999996;28.999999999999996)',
    '=DAY(43831-1E-11)', '=DAY(43831-1E-10)', '=WEEKDAY(43831;2.0000000000000004)',
    '=COUNTIF(D1:D7;0.1*30)', '=SUMIF(D1:D7;"<="&0.1*30;D1:D7)', '=MATCH(0.1*30;D1:D7;0)',
    '=MATCH(0.1*30;D1:D7;1)', '=VLOOKUP(0.7*10;D1:D7;1;0)',
]

# Where the test holds another value than Calc's, the third column, with the reason:
EXACT = {
    # Calc 7.4 cuts these after rounding them to 12 significant digits; the engine cuts the
    # double where the cut lies beyond the 14th significant digit, and works on 15 digits above.
    '=TRUNC(99999999999999.97;1)': '99999999999999.9',      # the double is 99999999999999.96875
    '=ROUNDDOWN(999999999999999.7;0)': '999999999999999.0',  # the double is 999999999999999.75
    '=ROUNDDOWN(4503599627370495.5;0)': '4503599627370495.0', # 2^52 - 0.5, exactly a double
    '=ROUNDUP(1.00000000000001;0)': '2.0',
    '=ROUNDUP(1.0000000000001;0)': '2.0',
    '=ROUNDDOWN(123.4559999999;10)': '123.4559999999',
    '=ROUNDDOWN(1234567890123.4;0)': '1234567890123.0',
    '=FACT(170)': '7.257415615307999e+306',                   # the double nearest to 170!
    # Calc 7.4 rounds a whole-number ROUND of the product's double (14.499999999999998); the
    # product is 14.5 to 15 digits, a half, and rounds away from zero.
    '=ROUND(0.145*100;0)': '15.0',
    # Calc's LOG is ln x / ln b, a unit of the last place off where the logarithm is a whole
    # number (it shows and cuts it to 15 digits); the engine's is the correctly rounded one
    # (Python's math.log10, and 3 for 5^3).
    '=LOG(1000)': '3.0', '=LOG(1E6)': '6.0', '=LOG(0.001)': '-3.0', '=LOG(1E-300)': '-300.0',
    '=LOG(1E300)': '300.0', '=LOG(125;5)': '3.0', '=LOG(2)': '0.3010299956639812',
}


def places(t):
    return len(t.split('.')[1]) if '.' in t else 0


def number(rng, most_places, most_int, negative=False):
    """A decimal text with 1..most_places places (the last one not 0) and an integer part up to most_int."""
    p = rng.randint(1, most_places)
    frac = rng.randint(1, 10 ** p - 1)
    while frac % 10 == 0:
        frac = rng.randint(1, 10 ** p - 1)
    t = '%d.%0*d' % (rng.randint(0, most_int), p, frac)
    return ('-' + t) if negative and rng.random() < 0.25 else t


def cut(x, d, how):
    q = D(1).scaleb(-d)
    return x.quantize(q, rounding=how)


def py(x):
    return repr(float(x))


# The random ROUND cases at 13 to 16 decimals, with the value of rounding the double x * 10^d
# half away from zero and dividing by 10^d, all in binary arithmetic: where the product rounds
# onto or across a half, that value is off the decimal rounding by a unit of the last place.
SCALED = {}


def scaled_round(x, d):
    y = x * 10.0 ** d
    r = float(D(y).to_integral_value(rounding=decimal.ROUND_HALF_UP))
    return repr(r / 10.0 ** d)


def random_cases():
    """(formula, expected value text by Python's decimal arithmetic) pairs."""
    rng = random.Random(85)
    cases = []
    down, up, half, floor, ceil = (decimal.ROUND_DOWN, decimal.ROUND_UP, decimal.ROUND_HALF_UP,
                                   decimal.ROUND_FLOOR, decimal.ROUND_CEILING)
    steps = ['0.01', '0.02', '0.05', '0.1', '0.2', '0.25', '0.5', '0.025', '0.125', '2.5']
    for k in range(40):
        # INT and TRUNC of a decimal scaled to a whole number, and of a product.
        a = number(rng, 4, 999, True)
        cases.append(('=INT(%s*%d)' % (a, 10 ** places(a)), py(cut(D(a) * 10 ** places(a), 0, floor))))
        a, b = number(rng, 4, 99, True), number(rng, 3, 99)
        cases.append(('=TRUNC(%s*%s)' % (a, b), py(cut(D(a) * D(b), 0, down))))
        # TRUNC, ROUNDDOWN and ROUNDUP of a product at its own number of places (a cut point)
        # and at fewer.
        a, b = number(rng, 4, 99, True), number(rng, 4, 99)
        d = places(a) + places(b) if k % 2 == 0 else rng.randint(0, places(a) + places(b) - 1)
        fn, how = [('TRUNC', down), ('ROUNDDOWN', down), ('ROUNDUP', up)][k % 3]
        cases.append(('=%s(%s*%s;%d)' % (fn, a, b, d), py(cut(D(a) * D(b), d, how))))
        fn, how = [('ROUNDUP', up), ('TRUNC', down), ('ROUNDDOWN', down)][k % 3]
        d = rng.randint(0, 4)
        cases.append(('=%s(%s*%s;%d)' % (fn, a, b, d), py(cut(D(a) * D(b), d, how))))
        # A quotient that is a decimal of at most 4 places, cut at them and at fewer.
        q, b = number(rng, 4, 999, True), number(rng, 3, 9)
        a = D(q) * D(b)
        d = places(q) if k % 2 == 0 else rng.randint(0, places(q) - 1)
        fn, how = [('ROUNDDOWN', down), ('ROUNDUP', up), ('TRUNC', down)][k % 3]
        cases.append(('=%s(%s/%s;%d)' % (fn, a, b, d), py(cut(D(q), d, how))))
        n = int(D(q).scaleb(places(q)))
        cases.append(('=INT(%s/%s)' % (D(n) * D(b), b), py(D(n))))
        # MOD and QUOTIENT: a multiple of a decimal divisor, and any dividend.
        s = rng.choice(steps + [number(rng, 3, 9)])
        n = rng.randint(-200, 2000)
        a = D(n) * D(s)
        cases.append(('=MOD(%s;%s)' % (a, s), '0.0'))
        cases.append(('=QUOTIENT(%s;%s)' % (a, s), py(D(n))))
        # Any dividend: the quotient's whole part times the divisor taken from it in binary
        # arithmetic, as both programs do (a few units of the last place of the dividend off the
        # decimal remainder); 0 where the dividend is a multiple.
        a = number(rng, 4, 999, True)
        n = (D(a) / D(s)).to_integral_value(rounding=floor)
        exact = D(a) - n * D(s) == 0
        cases.append(('=MOD(%s;%s)' % (a, s), '0.0' if exact else repr(float(a) - float(n) * float(s))))
        # CEILING and FLOOR of a product to a step, on a multiple of the step and between.
        s = rng.choice(steps)
        price, qty = number(rng, 2, 99), rng.randint(1, 12)
        m = D(rng.randint(1, 4000)) * D(s)
        fn, how = ('CEILING', ceil) if k % 2 else ('FLOOR', floor)
        # The multiple is the whole number of steps times the step in binary arithmetic.
        n = (D(price) * qty / D(s)).to_integral_value(rounding=how)
        cases.append(('=%s(%s*%d;%s)' % (fn, price, qty, s), repr(float(n) * float(s))))
        cases.append(('=%s(%s/%d*%d;%s)' % (fn, m, qty, qty, s), repr(float(m / D(s)) * float(s))))
        # ROUND of a product at its places and fewer, and of a quotient at 13 to 16 decimals
        # (the double nearest to the decimally rounded exact value of the double).
        a, b = number(rng, 3, 99, True), number(rng, 3, 99)
        d = rng.randint(0, places(a) + places(b))
        cases.append(('=ROUND(%s*%s;%d)' % (a, b, d), py(cut(D(a) * D(b), d, half))))
        a, b = number(rng, 4, 999), number(rng, 4, 99)
        d = rng.randint(13, 16)
        x = float(D(a)) / float(D(b))
        cases.append(('=ROUND(%s/%s;%d)' % (a, b, d), py(cut(D(repr(x)), d, half))))
        SCALED[cases[-1][0]] = scaled_round(x, d)
        # Comparisons of a product and a sum with the decimal they stand for.
        a, b = number(rng, 2, 99), number(rng, 2, 99)
        cases.append(('=%s*%s=%s' % (a, b, D(a) * D(b)), 'TRUE'))
        cases.append(('=%s+%s-%s=%s' % (a, b, D(b), a), 'TRUE'))
    return cases


def start_calc(tmp):
    port = 20000 + os.getpid() % 20000
    proc = subprocess.Popen(['soffice', '-env:UserInstallation=file://' + tmp + '/profile', '--headless', '--invisible',
                             '--norestore', '--accept=socket,host=127.0.0.1,port=%d;urp;' % port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    for _ in range(200):
        try:
            ctx = resolver.resolve('uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext' % port)
            break
        except Exception:
            time.sleep(0.3)
    else:
        proc.terminate()
        sys.exit('LibreOffice did not start')
    desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
    hidden = PropertyValue()
    hidden.Name, hidden.Value = 'Hidden', True
    return proc, desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0, (hidden,))


def result_text(cell, formats):
    """A formula cell's result as the tables write it: an error's or a text's string, TRUE or
    FALSE for a logical value, else the number at full precision."""
    if cell.getError():
        return cell.getString()
    if cell.FormulaResultType2 == 2:  # a text
        return cell.getString()
    if formats.getByKey(cell.NumberFormat).Type & 1024:  # a logical value
        return 'TRUE' if cell.getValue() else 'FALSE'
    return repr(cell.getValue())


def calc_results(lay_data, col, row, formulas):
    """Calc's result of each formula (result_text), the formulas one a row from the cell (col,
    row) of a fresh sheet whose data cells lay_data(sheet) has set."""
    with tempfile.TemporaryDirectory() as tmp:
        proc, doc = start_calc(tmp)
        try:
            sheet = doc.Sheets.getByIndex(0)
            lay_data(sheet)
            for i, f in enumerate(formulas):
                sheet.getCellByPosition(col, row + i).setFormula(f)
            doc.calculateAll()
            formats = doc.NumberFormats
            return [result_text(sheet.getCellByPosition(col, row + i), formats) for i in range(len(formulas))]
        finally:
            doc.close(True)
            proc.terminate()


def calc_values(formulas):
    def lay_data(sheet):
        for ref, v in DATA.items():
            c = sheet.getCellRangeByName(ref)
            c.setString(v) if isinstance(v, str) else c.setValue(v)
    # The cases in column K, from its first row.
    return calc_results(lay_data, 10, 0, formulas)


def main():
    randoms = random_cases()
    formulas = FORMULAS + [f for f, _ in randoms]
    assert len(set(formulas)) == len(formulas), 'a formula twice'
    values = calc_values(formulas)
    disagree = []
    for (f, want), v in zip(randoms, values[len(FORMULAS):]):
        if v == want:
            continue
        if SCALED.get(f) == v:
            # Calc rounds the scaled double, not the number: the row holds the decimal rounding.
            EXACT[f] = want
            continue
        disagree.append(f)
        print('Calc %s, decimal arithmetic %s: %s' % (v, want, f), file=sys.stderr)
    if disagree:
        sys.exit('%d random cases where Calc and decimal arithmetic disagree' % len(disagree))
    with open('reference_formulas.tsv', 'w') as out:
        out.write('# formula\tLibreOffice Calc value\t[value the engine gives where it differs] (make_reference_formulas.py)\n')
        for f, v in zip(formulas, values):
            out.write('\t'.join([f, v] + ([EXACT[f]] if f in EXACT else [])) + '\n')


if __name__ == '__main__':
    main()
