#!/usr/bin/python3
# Computes money_formulas.tsv: everyday money formulas with LibreOffice Calc's value and the exact
# decimal value of each (LibreOffice Calc headless through UNO, as make_reference_formulas.py
# beside it; Python's fractions for the exact values):
#   cd platform/grid/tests/data && /usr/bin/python3 make_money_formulas.py
#
# The cases are built so that each kind the formula functions must get right occurs many times,
# not by chance: products and quotients of decimals whose exact value is a half at the rounding
# place (0 to 4 decimals, both signs); invoice lines (quantity x price, net x VAT rate, price x
# (1 - discount), total / n) rounded to cents; sums and differences of 3 or 4 decimals that cancel
# exactly, or leave one unit of their last place, under INT, MOD, FLOOR, CEILING, SIGN, TRUNC,
# ROUNDDOWN, ROUNDUP, ROUND and "=0"; differences cut to 1 to 3 decimals; sorted lookups (MATCH,
# VLOOKUP, HLOOKUP) over repeated and computed keys; COUNTIF, SUMIF, MATCH and VLOOKUP with the
# wildcards "*", "?" and "~"; RANK, SUMPRODUCT of comparisons, "%", HOUR/MINUTE/SECOND next to
# midnight and cuts at the 15th to 17th significant place. Numbers have at most 14 significant
# digits, so that the decimal each stands for is the one the user typed.
#
# The file starts with the sheet's data cells ("@" lines: cell TAB text as typed, formulas
# included), then one case a line: formula TAB Calc's value TAB exact value TAB kind. The exact
# value is the double nearest to the exact decimal result (for FLOOR and CEILING the whole
# number of steps times the step in binary arithmetic, as both programs compute it), TRUE or
# FALSE, a text or an error; for the time functions Calc's value (the rule of the nearest second
# is the spreadsheets'). The test expects the exact value in every row; the rows where Calc
# differs are its deviations (counted per kind at the head of the file). The cases are drawn once
# from a fixed seed; the file keeps them, so the test does not depend on this script.
import decimal
import random
import re
import sys
from fractions import Fraction as F

from make_reference_formulas import calc_results

D = decimal.Decimal
decimal.getcontext().prec = 60
rng = random.Random(97)

DATA = {}      # cell -> text as typed
CASES = []     # (formula, exact text, kind)


def dec(t):
    return F(D(t))


def num(x):
    """The exact value x (a Fraction) as the double nearest to it."""
    return repr(float(x))


def text_of(x):
    """A decimal text of the Fraction x (a finite decimal)."""
    d = D(x.numerator) / D(x.denominator)
    s = format(d.normalize(), 'f')
    return s


def rnd(x, d, how):
    """x (Fraction) rounded at d decimals: how in 'half' (away from zero), 'down' (towards zero),
    'up' (away from zero), 'floor', 'ceil'."""
    s = F(10) ** d
    y = x * s
    n = y.numerator // y.denominator  # floor
    frac = y - n
    if how == 'floor':
        r = n
    elif how == 'ceil':
        r = n + (1 if frac else 0)
    elif how == 'down':
        r = n if y >= 0 else n + (1 if frac else 0)
    elif how == 'up':
        r = n + (1 if frac else 0) if y >= 0 else n
    else:  # half away from zero
        a = abs(y)
        m = a.numerator // a.denominator
        if a - m >= F(1, 2):
            m += 1
        r = m if y >= 0 else -m
    return F(r) / s


def decimal_text(most_places, most_int, least_places=1, negative=False):
    p = rng.randint(least_places, most_places)
    frac = rng.randint(1, 10 ** p - 1)
    while frac % 10 == 0:
        frac = rng.randint(1, 10 ** p - 1)
    t = '%d.%0*d' % (rng.randint(0, most_int), p, frac)
    return ('-' + t) if negative and rng.random() < 0.4 else t


def places(t):
    return len(t.split('.')[1]) if '.' in t else 0


def add(formula, exact, kind):
    CASES.append((formula, exact, kind))


def lit(x):
    """A literal for an operand: negative ones in parentheses."""
    return '(%s)' % x if x.startswith('-') else x


