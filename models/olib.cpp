/*
 * Provides the shared routines that read model text: number conversion, record copies, column
 * reading, reference lookup and list splitting. The number routines rest on ModelTextToFloat, so a
 * failed conversion travels on as MissingValue, which callers have to test for. ReadModelColumn
 * and ResolveModelReferences only read the grid and leave their results in the caller's list.
 */
#include "olib.h"

#include "SysUtils.h"

#include <cmath>
#include <limits>

// ---- Model-text helpers ------------------------------------------------------------------------

bool TryModelTextToFloat(const std::string &text, double &value) {
  // Stored before any test, so value holds MissingValue whenever the result is false.
  value = ModelTextToFloat(text);
  if (!IsMissing(value)) return true;
  // A missing result is a conversion failure unless the text is written as a number (the
  // missing-value marker itself, or a value beyond the range).
  std::string t = TrimText(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' ||
          c == 'E'))
      return false;
  return true;
}

double ModelTextToFloat(const std::string &text) {
  long double v = StrToFloatAny(text);
  return static_cast<double>(v);
}

bool IsModelNumber(const std::string &text) { return !IsMissing(ModelTextToFloat(text)); }

// Characters are compared as unsigned, because UTF-8 bytes above 127 could otherwise count as
// negative and be trimmed as blanks. A text of blanks only gives an empty string.
std::string TrimText(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

int32_t RoundToInt(double x) {
  // The negated range test also catches NaN, for which both comparisons are false. It must come
  // before the cast, which is undefined for values outside int32.
  if (IsMissing(x) || !(x > -2147483647.5 && x < 2147483647.5)) return MissingInt;
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(x));
}

// ---- Records -----------------------------------------------------------------------------------

void CopyInputStructure(const Tinput_structure &src, Tinput_structure &dst) {
  if (&src == &dst) return;
  // Every member is a value (vectors, optionals, strings), so the assignment is the deep copy.
  dst = src;
}

void CopyInputStructArray(const std::vector<Tinput_structure> &src,
                          std::vector<Tinput_structure> &dst) {
  // dst is never shortened: records beyond the size of src stay as they were.
  if (dst.size() < src.size()) dst.resize(src.size());
  for (size_t i = 0; i < src.size(); ++i) CopyInputStructure(src[i], dst[i]);
}

// ---- Model columns -----------------------------------------------------------------------------

void ReadModelColumn(int column, const IModelGrid &grid, TStringsVector &lines) {
  lines.clear();
  int nameRow = grid.FixedRows() - 1;
  lines.push_back(grid.CellText(column, nameRow));
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    std::string t = grid.CellText(column, r);
    // Text below the first blank cell is not read. A cell holding two spaces does not end the
    // column.
    if (t.empty() || t == " ") break;
    lines.push_back(std::move(t));
  }
}

// Example: "Model(C)+model(3)" appends the column whose letter is C and passes over the numeric 3.
// Blanks inside the parentheses are not removed, so they would keep a letter from matching.
void ResolveModelReferences(const IModelGrid &grid, const std::string &text,
                            std::vector<int32_t> &columns) {
  if (text.find('(') == std::string::npos) return;
  size_t pos = 0;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == 0) {
      pos = i;
      break;
    } else {
      pos = i + 1;
    }
  // Drops the first 0 and everything after it, even if no reference follows: 4, 0, 7 becomes 4
  // before new entries are appended.
  columns.resize(pos);
  std::string lower = LowerCaseText(text);
  size_t at = 0;
  while (at < lower.size()) {
    if (lower.find('(', at) == std::string::npos) break;
    size_t m = lower.find("model", at);
    if (m == std::string::npos) break;
    at = m + 5;
    size_t open = lower.find('(', at);
    if (open == std::string::npos) break;
    at = open + 1;
    size_t close = text.find(')', at);
    std::string name = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
    // Without a closing ")" the rest of the text was taken as the name, so the search ends here.
    at = close == std::string::npos ? lower.size() : close + 1;
    if (IsModelNumber(name)) continue;
    std::string lname = LowerCaseText(name);
    // An unmatched letter still adds an entry, so callers must test for MissingInt before using it
    // as a column number.
    int32_t found = MissingInt;
    for (int c = 1; c < grid.ColCount(); ++c)
      if (LowerCaseText(grid.ColumnLetter(c)) == lname) {
        found = c;
        break;
      }
    columns.push_back(found);
  }
}

// Example: "a;;c" gives "3" for k = 0, an empty text for k = 2 and "-1" for k = 4. An empty
// descriptor counts as one empty field.
std::string GetDescriptorField(int index, int k, const TStringsVector &descriptors) {
  if (index < 0 || static_cast<size_t>(index) >= descriptors.size()) return {};
  const std::string &d = descriptors[static_cast<size_t>(index)];
  size_t count = 1;
  for (char c : d)
    if (c == ';') ++count;
  if (k == 0) return vcl::IntToStr(static_cast<long long>(count));
  if (k < 0 || static_cast<size_t>(k) > count) return "-1";
  size_t start = 0;
  // The check of k against count ensures that each search here finds a separator.
  for (int f = 1; f < k; ++f) start = d.find(';', start) + 1;
  size_t end = d.find(';', start);
  return d.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Values are appended to what the list already holds, so "mixvars = 1;3" adds 1 and 3.
void ParseNumberList(const std::string &text, TDataVector &values) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return;
  std::string item;
  auto flush = [&] {
    // Several separators in a row call this with nothing collected, which must not add a value.
    if (!item.empty()) values.push_back(ModelTextToFloat(item));
    item.clear();
  };
  for (size_t i = eq + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-' || c == '.' || c == ',' || (c >= '0' && c <= '9'))
      item += c;
    else
      flush();
  }
  // The last number usually has no separator after it and would be lost without this call.
  flush();
}
