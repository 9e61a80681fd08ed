#!/usr/bin/env python3
"""Compiles every project source file, and every project header alone, with -fsyntax-only.

Arguments: the compile database of a non-unity configuration without precompiled headers, the
source root, and an optional regular expression that a file's path (relative to the root) must
match. Prints each file that does not compile with its first errors, and exits 1 if there is one.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def syntax_command(entry):
    """The entry's compile command, made to parse only: no output, no launcher, no -c."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    # The launcher (ccache, through env) stands before the compiler.
    while args and (os.path.basename(args[0]) in ("env", "ccache") or "=" in args[0]):
        args = args[1:]
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def main():
    database, root, pattern = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
    chosen = re.compile(pattern) if pattern else None
    with open(database) as f:
        entries = json.load(f)
    build = os.path.realpath(os.path.dirname(database))
    jobs = []  # (shown path, command, working folder)
    includers = {}  # header name -> (command, source, folder) of a source that includes it
    first_included = set()  # headers some source includes before anything else
    include_line = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(root + os.sep) or path.startswith(build + os.sep) \
                or os.sep + "build" + os.sep in path[len(root):]:
            continue  # generated sources (moc, build stamp) and other build trees
        rel = os.path.relpath(path, root)
        cmd = syntax_command(e)
        first = True
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if not line.lstrip().startswith("#include"):
                    continue
                m = include_line.match(line)
                if m:
                    name = os.path.basename(m.group(1))
                    includers.setdefault(name, (cmd, path, e["directory"]))
                    if first:
                        first_included.add(name)
                first = False
        if chosen is None or chosen.search(rel):
            jobs.append((rel, cmd, e["directory"]))
    # Headers: a header that a source includes first is checked with that source; every other one
    # alone, as the only include of an empty file, with the flags of a source that includes it.
    tracked = subprocess.run(["git", "-C", root, "ls-files", "*.h"], check=True,
                             capture_output=True, text=True).stdout.split()
    for rel in tracked:
        name = os.path.basename(rel)
        if (chosen is not None and not chosen.search(rel)) or name in first_included:
            continue
        flags = includers.get(name)
        if flags is None:
            continue  # included by no compiled source (cmake/pch, unused)
        cmd, source, directory = flags
        path = os.path.join(root, rel)
        cmd = [a for a in cmd if os.path.realpath(os.path.join(directory, a)) != source]
        cmd += ["-x", "c++", "-include", path, "/dev/null"]
        jobs.append((rel, cmd, directory))

    def run(job):
        rel, cmd, directory = job
        r = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
        return rel, r.returncode, r.stderr

    failures = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for rel, code, err in pool.map(run, jobs):
            if code != 0:
                failures += 1
                errors = [l for l in err.splitlines() if "error" in l][:8]
                print(f"check-includes: {rel} does not compile on its own:")
                print("\n".join("  " + l for l in errors))
    print(f"check-includes: {len(jobs)} files checked, {failures} that do not compile on their own")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