# --- 1. ROUND of products and quotients that are exactly a half at the rounding place ------------
def halves():
    for d in range(0, 5):
        for _ in range(80):
            # a * b: a ends in 5 at its last place, b in an odd digit, so that the product ends in
            # 5 one place below d (9199.5 * 0.09, 45 * 86.603).
            pa = rng.randint(0, d + 1)
            pb = d + 1 - pa
            a = rng.randint(0, 9999 if pa else 999) * 10 + 5
            b = rng.randint(0, 999 if pb < 3 else 99) * 10 + rng.choice([1, 3, 7, 9, 5])
            a, b = F(a, 10 ** pa), F(b, 10 ** pb)
            if rng.random() < 0.4:
                a = -a
            p = a * b
            add('=ROUND(%s*%s;%d)' % (lit(text_of(a)), text_of(b), d), num(rnd(p, d, 'half')), 'half-product')
        for _ in range(60):
            # a / b = h, a half at place d: a = h * b.
            h = F(2 * rng.randint(0, 99999 if d < 2 else 9999) + 1, 2 * 10 ** d)
            if rng.random() < 0.4:
                h = -h
            b = rng.choice([decimal_text(2, 99), str(rng.randint(2, 60)), rng.choice(['0.2', '0.5', '1.5', '2.5', '0.25', '0.4', '0.8', '40', '10', '100'])])
            a = h * dec(b)
            if len(text_of(abs(a)).replace('.', '').lstrip('0')) > 14:
                continue
            add('=ROUND(%s/%s;%d)' % (lit(text_of(a)), b, d), num(rnd(h, d, 'half')), 'half-quotient')


# --- 2. Invoice lines ------------------------------------------------------------------------------
def invoices():
    vat = ['0.2', '0.09', '0.19', '0.07', '0.21', '1.2', '1.09', '0.18', '0.05']
    discounts = ['0.05', '0.1', '0.15', '0.2', '0.25', '0.125', '0.03', '0.075', '0.33']
    for _ in range(400):
        q = str(rng.randint(1, 250)) if rng.random() < 0.7 else decimal_text(3, 99)
        price = decimal_text(2, 9999, least_places=2)
        add('=ROUND(%s*%s;2)' % (q, price), num(rnd(dec(q) * dec(price), 2, 'half')), 'invoice-qty-price')
    for _ in range(400):
        net = decimal_text(2, 99999, least_places=1)
        r = rng.choice(vat)
        add('=ROUND(%s*%s;2)' % (net, r), num(rnd(dec(net) * dec(r), 2, 'half')), 'invoice-vat')
    for _ in range(400):
        price = decimal_text(2, 9999, least_places=1)
        r = rng.choice(discounts)
        add('=ROUND(%s*(1-%s);2)' % (price, r), num(rnd(dec(price) * (1 - dec(r)), 2, 'half')), 'invoice-discount')
    for _ in range(400):
        total = decimal_text(2, 99999, least_places=2)
        n = rng.choice([2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 20, 40, 50])
        d = rng.choice([2, 2, 2, 3])
        add('=ROUND(%s/%d;%d)' % (total, n, d), num(rnd(dec(total) / n, d, 'half')), 'invoice-share')


# --- 3. Balances: sums of 3 or 4 decimals that cancel exactly or leave one unit ---------------------
WRAPS = [
    ('INT(%s)', lambda x: num(rnd(x, 0, 'floor'))),
    ('MOD(%s;1)', None), ('MOD(%s;0.25)', None), ('MOD(%s;0.01)', None),
    ('FLOOR(%s;0.01)', 'floor:0.01'), ('CEILING(%s;0.01)', 'ceil:0.01'),
    ('FLOOR(%s;1)', 'floor:1'), ('CEILING(%s;0.05)', 'ceil:0.05'),
    ('SIGN(%s)', lambda x: num((x > 0) - (x < 0))),
    ('TRUNC(%s)', lambda x: num(rnd(x, 0, 'down'))), ('TRUNC(%s;2)', lambda x: num(rnd(x, 2, 'down'))),
    ('ROUNDDOWN(%s;1)', lambda x: num(rnd(x, 1, 'down'))), ('ROUNDUP(%s;2)', lambda x: num(rnd(x, 2, 'up'))),
    ('ROUND(%s;2)', lambda x: num(rnd(x, 2, 'half'))),
    ('IF(%s=0;1;0)', lambda x: num(1 if x == 0 else 0)),
    ('%s=0', lambda x: 'TRUE' if x == 0 else 'FALSE'),
    ('%s<0', lambda x: 'TRUE' if x < 0 else 'FALSE'),
]


