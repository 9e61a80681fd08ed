#!/usr/bin/python3
# Peer of the sort benchmarks (bench_grid's sort of the grid, bench_datatools' sort command):
# pandas' sort_values of the benchmark's table, written by the benchmark as comma-separated text
# and read here outside the timing (number columns as float64, a column of texts such as formulas
# as str), by its first two columns. FIRST is the first key's direction, "asc", "desc" or
# "alternate" (ascending and descending from round to round, as the sort command's rounds sort);
# the second key is ascending or descending as SECOND says. Every round makes the sorted frame
# anew, each row of the table moved (a stable sort, as ours).
# Usage: sort_values.py FILE ROUNDS FIRST SECOND; prints "first", "best", "median" (wall seconds
# of the first call, of the fastest and the median of ROUNDS further calls) and "cpufirst",
# "cpubest" (processor seconds). Debian's python3-pandas.
import sys

from peertime import need, report

pd = need("pandas", "python3-pandas")


def main():
    table = pd.read_csv(sys.argv[1], header=None)
    rounds = int(sys.argv[2])
    first, second = sys.argv[3], sys.argv[4] == "asc"
    ascending = [first != "asc"]

    def run():
        ascending[0] = (not ascending[0]) if first == "alternate" else first == "asc"
        return table.sort_values(by=[0, 1], ascending=[ascending[0], second])

    report(run, rounds)


main()
