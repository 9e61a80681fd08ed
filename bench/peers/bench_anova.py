#!/usr/bin/python3
# Peer of bench_anova's one-way analysis: numpy's bincount on integer level codes (the codes made
# outside the timing): counts, sums and sums of squares per level (three bincounts), from them the
# level means, the between and within sums of squares and F (the one-pass formulas, the fastest
# numpy form; the analysis itself takes the within sum about the level means).
# With a text kind the levels are texts, a pandas column of str (one object a row), and the timing
# includes pandas' factorize of them into codes before the same bincounts: "short" the names
# "L0".."L9", "long" and "many" names of 30 bytes that share their first 26 ("Партида номер 0000"
# and on); row i has level i mod LEVELS, as in bench_anova.
# Usage: bench_anova.py ROWS LEVELS ROUNDS [short|long|many]; prints "first", "best" (wall seconds
# of the first call in this process and of the fastest of ROUNDS further calls), "median" (of
# those rounds) and "cpufirst", "cpubest" (processor seconds). Debian's python3-numpy, and
# python3-pandas for the texts.
import sys

from peertime import need, report

np = need("numpy", "python3-numpy")


def one_way(codes, y, m):
    count = np.bincount(codes, minlength=m)
    sums = np.bincount(codes, weights=y, minlength=m)
    squares = np.bincount(codes, weights=y * y, minlength=m)
    means = sums / count
    grand = sums.sum() / len(y)
    between = float(np.dot(count, (means - grand) ** 2))
    within = float((squares - sums * means).sum())
    return between / (m - 1) / (within / (len(y) - m)), between, within


def level_name(kind, level):
    return f"L{level}" if kind == "short" else f"Партида номер {level:04d}"


def main():
    n, m, rounds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    kind = sys.argv[4] if len(sys.argv) > 4 else None
    i = np.arange(n)
    y = 100000.0 + 0.5 * (i % m) + 0.001 * (i % 97)
    if kind is None:
        codes = (i % m).astype(np.intp)
        run = lambda: one_way(codes, y, m)
    else:
        pd = need("pandas", "python3-pandas")

        # A column of a data frame: an object array of str, one object a row.
        texts = pd.Series([level_name(kind, k % m) for k in range(n)], dtype=object)

        def run():
            codes, uniques = pd.factorize(texts)
            return one_way(codes, y, len(uniques))
    report(run, rounds)


main()