def steps_value(x, how, step):
    s = dec(step)
    q = x / s
    n = q.numerator // q.denominator
    if how == 'ceil' and q != n:
        n += 1
    return repr(float(n) * float(step))


def balances():
    for k in range(600):
        terms = rng.choice([3, 3, 4])
        pl = rng.choice([2, 2, 3, 4])
        mag = rng.choice([99, 999, 9999, 99999, 999999])
        if k % 2:
            # Terms of one size.
            vals = [dec(decimal_text(pl, mag, least_places=1)) for _ in range(terms - 1)]
            signs = [1] + [rng.choice([1, -1]) for _ in range(terms - 2)]
        else:
            # A large amount less a nearly equal one, then small ones: the first difference keeps
            # the rounding error of the large amounts, far beyond its own 15th digit.
            small = [dec(decimal_text(pl, rng.choice([0, 9, 99]), least_places=1)) for _ in range(terms - 2)]
            big = dec(decimal_text(pl, mag, least_places=1)) + 1000
            vals = [big + sum(small), big] + small[:-1]
            signs = [1, -1] + [1] * (terms - 3)
        partial = sum(s * v for s, v in zip(signs, vals))
        residue = F(0) if k % 3 else F(rng.choice([1, -1]), 10 ** pl)
        last = partial - residue  # the last term subtracted
        terms_txt = [text_of(v) for v in vals]
        expr = terms_txt[0]
        for s, t in zip(signs[1:], terms_txt[1:]):
            expr += ('+' if s > 0 else '-') + t
        if last >= 0:
            expr += '-' + text_of(last)
        else:
            expr += '+' + text_of(-last)
        x = residue
        if k % 7 == 0:
            # The same balance as a SUM of its terms.
            parts = [('' if s > 0 else '-') + t for s, t in zip(signs, terms_txt)] + [text_of(-last)]
            expr = 'SUM(%s)' % ';'.join(parts)
        for wrap, how in WRAPS:
            if how is None:
                if x != 0:
                    continue
                exact = num(0)
            elif isinstance(how, str):
                # FLOOR and CEILING of a negative number to a positive step are an error in Calc.
                if x < 0:
                    continue
                kind, step = how.split(':')
                exact = steps_value(x, kind, step)
            else:
                exact = how(x)
            add('=' + wrap % expr, exact, 'balance-zero' if x == 0 else 'balance-unit')


# --- 4. Differences cut to 1 to 3 decimals ----------------------------------------------------------
def differences():
    for _ in range(700):
        a = decimal_text(3, rng.choice([9, 99, 999, 9999, 99999]))
        b = decimal_text(3, rng.choice([9, 99, 999, 9999, 99999]))
        d = rng.randint(1, 3)
        fn, how = rng.choice([('TRUNC', 'down'), ('ROUNDDOWN', 'down'), ('ROUNDUP', 'up'), ('ROUND', 'half')])
        x = dec(a) - dec(b)
        add('=%s(%s-%s;%d)' % (fn, a, b, d), num(rnd(x, d, how)), 'difference-cut')
        if rng.random() < 0.3:
            c = decimal_text(2, 99)
            x = dec(a) - dec(b) + dec(c)
            add('=%s(%s-%s+%s;%d)' % (fn, a, b, c, d), num(rnd(x, d, how)), 'difference-cut')


