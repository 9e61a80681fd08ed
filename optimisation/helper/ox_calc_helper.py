#!/usr/bin/python3
# Workbook helper of the Orvexia workbench: drives LibreOffice Calc (headless) through UNO.
#
# Protocol: one JSON request per line on stdin, one JSON reply per line on stdout. A request may
# carry a number "id"; its reply carries the same "id" (the workbench checks that replies keep step).
#   {"op": "eval", "file": path, "sheet": name, "inputs": [[row, col, value], ...], "outputs": [[row, col], ...]}
#     -> {"ok": true, "values": ["<text of each output cell>", ...]}
#   {"op": "create", "file": path, "sheet": name, "cells": [[row, col, text], ...]}  (text "=..." is a formula)
#     -> {"ok": true}
#   {"op": "quit"} -> {"ok": true}, then the helper ends (LibreOffice too)
# Any failure -> {"ok": false, "error": "<reason>"}. Rows and columns count from 1. A reply may
# also carry "notice": a text for the workbench's log (LibreOffice was found dead and started
# again).
#
# Workbooks are opened read-only, hidden, with macros never executed: a workbook the user has open
# in LibreOffice can be evaluated, and no lock file of ours is ever left beside it. An open
# workbook answers while its file stays as it was (device, inode, size, modification and change
# time: a rewrite of the same size that keeps the modification time, as "cp -p" or a restore
# makes, still changes the change time); a file changed, replaced or deleted since is opened
# again or refused.
#
# LibreOffice (soffice.bin, started by this helper itself) ends with the helper whatever ends it:
# it gets SIGKILL when the helper dies (parent-death signal), SIGTERM, SIGHUP and SIGINT are taken
# by a watcher thread at any moment (also while a call into LibreOffice blocks), which ends
# LibreOffice and removes its profile. SIGUSR1 abandons the request in progress (the user stopped
# the computation, or LibreOffice stopped answering): LibreOffice is killed, the request fails
# with "изчислението е спряно" and the next one starts a new LibreOffice. Each LibreOffice has a profile folder of its own,
# "ox_calc_<helper pid>_<random>" in the temporary folder, which also serves as its temporary
# folder, and pipes in /tmp named after it; what a helper that no longer runs left behind is
# removed at the next start of a LibreOffice.
import signal

# Before any thread exists (the UNO bridge makes its own), so that every thread inherits the mask
# and the watcher alone receives them.
TERMINATING = {signal.SIGTERM, signal.SIGHUP, signal.SIGINT}
ABANDON = signal.SIGUSR1
signal.pthread_sigmask(signal.SIG_BLOCK, TERMINATING | {ABANDON})

import ctypes
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import uno
from com.sun.star.beans import PropertyValue

PROFILE_PREFIX = "ox_calc_"
PIPE_FOLDER = "/tmp"  # where LibreOffice's pipes are made, whatever the temporary folder
PR_SET_PDEATHSIG = 1
RESTART_EXIT = 81     # soffice.bin asks to be started again (a new profile was just made)
OLD_PROFILE_SECONDS = 3600

_libc = ctypes.CDLL(None, use_errno=True)


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


def running_command_lines():
    lines = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            text = command_line(int(entry))
            if text:
                lines.append(text)
    return lines


def helper_runs(pid):
    return pid == os.getpid() or "ox_calc_helper" in command_line(pid)


def pipe_path(name):
    return os.path.join(PIPE_FOLDER, "OSL_PIPE_%d_%s" % (os.getuid(), name))


def office_pipes(profile):
    # The pipe we accept on, named after the profile, and LibreOffice's own single-instance pipe,
    # named by the MD5 of its profile's URL in UTF-16 (each byte in hex without leading zero).
    url = uno.systemPathToFileUrl(profile)
    digest = "".join("%x" % b for b in hashlib.md5(url.encode("utf-16-le")).digest())
    return [pipe_path(os.path.basename(profile)), pipe_path("SingleOfficeIPC_" + digest)]


