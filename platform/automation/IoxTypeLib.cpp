#include "IoxTypeLib.h"

namespace oxauto {

namespace {

using K = TMemberKind;
using T = TParamType;

TParamDesc P(const char *name, T type = T::VARIANT, bool byRef = false) { return {name, type, byRef}; }

TMemberDesc Get(const char *name, int id, std::vector<TParamDesc> params, T result = T::VARIANT) {
  return {name, id, K::Get, std::move(params), result, 0, false};
}
TMemberDesc Put(const char *name, int id, std::vector<TParamDesc> params, T value = T::VARIANT) {
  return {name, id, K::Put, std::move(params), value, 0, false};
}
TMemberDesc Method(const char *name, int id, std::vector<TParamDesc> params) {
  return {name, id, K::Method, std::move(params), T::None, 0, false};
}

// A member whose result array holds no spare elements (ox_GetCELLS).
TMemberDesc Full(TMemberDesc row) {
  row.fullArrays = true;
  return row;
}

} // namespace

const TDispatchTable &IoxTable() {
  static const TDispatchTable table({
      Get("ox_VARS", DISPID_VARS, {P("n", T::I4)}),
      Put("ox_VARS", DISPID_VARS, {P("n", T::I4)}),
      Get("ox_power", DISPID_POWER, {P("p"), P("e")}),
      Get("ox_sqr", DISPID_SQR, {P("p")}),
      Method("ox_print", DISPID_PRINT, {P("Value")}),
      Get("ox_NVARS", DISPID_NVARS, {}, T::I4),
      Put("ox_NVARS", DISPID_NVARS, {}, T::I4),
      Get("ox_sqrt", DISPID_SQRT, {P("p")}),
      Get("ox_RESULT", DISPID_RESULT, {P("n", T::I4)}),
      Put("ox_RESULT", DISPID_RESULT, {P("n", T::I4)}),
      Get("ox_CELLNUM", DISPID_CELLNUM, {P("row", T::I4), P("col", T::I4)}),
      Put("ox_CELLNUM", DISPID_CELLNUM, {P("row", T::I4), P("col", T::I4)}),
      Get("ox_CELLFORMULA", DISPID_CELLFORMULA, {P("row", T::I4), P("col", T::I4)}, T::BSTR),
      Put("ox_CELLFORMULA", DISPID_CELLFORMULA, {P("row", T::I4), P("col", T::I4)}, T::BSTR),
      Method("ox_CELLCALCULATE", DISPID_CELLCALCULATE, {}),
      Get("ox_SPREADFUNC", DISPID_SPREADFUNC, {P("func", T::BSTR)}),
      Get("ox_exp", DISPID_EXP, {P("n", T::R8)}),
      Get("ox_ln", DISPID_LN, {P("n", T::VARIANT, true)}),
      Get("ox_log10", DISPID_LOG10, {P("n", T::VARIANT, true)}),
      Get("ox_log2", DISPID_LOG2, {P("n")}),
      Method("ox_cls", DISPID_CLS, {}),
      Get("ox_abs", DISPID_ABS, {P("n")}),
      Get("ox_logN", DISPID_LOGN, {P("Param1"), P("Param2")}),
      Get("ox_trunc", DISPID_TRUNC, {P("Param1")}),
      Get("ox_floor", DISPID_FLOOR, {P("Param1")}),
      Get("ox_ceil", DISPID_CEIL, {P("Param1")}),
      Get("ox_min", DISPID_MIN, {P("Param1"), P("Param2")}),
      Get("ox_max", DISPID_MAX, {P("Param1"), P("Param2")}),
      Get("ox_frac", DISPID_FRAC, {P("Param1")}),
      Method("ox_frexp", DISPID_FREXP, {P("x"), P("mantissa", T::VARIANT, true), P("exponent", T::VARIANT, true)}),
      Get("ox_pi", DISPID_PI, {}),
      Get("ox_CELLSTR", DISPID_CELLSTR, {P("row", T::I4), P("col", T::I4)}),
      Put("ox_CELLSTR", DISPID_CELLSTR, {P("row", T::I4), P("col", T::I4)}),
      Get("ox_execname", DISPID_EXECNAME, {}, T::BSTR),
      Put("ox_execname", DISPID_EXECNAME, {}, T::BSTR),
      Get("ox_inputfile", DISPID_INPUTFILE, {}, T::BSTR),
      Put("ox_inputfile", DISPID_INPUTFILE, {}, T::BSTR),
      Get("ox_outputfile", DISPID_OUTPUTFILE, {}, T::BSTR),
      Put("ox_outputfile", DISPID_OUTPUTFILE, {}, T::BSTR),
      Get("ox_finishfile", DISPID_FINISHFILE, {}, T::BSTR),
      Put("ox_finishfile", DISPID_FINISHFILE, {}, T::BSTR),
      Get("ox_queue", DISPID_QUEUE, {P("n", T::I4)}, T::BSTR),
      Put("ox_queue", DISPID_QUEUE, {P("n", T::I4)}, T::BSTR),
      Method("ox_ClearQueue", DISPID_CLEARQUEUE, {}),
      Get("ox_QueueLength", DISPID_QUEUELENGTH, {}, T::I4),
      Method("ox_Enqueue", DISPID_ENQUEUE, {P("Value", T::BSTR)}),
      Get("ox_scriptdb", DISPID_SCRIPTDB, {}, T::BSTR),
      Put("ox_scriptdb", DISPID_SCRIPTDB, {}, T::BSTR),
      Full(Get("ox_GetCELLS", DISPID_GETCELLS,
               {P("rowstart", T::I4), P("colstart", T::I4), P("rownumber", T::I4), P("colnumber", T::I4), P("string_", T::I4)})),
      Put("ox_SetCELLS", DISPID_SETCELLS, {P("rowstart", T::I4), P("colstart", T::I4)}),
      Put("ox_SetCELLSasRow", DISPID_SETCELLSASROW, {P("rowstart", T::I4), P("colstart", T::I4)}),
      Put("ox_SetCELLSasCol", DISPID_SETCELLSASCOL, {P("rowstart", T::I4), P("colstart", T::I4)}),
      Get("ox_RegressionPredict", DISPID_REGRESSIONPREDICT,
          {P("name", T::BSTR), P("VARS"), P("OBJ"), P("x"), P("Order", T::I4), P("includeb0", T::BOOL),
           P("interactions", T::BOOL)}),
  });
  return table;
}

std::string DBusMethodName(const TMemberDesc &row) {
  switch (row.kind) {
  case TMemberKind::Get: return "get_" + row.name;
  case TMemberKind::Put: return "put_" + row.name;
  case TMemberKind::Method: return row.name;
  }
  return row.name;
}

} // namespace oxauto