# --- 5. Sorted lookups over repeated and computed keys ----------------------------------------------
def lookups():
    # Ascending keys in G1:G40 with repeats, some of them computed (=0.1+0.2 among the 0.3s);
    # labels in H1:H40. A ledger sorted by date in I1:I40 (several bookings a day) with its
    # running balance in J1:J40. Descending keys in L1:L30. Keys across row 50 (B50:AM50) with
    # labels below them (row 51).
    keys = []
    v = F(0)
    computed = {F(3, 10): '=0.1+0.2', F(33, 10): '=1.1*3', F(7, 10): '=0.3+0.4', F(12, 10): '=0.4*3',
                F(9, 10): '=2.7/3', F(41, 10): '=8.2/2'}
    while len(keys) < 40:
        v += rng.choice([F(0), F(0), F(1, 10), F(2, 10), F(3, 10), F(5, 100)])
        keys.append(v)
    for i, kx in enumerate(keys):
        cell = 'G%d' % (i + 1)
        DATA[cell] = computed[kx] if kx in computed and rng.random() < 0.6 else text_of(kx) if kx else '0'
        DATA['H%d' % (i + 1)] = 'r%d' % (i + 1)
    probes = sorted(set(keys)) + [k + F(1, 20) for k in keys[::3]] + [F(-1, 10), keys[-1] + 1] + list(computed)
    for x in probes:
        last = max((i for i, kx in enumerate(keys) if kx <= x), default=None)
        first_eq = min((i for i, kx in enumerate(keys) if kx == x), default=None)
        xs = text_of(x) if x else '0'
        for form in ['=MATCH(%s;G1:G40;1)', '=MATCH(%s;G1:G40)']:
            add(form % xs, num(last + 1) if last is not None else '#N/A', 'lookup-sorted')
        add('=VLOOKUP(%s;G1:H40;2;1)' % xs, 'r%d' % (last + 1) if last is not None else '#N/A', 'lookup-sorted')
        add('=VLOOKUP(%s;G1:H40;2)' % xs, 'r%d' % (last + 1) if last is not None else '#N/A', 'lookup-sorted')
        add('=MATCH(%s;G1:G40;0)' % xs, num(first_eq + 1) if first_eq is not None else '#N/A', 'lookup-exact')
        add('=COUNTIF(G1:G40;%s)' % xs, num(sum(1 for kx in keys if kx == x)), 'lookup-count')
        if first_eq is not None:  # Calc ranks an absent value by where it would stand
            add('=RANK(%s;G1:G40)' % xs, num(1 + sum(1 for kx in keys if kx > x)), 'rank')
            add('=RANK(%s;G1:G40;1)' % xs, num(1 + sum(1 for kx in keys if kx < x)), 'rank')
    for x, f in computed.items():
        last = max((i for i, kx in enumerate(keys) if kx <= x), default=None)
        add('=MATCH(%s;G1:G40;1)' % f[1:], num(last + 1) if last is not None else '#N/A', 'lookup-computed')
        add('=VLOOKUP(%s;G1:H40;2;1)' % f[1:], 'r%d' % (last + 1) if last is not None else '#N/A', 'lookup-computed')
        if x in keys:
            add('=RANK(%s;G1:G40)' % f[1:], num(1 + sum(1 for kx in keys if kx > x)), 'rank')
    # The ledger.
    day, balance, dates, balances = 45000, F(1000), [], []
    for i in range(40):
        if rng.random() < 0.45:
            day += rng.randint(1, 3)
        balance += dec(decimal_text(2, 999, least_places=2)) * rng.choice([1, -1])
        dates.append(day)
        balances.append(balance)
        DATA['I%d' % (i + 1)] = str(day)
        DATA['J%d' % (i + 1)] = text_of(balance)
    for day in sorted(set(dates)) + [dates[0] - 1, dates[-1] + 5] + [d + 1 for d in dates[::5]]:
        last = max((i for i, d in enumerate(dates) if d <= day), default=None)
        add('=VLOOKUP(%d;I1:J40;2;1)' % day, num(balances[last]) if last is not None else '#N/A', 'lookup-ledger')
        add('=INDEX(J1:J40;MATCH(%d;I1:I40;1))' % day, num(balances[last]) if last is not None else '#N/A', 'lookup-ledger')
    # Descending keys.
    desc = sorted((rng.choice([F(i, 4) for i in range(0, 40)]) for _ in range(30)), reverse=True)
    for i, kx in enumerate(desc):
        DATA['L%d' % (i + 1)] = text_of(kx) if kx else '0'
    for x in sorted(set(desc)) + [desc[0] + 1, desc[-1] - 1, F(33, 8)]:
        last = max((i for i, kx in enumerate(desc) if kx >= x), default=None)
        add('=MATCH(%s;L1:L30;-1)' % text_of(x), num(last + 1) if last is not None else '#N/A', 'lookup-descending')
    # Across a row.
    across = []
    v = F(0)
    for i in range(38):
        v += rng.choice([F(0), F(1, 4), F(1, 2)])
        across.append(v)
        col = column_letters(i + 1)
        DATA['%s50' % col] = text_of(v) if v else '0'
        DATA['%s51' % col] = 'c%d' % (i + 1)
    for x in sorted(set(across)) + [F(1, 8) + across[10]]:
        last = max((i for i, kx in enumerate(across) if kx <= x), default=None)
        add('=HLOOKUP(%s;B50:AM51;2;1)' % (text_of(x) if x else '0'), 'c%d' % (last + 1), 'lookup-across')
        add('=MATCH(%s;B50:AM50;1)' % (text_of(x) if x else '0'), num(last + 1), 'lookup-across')