def remove_profile(profile):
    for pipe in office_pipes(profile):
        try:
            os.unlink(pipe)
        except OSError:
            pass
    shutil.rmtree(profile, ignore_errors=True)


def profile_owner(name):
    # "ox_calc_<pid>_<random>" -> pid; None for a name without one (made by an older helper).
    parts = name[len(PROFILE_PREFIX):].split("_", 1)
    return int(parts[0]) if len(parts) == 2 and parts[0].isdigit() else None


def profile_in_use(path, name, lines):
    owner = profile_owner(name)
    if owner is not None and helper_runs(owner):
        return True
    if any(path in line for line in lines):
        return True
    if owner is None:
        # An older helper makes its profile long before its LibreOffice uses it.
        try:
            return time.time() - os.stat(path).st_mtime < OLD_PROFILE_SECONDS
        except OSError:
            return False
    return False


def sweep_stale_profiles():
    """Removes the profiles and pipes of our LibreOffices whose helper no longer runs."""
    lines = running_command_lines()
    folder = tempfile.gettempdir()
    for path in glob.glob(os.path.join(folder, PROFILE_PREFIX + "*")):
        name = os.path.basename(path)
        try:
            st = os.lstat(path)
        except OSError:
            continue
        if st.st_uid != os.getuid() or not os.path.isdir(path) or os.path.islink(path):
            continue
        if not profile_in_use(path, name, lines):
            remove_profile(path)
    for pipe in glob.glob(pipe_path(PROFILE_PREFIX + "*")):
        name = os.path.basename(pipe)[len("OSL_PIPE_%d_" % os.getuid()):]
        owner = profile_owner(name)
        if owner is not None and not helper_runs(owner) and not any(name in line for line in lines):
            try:
                os.unlink(pipe)
            except OSError:
                pass


def lock_file_of(path):
    return os.path.join(os.path.dirname(path), ".~lock." + os.path.basename(path) + "#")


def clear_stale_lock(path):
    """Removes the lock file beside a workbook when an earlier helper of ours left it (its
    LibreOffice opened the workbook for writing and was killed): the lock names that helper's
    profile, which no process uses any more. Any other lock (the user's own LibreOffice) stays."""
    lock = lock_file_of(path)
    try:
        with open(lock, "r", encoding="utf-8", errors="replace") as f:
            fields = f.read(4096).strip().rstrip(";").split(",")
    except OSError:
        return
    if len(fields) < 5 or not fields[-1].startswith("file://"):
        return
    try:
        profile = uno.fileUrlToSystemPath(fields[-1])
    except Exception:
        return
    name = os.path.basename(profile.rstrip("/"))
    if not name.startswith(PROFILE_PREFIX):
        return
    if not profile_in_use(profile, name, running_command_lines()) or not os.path.isdir(profile):
        try:
            os.unlink(lock)
        except OSError:
            pass


