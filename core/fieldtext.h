#pragma once
// The texts that fields (edits, value cells of a settings list) show for numbers. A field is read
// by people: it shows FloatToStr's general layout with at most 15 significant digits. A value
// handed on into a table's cell or a model column is read by people there too and is written the
// same way; FloatToStrExact (the text that reads back as the same double) is kept for a text that
// must give back the value it was read from, such as the model editor's rows, which it writes back
// whole.
#include <string>

// FloatToStr of x ("0.0015" for 0.0015000000000000006, "0.3" for 0.1 + 0.2, "0.00150000000000006"
// for 0.0015000000000000568); "" for MissingValue.
std::string FieldNumberText(double x);
// FieldNumberText of the number when the whole text reads as one (StrToFloatAny), the text as it
// stands otherwise ("A1:C10", "1;2;3", "regression", "").
std::string FieldValueText(const std::string &text);