def column_letters(i):
    """Letters of the i-th data column (1 = B: column A is the first data column)."""
    n = i + 1
    s = ''
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


# --- 6. Criteria with wildcards ---------------------------------------------------------------------
TEXTS = ['abc', 'Abd', 'xab', 'a*c', 'a?c', 'ab~c', 'abcd', 'ab', 'b', 'Партида 1', 'партида 12', 'ПАРТИДА 2',
         'партида', 'Склад-3', 'склад 30', '10a', 'a.c', 'a c', '*', '?', '~', 'x*y?z', 10, 100, 12, 1, 20, 120]


def wild_regex(p):
    out, i = '', 0
    while i < len(p):
        ch = p[i]
        if ch == '~' and i + 1 < len(p):
            out += re.escape(p[i + 1])
            i += 2
            continue
        out += '.*' if ch == '*' else '.' if ch == '?' else re.escape(ch)
        i += 1
    return re.compile(out, re.IGNORECASE | re.DOTALL)


def criteria():
    cells = list(TEXTS) + [None, None]
    rng.shuffle(cells)
    amounts = [rng.randint(1, 500) for _ in cells]
    for i, (c, a) in enumerate(zip(cells, amounts)):
        if c is not None:
            DATA['N%d' % (i + 1)] = str(c)
        DATA['O%d' % (i + 1)] = str(a)
    n = len(cells)
    patterns = ['ab*', 'a?c', 'a~*c', 'a~?c', '*', '?', '??', '*c', 'a*', '*b*', 'партида*', 'Партида ?', 'ПАРТИДА*1*',
                'склад*', '*-3', '1*', '?0', '1?', '*0', 'ab~~c', '~~', '~*', '~?', 'a.c', 'a?c*', '*~*?', 'x~*y~?z',
                '*a*b*', 'b*', '???']
    for p in patterns:
        rx = wild_regex(p)
        match = [c is not None and rx.fullmatch(str(c)) is not None for c in cells]
        add('=COUNTIF(N1:N%d;"%s")' % (n, p), num(sum(match)), 'criteria-wildcard')
        add('=COUNTIF(N1:N%d;"<>%s")' % (n, p), num(n - sum(match)), 'criteria-wildcard')
        add('=SUMIF(N1:N%d;"%s";O1:O%d)' % (n, p, n), num(sum(a for m, a in zip(match, amounts) if m)), 'criteria-wildcard')
        texts = [i for i, m in enumerate(match) if m]
        add('=MATCH("%s";N1:N%d;0)' % (p, n), num(texts[0] + 1) if texts else '#N/A', 'lookup-wildcard')
        add('=VLOOKUP("%s";N1:O%d;2;0)' % (p, n), num(amounts[texts[0]]) if texts else '#N/A', 'lookup-wildcard')


