# Peer of the large-CSV load: Python's csv module reads the file (code page 1251) into a list of
# rows of texts, once. Prints the wall and processor seconds ("first"/"best", "cpufirst"/"cpubest",
# the same single load) and "peak_mb", the growth of the resident memory's peak over the
# interpreter's size before the load.
import csv
import resource
import sys
import time


def rss_mb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


before = rss_mb()
wall, cpu = time.perf_counter(), time.process_time()
with open(sys.argv[1], newline="", encoding="cp1251") as f:
    rows = list(csv.reader(f))
wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 - before
cells = sum(len(r) for r in rows)
print(f"first {wall:.9f}\ncpufirst {cpu:.9f}\nbest {wall:.9f}\ncpubest {cpu:.9f}\npeak_mb {peak:.1f}\ncells {cells}")
