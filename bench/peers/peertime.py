# Timing shared by the peer scripts of bench/peers.
import importlib
import statistics
import sys
import time


def need(module, package):
    # The module, or a line that names the Debian package it comes with and the end of the script
    # (the benchmark that started it shows the line instead of a bare failure).
    try:
        return importlib.import_module(module)
    except ImportError:
        print(f"missing {package} (apt-get install {package})")
        sys.exit(3)


def report(run, rounds):
    # Wall and processor seconds of the first call and the fastest of the further rounds (on a
    # machine shared with other work the processor time is the steadier figure), and the median
    # wall seconds of those rounds.
    def timed():
        t, c = time.perf_counter(), time.process_time()
        run()
        return time.perf_counter() - t, time.process_time() - c
    first, cpufirst = timed()
    walls, cpus = zip(*(timed() for _ in range(rounds)))
    print(f"first {first:.9f}\ncpufirst {cpufirst:.9f}\nbest {min(walls):.9f}\ncpubest {min(cpus):.9f}\n"
          f"median {statistics.median(walls):.9f}")
