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
# Any failure -> {"ok": false, "error": "<reason>"}. Rows and columns count from 1.
# Workbooks stay open between requests; they are opened hidden with macros never executed.
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

NUMBER_CELL = None


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


class Calc:
    def __init__(self):
        self.proc = None
        self.desktop = None
        self.docs = {}
        self.profile = tempfile.mkdtemp(prefix="ox_calc_")

    def start(self):
        if self.desktop is not None:
            return
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if not soffice:
            raise RuntimeError("LibreOffice (soffice) не е намерен")
        pipe = "oxcalc%d" % os.getpid()
        self.proc = subprocess.Popen(
            [soffice, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + float(os.environ.get("OX_CALC_START_SECONDS", "60"))
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if self.proc.poll() is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice не може да бъде стартиран")
                time.sleep(0.2)
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def open(self, path):
        path = os.path.abspath(path)
        doc = self.docs.get(path)
        if doc is not None:
            return doc
        if not os.path.isfile(path):
            raise RuntimeError("файлът не съществува: " + path)
        self.start()
        # MacroExecutionMode 0: NEVER_EXECUTE.
        doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0,
                                                (prop("Hidden", True), prop("MacroExecutionMode", 0),
                                                 prop("ReadOnly", False)))
        if doc is None or not hasattr(doc, "Sheets"):
            raise RuntimeError("файлът не може да бъде отворен като работна книга: " + path)
        self.docs[path] = doc
        return doc

    @staticmethod
    def sheet(doc, name):
        if name and doc.Sheets.hasByName(name):
            return doc.Sheets.getByName(name)
        raise RuntimeError("няма лист " + str(name))

    def evaluate(self, req):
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

    def create(self, req):
        self.start()
        path = os.path.abspath(req["file"])
        doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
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
        doc.close(True)
        return {"ok": True}

    def quit(self):
        for doc in self.docs.values():
            try:
                doc.close(True)
            except Exception:
                pass
        self.docs = {}
        try:
            if self.desktop is not None:
                self.desktop.terminate()
        except Exception:
            pass
        if self.proc is not None:
            try:
                self.proc.wait(timeout=10)
            except Exception:
                self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    calc = Calc()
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
            if isinstance(number, int):
                reply["id"] = number
            sys.stdout.write(json.dumps(reply, ensure_ascii=False) + "\n")
            sys.stdout.flush()
    finally:
        calc.quit()


if __name__ == "__main__":
    main()
