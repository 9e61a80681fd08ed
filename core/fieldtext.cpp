/*
 * Parses numeric text, narrows it to double and formats it again; text parsing as missing returns
 * unchanged.
 */
#include "fieldtext.h"

#include "SysUtils.h"
#include "oxmat.h"

std::string FieldNumberText(double x) { return IsMissing(x) ? std::string() : vcl::FloatToStr(x); }

std::string FieldValueText(const std::string &text) {
  const double x = static_cast<double>(StrToFloatAny(text));
  return IsMissing(x) ? text : FieldNumberText(x);
}