def file_identity(st):
    return (st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


class Office:
    """One LibreOffice of this helper, with its own profile."""

    def __init__(self):
        sweep_stale_profiles()
        self.profile = tempfile.mkdtemp(prefix="%s%d_" % (PROFILE_PREFIX, os.getpid()))
        self.pipe = os.path.basename(self.profile)
        self.proc = None
        self.desktop = None
        soffice = shutil.which("soffice.bin", path="/usr/lib/libreoffice/program") or shutil.which("soffice.bin")
        if not soffice:
            soffice = shutil.which("soffice") or shutil.which("libreoffice")
            if soffice:
                candidate = os.path.join(os.path.dirname(os.path.realpath(soffice)), "soffice.bin")
                soffice = candidate if os.path.isfile(candidate) else None
        if not soffice:
            remove_profile(self.profile)
            raise RuntimeError("LibreOffice (soffice) не е намерен")
        self.args = [soffice, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                     "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
                     "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe]
        self.env = dict(os.environ)
        self.env["TMPDIR"] = self.profile

    @staticmethod
    def _child():
        # In the child before it becomes LibreOffice: it dies with this helper, and takes the
        # termination signals again.
        _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, TERMINATING | {ABANDON})

    def _spawn(self):
        self.proc = subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=self.env, preexec_fn=Office._child)

    def start(self):
        self._spawn()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + float(os.environ.get("OX_CALC_START_SECONDS", "120"))
        restarts = 0
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                code = self.proc.poll()
                if code == RESTART_EXIT and restarts < 3:
                    restarts += 1
                    self._spawn()
                elif code is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice не може да бъде стартиран")
                time.sleep(0.2)
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def answers(self):
        """LibreOffice answers a call over its pipe. A LibreOffice that was killed can still be
        running for the system for a while (its exit under way, not yet to be collected): a call
        then fails, or waits only until the system closes its pipe."""
        try:
            self.desktop.getCurrentComponent()
            return True
        except Exception:
            return False

    def kill(self):
        """Ends LibreOffice at once and removes its profile (also from the watcher thread)."""
        if self.proc is not None and self.proc.poll() is None:
            try:
                self.proc.kill()
                self.proc.wait(timeout=10)
            except Exception:
                pass
        remove_profile(self.profile)

    def close(self):
        """Ends LibreOffice in order; one that does not end in time is killed."""
        if self.alive() and self.desktop is not None:
            # A LibreOffice that stopped answering would keep terminate() waiting for ever.
            guard = threading.Timer(10.0, self.proc.kill)
            guard.daemon = True
            guard.start()
            try:
                self.desktop.terminate()
            except Exception:
                pass
            guard.cancel()
        self.kill()


