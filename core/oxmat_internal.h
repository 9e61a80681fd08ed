#pragma once
// Helpers shared by the oxmat sources only.

#include <string_view>

namespace oxmat_internal {

// Parses s as StrToFloatAny does. Returns false when the text does not convert; a text that
// converts to a value outside the extended range gives true and MissingValue.
bool ParseNumber(std::string_view s, long double &value);
// The same without the shortcut for plain decimal texts (ParseNumber gives bit for bit what this
// gives; the tests and the fuzz harness hold the two against each other).
bool ParseNumberGeneral(std::string_view s, long double &value);

} // namespace oxmat_internal
