#!/usr/bin/python3
# Oracle of the histogram report tests: the capability report of small fixtures computed
# independently with numpy/scipy and written with the report's layout (decimal separator ".").
# Run: /usr/bin/python3 make_hist_oracle.py   (writes hist_report_*.txt and boxcox_oracle.txt here)
import math
from fractions import Fraction
import numpy as np
from scipy import stats

DATA = [13.5, 10, 14, 12.5, 15, 11.5, 14.5, 13, 16, 12, 14, 15.5, 13.5, 17, 14.5, 13, 16.5, 12.5, 15, 14]

def ad_p(a):
    if a >= 13: return None
    if a >= 0.6: return math.exp(1.2937 - 5.709 * a + 0.0186 * a * a)
    if a >= 0.34: return math.exp(0.9177 - 4.279 * a - 1.38 * a * a)
    if a >= 0.2: return 1 - math.exp(-8.318 + 42.796 * a - 59.938 * a * a)
    return 1 - math.exp(-13.436 + 101.14 * a - 223.73 * a * a)

def ad(x):
    x = np.asarray(x, float); n = len(x)
    a2 = stats.anderson(x, dist='norm').statistic
    return a2, ad_p(a2 * (1 + 0.75 / n + 2.25 / n / n))

Phi = stats.norm.cdf
def real(l, v): return '%-40s%10.4g' % (l, v)
def pct(l, p): return '%-40s%10.4g%% %15.0f ppm' % (l, p, p * 10000)

def report(data, lsl=None, usl=None, target=None, ktext='3'):
    x = np.asarray(data, float); n = len(x)
    m = x.mean(); s = x.std(ddof=1); sn = x.std(ddof=0)
    sw = np.abs(np.diff(x)).mean() / 1.128
    K = round(5 * math.log10(n))
    lo, hi = min(data), max(data)
    L = Fraction(hi - lo) / K
    G = Fraction(hi) if K * L + Fraction(lo) < Fraction(hi) else Fraction(hi) + L
    B = Fraction(lo)
    if lsl is not None and lsl < B: B = Fraction(lsl) - L
    if usl is not None and usl > G: G = Fraction(usl) + L
    width = float((G - B) / K)
    a2, p = ad(x)
    r = ['%-40s%10d' % ('Брой данни:', n), real('Средно аритметично:', m),
         real('Стандартно отклонение (n-1):', s), real('Стандартно отклонение (n):S(lt):', sn),
         real('Стандартно отклонение (по групи):S(st):', sw), '%-40s%10d' % ('Брой интервали (nbins):', K),
         real('Ширина на интервала (bins):', width), real('Асиметрия (Skewness):', stats.skew(x, bias=False)),
         real('Ексцес (Kurtosis):', stats.kurtosis(x, bias=False)), real('Anderson-Darling:', a2),
         real('Anderson-Darling P:', p), '', real('LNTL:', m - 3 * s), real('UNTL:', m + 3 * s)]
    a3 = (x > m + 3 * s).sum(); b3 = (x < m - 3 * s).sum(); e = 100 * (Phi(3) - Phi(-3))
    r += [pct('Наблюдаван % < LNTL:', 100 * b3 / n), pct('Очакван % < LNTL:', 100 * Phi(-3)),
          pct('Наблюдаван % > UNTL:', 100 * a3 / n), pct('Очакван % > UNTL:', 100 * (1 - Phi(3))),
          pct('Наблюдаван % в NTL:', 100 * (1 - (a3 + b3) / n)), pct('Очакван % в NTL:', e),
          pct('Наблюдаван % извън NTL:', 100 * (a3 + b3) / n), pct('Очакван % извън NTL:', 100 - e)]
    k = float(ktext)
    if k != 3:
        LO, HI, R = 'm-' + ktext + 's: ', 'm+' + ktext + 's: ', ktext + 's;m+' + ktext + 's):'
        ak = (x > m + k * s).sum(); bk = (x < m - k * s).sum(); ek = 100 * (Phi(k) - Phi(-k))
        r += ['', real(LO, m - k * s), real(HI, m + k * s),
              pct('Наблюдаван % < ' + LO, 100 * bk / n), pct('Очакван % < ' + LO, 100 * Phi(-k)),
              pct('Наблюдаван % > ' + HI, 100 * ak / n), pct('Очакван % > ' + HI, 100 * (1 - Phi(k))),
              pct('Наблюдаван % в (m-' + R, 100 * (1 - (ak + bk) / n)), pct('Очакван % в (m-' + R, ek),
              pct('Наблюдаван % извън (m-' + R, 100 * (ak + bk) / n), pct('Очакван % извън (m-' + R, 100 - ek)]
    r += ['', real('LSL:', lsl) if lsl is not None else '%-40s%10s' % ('LSL:', 'n/a'),
          real('USL:', usl) if usl is not None else '%-40s%10s' % ('USL:', 'n/a')]
    PL = 100 * (x < lsl).sum() / n if lsl is not None else 0
    PU = 100 * (x > usl).sum() / n if usl is not None else 0
    EL = 100 * Phi((lsl - m) / s) if lsl is not None else 0
    EU = 100 * (1 - Phi((usl - m) / s)) if usl is not None else 0
    if lsl is not None and usl is None:
        r += [pct('Наблюдаван % < LSL:', PL), pct('Очакван % < LSL:', EL), pct('Наблюдаван % в SL:', 100 - PL), pct('Очакван % в SL:', 100 - EL)]
    elif usl is not None and lsl is None:
        r += [pct('Наблюдаван % > USL:', PU), pct('Очакван % > USL:', EU), pct('Наблюдаван % в SL:', 100 - PU), pct('Очакван % в SL:', 100 - EU)]
    elif usl is not None:
        ES = 100 * Phi((usl - m) / s) - EL
        r += [pct('Наблюдаван % < LSL:', PL), pct('Очакван % < LSL:', EL), pct('Наблюдаван % > USL:', PU),
              pct('Очакван % > USL:', EU), pct('Наблюдаван % в SL:', 100 - (PU + PL)), pct('Очакван % в SL:', ES),
              pct('Наблюдаван % извън SL:', PU + PL), pct('Очакван % извън SL:', 100 - ES)]
    r.append('')
    pair = lambda a, av, b, bv: '%-10s%10.4g          %-10s%10.4g' % (a, av, b, bv)
    if lsl is not None and usl is not None:
        cpm = (usl - lsl) / (6 * math.sqrt(((x - target) ** 2).sum() / (n - 1))) if target is not None else None
        if cpm is not None: r.append(real('k:', abs((lsl + usl) / 2 - m) / ((usl - lsl) / 2)))
        if target is not None: r.append(real('Цел:', target))
        pp, ppl, ppu = (usl - lsl) / (6 * s), (m - lsl) / (3 * s), (usl - m) / (3 * s)
        cp, cpl, cpu = (usl - lsl) / (6 * sw), (m - lsl) / (3 * sw), (usl - m) / (3 * sw)
        r += [pair('Pp:', pp, 'Cp:', cp), pair('Ppl:', ppl, 'Cpl:', cpl), pair('Ppu:', ppu, 'Cpu:', cpu),
              pair('Ppk:', min(ppl, ppu), 'Cpk:', min(cpl, cpu))]
        if cpm is not None: r.append(' ' * 30 + '%-10s%10.4g' % ('Cpm:', cpm))
    else:
        if target is not None: r.append(real('Цел:', target))
        if usl is not None: r.append(pair('Ppu:', (usl - m) / (3 * s), 'Cpu:', (usl - m) / (3 * sw)))
        if lsl is not None: r.append(pair('Ppl:', (m - lsl) / (3 * s), 'Cpl:', (m - lsl) / (3 * sw)))
    return r