class Calc:
    def __init__(self):
        self.office = None
        self.docs = {}  # absolute path -> (document, identity of the file it was read from)
        self.notice = None
        self.lock = threading.Lock()
        self.abandoned = False  # set by the watcher: the request in progress is given up

    def ensure_office(self):
        if self.office is not None and not self.office.alive():
            self.forget_office()
            self.notice = "LibreOffice спря неочаквано и беше стартиран отново"
        if self.office is None:
            office = Office()
            with self.lock:
                self.office = office
            try:
                office.start()
            except Exception:
                self.forget_office()
                raise
        return self.office.desktop

    def forget_office(self):
        with self.lock:
            office, self.office = self.office, None
        self.docs = {}
        if office is not None:
            office.kill()

    def close_doc(self, path):
        entry = self.docs.pop(path, None)
        if entry is not None:
            try:
                entry[0].close(True)
            except Exception:
                pass

    def open(self, path):
        path = os.path.abspath(path)
        try:
            st = os.stat(path)
        except OSError:
            self.close_doc(path)
            raise RuntimeError("файлът не съществува: " + path)
        if not os.path.isfile(path):
            self.close_doc(path)
            raise RuntimeError("файлът не може да бъде отворен като работна книга: " + path)
        identity = file_identity(st)
        entry = self.docs.get(path)
        if entry is not None and entry[1] == identity:
            return entry[0]
        # Changed, replaced or not open yet: read as it is now.
        self.close_doc(path)
        desktop = self.ensure_office()
        clear_stale_lock(path)
        # MacroExecutionMode 0: NEVER_EXECUTE; UpdateDocMode 0: NO_UPDATE (links stay as saved).
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0,
                                           (prop("Hidden", True), prop("ReadOnly", True),
                                            prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0)))
        if doc is None or not hasattr(doc, "Sheets"):
            if doc is not None:
                try:
                    doc.close(True)
                except Exception:
                    pass
            raise RuntimeError("файлът не може да бъде отворен като работна книга: " + path)
        self.docs[path] = (doc, identity)
        return doc

    @staticmethod
    def sheet(doc, name):
        if name and doc.Sheets.hasByName(name):
            return doc.Sheets.getByName(name)
        raise RuntimeError("няма лист " + str(name))

    def office_call(self, work):
        """Runs work(); when LibreOffice died under it, starts it again and runs work once more.
        A request given up meanwhile (SIGUSR1) fails."""
        if self.abandoned:
            # Given up after the reply of the last request: its LibreOffice is gone.
            self.abandoned = False
            self.forget_office()
        try:
            return work()
        except Exception:
            if self.abandoned:
                self.abandoned = False
                self.forget_office()
                raise RuntimeError("изчислението е спряно")
            # A failure of the workbook itself, unless LibreOffice has gone (or is going) under it.
            if self.office is None or (self.office.alive() and self.office.answers()):
                raise
        gone = self.office
        self.forget_office()
        gone.kill()  # collected once its exit is over, its profile removed
        self.notice = "LibreOffice спря неочаквано и беше стартиран отново"
        return work()

    def evaluate(self, req):
        def work():
            doc = self.open(req["file"])
            sh = self.sheet(doc, req.get("sheet") or "Sheet1")
            for row, col, value in req["inputs"]:
                sh.getCellByPosition(int(col) - 1, int(row) - 1).setValue(float(value))
            doc.calculateAll()
            values = []
            for row, col in req["outputs"]:
                cell = sh.getCellByPosition(int(col) - 1, int(row) - 1)
                if cell.getError() != 0:
                    values.append("")
                elif cell.getType().value in ("VALUE",) or (cell.getType().value == "FORMULA" and cell.FormulaResultType2 == 1):
                    values.append(repr(cell.getValue()))
                else:
                    values.append(cell.getString())
            return {"ok": True, "values": values}
        return self.office_call(work)

    def create(self, req):
        def work():
            desktop = self.ensure_office()
            path = os.path.abspath(req["file"])
            doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
            try:
                sh = doc.Sheets.getByIndex(0)
                sh.setName(req.get("sheet") or "Sheet1")
                for row, col, text in req["cells"]:
                    cell = sh.getCellByPosition(int(col) - 1, int(row) - 1)
                    if text.startswith("="):
                        cell.setFormula(text)
                    else:
                        try:
                            cell.setValue(float(text))
                        except ValueError:
                            cell.setString(text)
                flt = "Calc MS Excel 2007 XML" if path.lower().endswith(".xlsx") else "calc8"
                doc.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", flt),))
            finally:
                doc.close(True)
            return {"ok": True}
        return self.office_call(work)

    def quit(self):
        with self.lock:
            office, self.office = self.office, None
        for doc, _ in self.docs.values():
            try:
                doc.close(True)
            except Exception:
                pass
        self.docs = {}
        if office is not None:
            office.close()

    def terminate(self):
        """From the watcher thread: LibreOffice killed, its profile removed."""
        with self.lock:
            office = self.office
        if office is not None:
            office.kill()

    def abandon(self):
        """From the watcher thread: the request in progress is given up (its LibreOffice killed)."""
        self.abandoned = True
        with self.lock:
            office = self.office
        if office is not None and office.proc is not None:
            try:
                office.proc.kill()
            except Exception:
                pass


def watch_signals(calc):
    while True:
        if signal.sigwait(TERMINATING | {ABANDON}) == ABANDON:
            calc.abandon()
            continue
        calc.terminate()
        os._exit(0)


def main():
    calc = Calc()
    threading.Thread(target=watch_signals, args=(calc,), daemon=True).start()
    try:
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            number = None
            try:
                req = json.loads(line)
                number = req.get("id")
                op = req.get("op")
                if op == "eval":
                    reply = calc.evaluate(req)
                elif op == "create":
                    reply = calc.create(req)
                elif op == "quit":
                    sys.stdout.write(json.dumps({"id": number, "ok": True}) + "\n")
                    sys.stdout.flush()
                    break
                else:
                    reply = {"ok": False, "error": "непозната заявка"}
            except Exception as e:  # every failure is a reply, never a hang
                reply = {"ok": False, "error": str(e)}
            if calc.notice:
                reply["notice"] = calc.notice
                calc.notice = None
            if isinstance(number, int):
                reply["id"] = number
            sys.stdout.write(json.dumps(reply, ensure_ascii=False) + "\n")
            sys.stdout.flush()
    finally:
        calc.quit()


if __name__ == "__main__":
    main()
