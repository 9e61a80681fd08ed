#!/usr/bin/env bash
# Runs a command as on a machine where page faults are dear: every page fault of the command and
# of the processes it starts (the peers) costs more by a busy loop of LOOPS steps in the fault
# itself, a probe of bpftrace on the kernel's page_fault_user tracepoint, limited to a cgroup made
# for the command. With the default 20000 steps a fault costs about 30 us more, and a first touch
# of 200 MB of fresh memory about 1.7-2 s instead of 0.2 s (printed before and after the command).
# Faults of other programs are not touched. Needs root, a cgroup v2 hierarchy and tracefs;
# Debian's bpftrace is installed through apt-get when it is missing (with sudo when not root).
# Usage: bench/faultdear.sh [--loops LOOPS] COMMAND [ARGUMENTS...]
set -euo pipefail
loops=20000
if [ "${1:-}" = --loops ]; then loops=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [--loops LOOPS] COMMAND..." >&2; exit 2; }
if ! command -v bpftrace >/dev/null; then
  echo "faultdear: installing bpftrace" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends bpftrace
fi
root=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/mounts)
[ -n "$root" ] || { echo "faultdear: no cgroup v2 hierarchy" >&2; exit 1; }
[ -d /sys/kernel/tracing/events ] || mount -t tracefs nodev /sys/kernel/tracing
group="$root/faultdear.$$"
mkdir "$group"
log=$(mktemp)
probe=$(mktemp --suffix=.bt)
cat >"$probe" <<BT
tracepoint:exceptions:page_fault_user /cgroup == cgroupid("$group")/ {
  \$i = 0;
  \$t = nsecs;
  while (\$i < $loops) { \$t = (\$t ^ (\$t << 7)) + (uint64)\$i * 3; \$i++; }
  @sink = \$t;
}
END { clear(@sink); }
BT
bpftrace "$probe" >"$log" 2>&1 &
tracer=$!
cleanup() {
  echo $$ >"$root/cgroup.procs" 2>/dev/null || true
  kill "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  rmdir "$group" 2>/dev/null || true
  rm -f "$log" "$probe"
}
trap cleanup EXIT
# Waits for the probe to be attached (bpftrace says so), not for a time.
until grep -q "Attaching" "$log"; do
  kill -0 "$tracer" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.2
done
touch200() {
  python3 -c '
import mmap, resource, time
t = time.perf_counter(); f = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
m = mmap.mmap(-1, 200 << 20)
for i in range(0, 200 << 20, 4096): m[i] = 1
print("faultdear: first touch of 200 MB: %.2f s, %d faults" % (time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_minflt - f))'
}
echo $$ >"$group/cgroup.procs"
touch200 >&2
status=0
"$@" || status=$?
touch200 >&2
exit $status
