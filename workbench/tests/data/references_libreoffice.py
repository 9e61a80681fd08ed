#!/usr/bin/python3
# The expected cells of the table-driven test of references following their cells
# (workbench/tests/dataform_references_test.cpp), made with LibreOffice Calc headless through UNO:
#   cd workbench/tests/data && /usr/bin/python3 references_libreoffice.py > references_libreoffice.txt
# It lays down the test's block in a fresh sheet (the grid function MODEL("H"; x1; x2) stands as
# the formula it computes, x1*$C$6+x2*SUM($B$1:$B$5); the radial-basis models' "datain" and
# "response" as SUM formulas below their texts, whose ranges give the expected range texts; the
# models of columns K and L stand in columns of kind "Данни" in the test, which LibreOffice does not
# know), runs each scenario (sort, insert, delete, move, copy) and prints every cell of A1:N22: its
# formula or text and its
# value, "#REF!" written for a reference that LibreOffice writes with "#REF!" in one of its parts.
# Each scenario is a line "scenario TAB name", then a line a cell: cell TAB formula or text TAB
# the formula's value (0 for a text or an error) TAB 1 where the value is an error, else 0.
import re, subprocess, sys, time, uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import TableSortField
from com.sun.star.sheet.CellDeleteMode import ROWS as DEL_ROWS, COLUMNS as DEL_COLS
from com.sun.star.sheet.CellInsertMode import ROWS as INS_ROWS, COLUMNS as INS_COLS

def connect():
    p = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "-env:UserInstallation=file:///tmp/ox_refs_lo",
                          "--accept=socket,host=127.0.0.1,port=2311;urp;"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(200):
        try:
            ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=2311;urp;StarOffice.ComponentContext")
            return p, ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except Exception:
            time.sleep(0.2)
    raise SystemExit("LibreOffice did not start")

def pv(name, value):
    x = PropertyValue(); x.Name = name; x.Value = value; return x

# The models' texts stand in rows 1 to 9, the block in rows 11 to 16 (its total in row 16), so that
# the rows inserted and deleted in the block leave the model texts whole.
def model_text(col):
    return ["type = spreadsheet", "nvars = 2", "vars", "0", "0", "result", "=%s4*$C$16+%s5*SUM($B$11:$B$15)" % (col, col),
            "lvar = -1000", "uvar = 1000"]

COLUMNS = 14  # A to N

def lay(sh):
    def put(a, f): sh.getCellRangeByName(a).setFormula(f)
    for i, (x1, x2) in enumerate([(3, 10), (1, 20), (2, 30), (5, 1), (4, 2)]):
        r = i + 11
        put("A%d" % r, str(x1)); put("B%d" % r, str(x2))
        put("C%d" % r, "=A%d*B%d" % (r, r)); put("D%d" % r, "=C%d/C$16" % r)
        put("E%d" % r, "=A%d*$C$16+B%d*SUM($B$11:$B$15)" % (r, r))
    put("A16", "=SUM(A11:A15)"); put("B16", "=SUM(B11:B15)"); put("C16", "=SUM(C11:C15)")
    for col in "HL":
        for i, t in enumerate(model_text(col)): put("%s%d" % (col, i + 1), t)
    for col, response in (("I", "C11:C15"), ("K", "D11:D15")):
        for i, t in enumerate(["type = rbf_cubic", "nvars = 2", "datain = A11:B15", "response = " + response]):
            put("%s%d" % (col, i + 1), t)
        put(col + "6", "=SUM(A11:B15)"); put(col + "7", "=SUM(%s)" % response)

def sort(sh, rng, field):
    r = sh.getCellRangeByName(rng)
    d = r.createSortDescriptor()
    f = TableSortField(); f.Field = field; f.IsAscending = True
    for p in d:
        if p.Name == "SortFields": p.Value = uno.Any("[]com.sun.star.table.TableSortField", (f,))
    r.sort(d)

def addr(sh, a): return sh.getCellRangeByName(a).getRangeAddress()

