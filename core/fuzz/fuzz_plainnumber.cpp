// libFuzzer harness of the text->number conversion (the input is one cell text): the shortcuts
// for plain decimal texts and for the fields of numeric files and the general parse agree bit for
// bit, and StrToFloatAny gives what the parse gives.
#include "oxmat.h"
#include "oxmat_internal.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  long double fast = 1.0L, general = 1.0L;
  const bool a = oxmat_internal::ParseNumber(text, fast), b = oxmat_internal::ParseNumberGeneral(text, general);
  Require(a == b);
  if (a) Require(std::memcmp(&fast, &general, 10) == 0);
  long double field = 2.0L;
  Require(oxmat_internal::ParseFileField(text, field) == b);
  if (b) Require(std::memcmp(&field, &general, 10) == 0);
  const long double x = StrToFloatAny(text);
  Require(a ? std::memcmp(&x, &fast, 10) == 0 : IsMissing(static_cast<double>(x)));
  return 0;
}