# --- 7. SUMPRODUCT of comparisons, "%", the time of day, cuts at the 15th to 17th place -----------
def smaller():
    for x in ['0', '0.3', '1', '1.5', '2.2']:
        # Exact keys of G1:G40 from the lookup table (texts or formulas as written there).
        g = [exact_of(DATA['G%d' % i]) for i in range(1, 41)]
        o = [int(DATA['O%d' % i]) if 'O%d' % i in DATA else 0 for i in range(1, 41)]
        add('=SUMPRODUCT((G1:G40>%s)*O1:O40)' % x, num(sum(b for a, b in zip(g, o) if a > dec(x))), 'sumproduct')
        add('=SUMPRODUCT((G1:G40=%s)*O1:O40)' % x, num(sum(b for a, b in zip(g, o) if a == dec(x))), 'sumproduct')
        add('=SUMPRODUCT(--(G1:G40<=%s))' % x, num(sum(1 for a in g if a <= dec(x))), 'sumproduct')
        add('=SUMPRODUCT((G1:G40>=%s)*(G1:G40<%s+1);O1:O40)' % (x, x),
            num(sum(b for a, b in zip(g, o) if dec(x) <= a < dec(x) + 1)), 'sumproduct')
    for _ in range(40):
        a = decimal_text(2, 9999)
        p = rng.choice(['5', '7.5', '9', '12.5', '19', '20', '21', '33'])
        add('=ROUND(%s*%s%%;2)' % (a, p), num(rnd(dec(a) * dec(p) / 100, 2, 'half')), 'percent')
        add('=%s*%s%%=%s' % (a, p, text_of(dec(a) * dec(p) / 100)), 'TRUE', 'percent')
    for f, v in [('=50%%', F(5, 1000)), ('=2^300%', F(8)), ('=2%^2', F(4, 10000)), ('=-5%', F(-5, 100)),
                 ('=(1+2)%', F(3, 100)), ('=10%*3=0.3', None)]:
        add(f, num(v) if v is not None else 'TRUE', 'percent')
    for x in ['0.99999999', '0.99999999999999', '45000.999999999', '45000.99999', '0.5+59.6/86400',
              '1/24-1E-9', '0.75', '0.999988426', '45000.9999884259']:
        for fn in ['HOUR', 'MINUTE', 'SECOND']:
            add('=%s(%s)' % (fn, x), None, 'time')
    for _ in range(80):
        # Kept digits at the 15th to 17th significant place of a number of at most 14: it stays.
        x = decimal_text(rng.randint(1, 6), rng.choice([0, 9, 99, 999]), negative=True)
        k = rng.randint(15, 17)
        d = k - 1 - D(x).adjusted()
        fn = rng.choice(['TRUNC', 'ROUNDDOWN', 'ROUNDUP', 'ROUND'])
        add('=%s(%s;%d)' % (fn, x, d), num(dec(x)), 'cut-15-17')


def exact_of(text):
    if text.startswith('='):
        return {'=0.1+0.2': F(3, 10), '=1.1*3': F(33, 10), '=0.3+0.4': F(7, 10), '=0.4*3': F(12, 10),
                '=2.7/3': F(9, 10), '=8.2/2': F(41, 10)}[text]
    return dec(text)


def calc_values(formulas):
    def lay_data(sheet):
        for ref, v in DATA.items():
            c = sheet.getCellRangeByName(ref)
            if v.startswith('='):
                c.setFormula(v)
            elif re.fullmatch(r'-?[0-9]+(\.[0-9]+)?', v):
                c.setValue(float(v))
            else:
                c.setString(v)
    # The cases below the data, one a row, in column AZ.
    return calc_results(lay_data, 51, 60, formulas)


def main():
    halves()
    invoices()
    balances()
    differences()
    lookups()
    criteria()
    smaller()
    seen = set()
    cases = []
    for c in CASES:
        if c[0] not in seen:
            seen.add(c[0])
            cases.append(c)
    formulas = [f for f, _, _ in cases]
    values = calc_values(formulas)
    deviations = {}
    rows = []
    for (f, exact, kind), v in zip(cases, values):
        if exact is None:
            exact = v  # the time functions: Calc's value
        if v != exact:
            deviations[kind] = deviations.get(kind, 0) + 1
        rows.append('\t'.join([f, v, exact, kind]))
    kinds = {}
    for _, _, kind in cases:
        kinds[kind] = kinds.get(kind, 0) + 1
    with open('money_formulas.tsv', 'w') as out:
        out.write('# Money formulas: formula TAB LibreOffice Calc 7.4 value TAB exact value TAB kind '
                  '(make_money_formulas.py)\n')
        for kind in sorted(kinds):
            out.write('# %s: %d cases, Calc differs from the exact value in %d\n' % (kind, kinds[kind], deviations.get(kind, 0)))
        for ref, v in DATA.items():
            out.write('@%s\t%s\n' % (ref, v))
        for r in rows:
            out.write(r + '\n')
    print('%d cases, Calc deviates in %d' % (len(rows), sum(deviations.values())), file=sys.stderr)


if __name__ == '__main__':
    main()
