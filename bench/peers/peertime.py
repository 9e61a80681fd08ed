# Timing shared by the peer scripts of bench/peers.
import time


def report(run, rounds):
    # Wall and processor seconds of the first call and the fastest of the further rounds (on a
    # machine shared with other work the processor time is the steadier figure).
    def timed():
        t, c = time.perf_counter(), time.process_time()
        run()
        return time.perf_counter() - t, time.process_time() - c
    first, cpufirst = timed()
    best = cpubest = float("inf")
    for _ in range(rounds):
        wall, cpu = timed()
        best, cpubest = min(best, wall), min(cpubest, cpu)
    print(f"first {first:.9f}\ncpufirst {cpufirst:.9f}\nbest {best:.9f}\ncpubest {cpubest:.9f}")
