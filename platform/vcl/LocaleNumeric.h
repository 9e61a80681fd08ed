#pragma once
// The numeric conventions of the environment's locale (internal to the run-time layer).

#include <string>

namespace vcl::detail {

struct LocaleNumeric {
  char decimal = '.';         // '.' or ','
  std::string thousands = ","; // UTF-8
};

// Reads LC_NUMERIC of the locale named by LC_ALL, then LC_NUMERIC, then LANG (the first that is
// set and not empty) with newlocale/nl_langinfo_l, leaving the process's own locale alone. A
// locale that cannot be loaded gives '.' and ','; a locale without a thousands separator gets
// ',' beside '.' and ' ' beside ','. DecimalSeparator() and ThousandSeparator() start from it.
LocaleNumeric ReadLocaleNumeric();

} // namespace vcl::detail