SCENARIOS = [
    ("sort by a data column", lambda sh: sort(sh, "A11:E15", 0)),
    ("sort by the formula column", lambda sh: sort(sh, "A11:E15", 2)),
    ("insert a row inside", lambda sh: sh.insertCells(addr(sh, "A13:AMJ13"), INS_ROWS)),
    ("insert a row before", lambda sh: sh.insertCells(addr(sh, "A11:AMJ11"), INS_ROWS)),
    ("insert a row after", lambda sh: sh.insertCells(addr(sh, "A18:AMJ18"), INS_ROWS)),
    ("delete a row inside", lambda sh: sh.removeRange(addr(sh, "A12:AMJ12"), DEL_ROWS)),
    ("delete the total row", lambda sh: sh.removeRange(addr(sh, "A16:AMJ16"), DEL_ROWS)),
    ("insert a column inside", lambda sh: sh.insertCells(addr(sh, "B1:B1048576"), INS_COLS)),
    ("insert a column before", lambda sh: sh.insertCells(addr(sh, "A1:A1048576"), INS_COLS)),
    ("insert a column after", lambda sh: sh.insertCells(addr(sh, "G1:G1048576"), INS_COLS)),
    ("delete a column inside", lambda sh: sh.removeRange(addr(sh, "B1:B1048576"), DEL_COLS)),
    ("delete a column after", lambda sh: sh.removeRange(addr(sh, "G1:G1048576"), DEL_COLS)),
    ("cut and paste a row", lambda sh: sh.moveRange(sh.getCellRangeByName("A20").getCellAddress(), addr(sh, "A13:E13"))),
    ("copy with formulas and paste a model column", lambda sh: sh.copyRange(sh.getCellRangeByName("J1").getCellAddress(), addr(sh, "H1:H9"))),
    ("copy with formulas and paste a data column's model", lambda sh: sh.copyRange(sh.getCellRangeByName("N1").getCellAddress(), addr(sh, "L1:L9"))),
]

def ref_text(f):
    # A reference LibreOffice writes with #REF! in a part (A$#REF!, #REF!$6, A#REF!:A#REF!) is #REF!.
    part = r"\$?(?:[A-Z]{1,3}|#REF!)\$?(?:[0-9]+|#REF!)"
    f = re.sub(part + r":" + part, lambda m: "#REF!" if "#REF!" in m.group(0) else m.group(0), f)
    return re.sub(part, lambda m: "#REF!" if "#REF!" in m.group(0) else m.group(0), f)

def dump(name, sh):
    out = []
    ranges = {}
    for c in range(COLUMNS):
        # A model's ranges: the SUM formulas below its text give them; they are no cells of the test.
        if sh.getCellByPosition(c, 0).getString() == "type = rbf_cubic":
            for r, key in ((5, "datain"), (6, "response")):
                f = sh.getCellByPosition(c, r).getFormula()
                m = re.match(r"=SUM\((.*)\)$", f)
                ranges[(c, key)] = ref_text(m.group(1)) if m else ref_text(f[1:])
                sh.getCellByPosition(c, r).setString("")
    for r in range(22):
        for c in range(COLUMNS):
            cell = sh.getCellByPosition(c, r)
            f = cell.getFormula()
            if f == "": continue
            a = chr(ord("A") + c) + str(r + 1)
            if f.startswith("datain = "): f = "datain = " + ranges[(c, "datain")]
            if f.startswith("response = "): f = "response = " + ranges[(c, "response")]
            if f.startswith("="):
                err = cell.getError() != 0
                out.append([a, ref_text(f), "0" if err else repr(cell.getValue()), "1" if err else "0"])
            else:
                out.append([a, f, "0", "0"])
    print("scenario\t" + name)
    for fields in out:
        print("\t".join(fields))

p, desktop = connect()
print("# The expected cells of dataform_references_test.cpp after each change, as LibreOffice Calc computes them")
print("# (references_libreoffice.py): scenario TAB name, then cell TAB formula or text TAB value TAB error.")
try:
    for name, run in SCENARIOS:
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (pv("Hidden", True),))
        sh = doc.Sheets.getByIndex(0)
        lay(sh)
        run(sh)
        doc.calculateAll()
        dump(name, sh)
        doc.close(True)
finally:
    p.terminate()