CASES = {'nolimits': dict(target=14.0), 'usl': dict(usl=16.5), 'both': dict(lsl=10.5, usl=17.5, target=14.0),
         'k2': dict(ktext='2')}
for name, kw in CASES.items():
    with open('hist_report_%s.txt' % name, 'w', encoding='utf-8') as f:
        f.write('\n'.join(report(DATA, **kw)) + '\n')

# Box-Cox: a right-skewed positive sample; the exponent that maximises the Anderson-Darling
# p-value on a grid of step 0.001 over [-3, 3], and scipy's maximum-likelihood exponent.
rng = np.random.default_rng(20261214)
sample = np.round(np.exp(rng.normal(1.0, 0.6, 60)) + 0.5, 4)
def bc(x, l): u = x + 1; return np.log(u) if abs(l) < 1e-7 else (u ** l - 1) / l
grid = np.round(np.arange(-3, 3.0005, 0.001), 6)
ps = [ad(bc(sample, l))[1] or -1 for l in grid]
i = int(np.argmax(ps))
mle = stats.boxcox(sample + 1)[1]
with open('boxcox_oracle.txt', 'w') as f:
    f.write('# values, then: lambda_ad_grid p_ad_grid lambda_mle p_at_mle (shift 0: u = x + 1)\n')
    f.write(' '.join('%.4f' % v for v in sample) + '\n')
    f.write('%.6f %.10g %.6f %.10g\n' % (grid[i], ps[i], mle, ad(bc(sample, mle))[1]))
