#pragma once
// The automation interface of the workbench: library "ORVEXIA" 1.0, the object "ox" and its
// interface Iox of 53 members (grid cells and formulas, the variable and result vectors, the
// string queue, file-name properties, math functions, block transfer of cells, regression
// prediction). The table gives every member's name, dispatch id, kind, parameters and types in
// interface order; dispatch id 20 is not assigned. The object itself (Tox) is the workbench's.
//
// On the D-Bus session bus the object is served as service kDBusService, object path
// kDBusPath, interface kDBusInterface; its methods are the table's rows, named by DBusMethodName.

#include "DispatchTable.h"

namespace oxauto {

inline constexpr const char *kTypeLibraryName = "ORVEXIA";
inline constexpr const char *kTypeLibraryVersion = "1.0";
inline constexpr const char *kTypeLibraryHelp = "ORVEXIA Library";
inline constexpr const char *kInterfaceHelp = "Dispatch interface for ox Object";
inline constexpr const char *kCoclassHelp = "ox Object";

inline constexpr const char *kDBusService = "org.orvexia.ox";
inline constexpr const char *kDBusPath = "/ox";
inline constexpr const char *kDBusInterface = "org.orvexia.Iox";

// The dispatch ids of the members.
enum IoxId : int {
  DISPID_CELLNUM = 1,
  DISPID_CELLFORMULA = 2,
  DISPID_VARS = 3,
  DISPID_CELLCALCULATE = 4,
  DISPID_EXP = 5,
  DISPID_SPREADFUNC = 6,
  DISPID_LN = 7,
  DISPID_POWER = 8,
  DISPID_SQR = 9,
  DISPID_LOG10 = 10,
  DISPID_LOG2 = 11,
  DISPID_CLS = 12,
  DISPID_EXECNAME = 13,
  DISPID_PRINT = 14,
  DISPID_NVARS = 15,
  DISPID_SQRT = 16,
  DISPID_RESULT = 17,
  DISPID_INPUTFILE = 18,
  DISPID_CELLSTR = 19,
  DISPID_OUTPUTFILE = 21,
  DISPID_ABS = 22,
  DISPID_LOGN = 23,
  DISPID_TRUNC = 24,
  DISPID_FLOOR = 25,
  DISPID_CEIL = 26,
  DISPID_MIN = 27,
  DISPID_MAX = 28,
  DISPID_FRAC = 29,
  DISPID_FINISHFILE = 30,
  DISPID_FREXP = 31,
  DISPID_PI = 32,
  DISPID_QUEUE = 33,
  DISPID_CLEARQUEUE = 34,
  DISPID_QUEUELENGTH = 35,
  DISPID_SCRIPTDB = 36,
  DISPID_ENQUEUE = 37,
  DISPID_GETCELLS = 38,
  DISPID_SETCELLS = 39,
  DISPID_SETCELLSASROW = 40,
  DISPID_SETCELLSASCOL = 41,
  DISPID_REGRESSIONPREDICT = 42,
};

// The 53 rows of Iox in interface order.
const TDispatchTable &IoxTable();

// The D-Bus method of a row: "get_" + name for a property read, "put_" + name for a property
// write, the name itself for a method.
std::string DBusMethodName(const TMemberDesc &row);

} // namespace oxauto
