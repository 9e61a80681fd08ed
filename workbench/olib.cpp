#include "olib.h"

#include "SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

// ---- Model-text helpers ------------------------------------------------------------------------

namespace {

// One pass of the standard-format number parser. Returns true and value on success; otherwise
// failPos is the 0-based position of the first character that cannot be accepted (text.size()
// when the text ended too early).
bool ParseStandardNumber(const std::string &text, double &value, size_t &failPos) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string norm;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') norm += '-';
    ++i;
  }
  size_t digits = 0;
  bool point = false;
  std::string mant;
  while (i < n && text[i] >= '0' && text[i] <= '9') mant += text[i++], ++digits;
  if (i < n && text[i] == '.') {
    point = true;
    mant += '.';
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') mant += text[i++], ++digits;
  }
  if (digits == 0 && !point) {
    failPos = i;
    return false;
  }
  std::string expo;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    expo = "e";
    if (i < n && (text[i] == '+' || text[i] == '-')) expo += text[i++];
    size_t ed = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') expo += text[i++], ++ed;
    if (ed == 0) {
      failPos = i;
      return false;
    }
  }
  if (i != n) {
    failPos = i;
    return false;
  }
  if (digits == 0) {  // a lone point (with or without sign or exponent) reads as 0
    value = 0;
    return true;
  }
  if (mant.front() == '.') mant.insert(mant.begin(), '0');
  if (mant.back() == '.') mant.pop_back();
  norm += mant + expo;
  double v = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves v unchanged: tell overflow from underflow by the exponent's sign.
    bool negExp = expo.size() > 1 && expo[1] == '-';
    v = negExp ? 0.0 : std::numeric_limits<double>::infinity();
    if (norm[0] == '-') v = -v;
  } else if (res.ec != std::errc()) {
    failPos = 0;
    return false;
  }
  value = v;
  return true;
}

} // namespace

bool TryModelTextToFloat(const std::string &text, double &value) {
  double v = 0;
  size_t fail = 0;
  value = MissingValue;
  if (ParseStandardNumber(text, v, fail)) {
    value = v;
    return true;
  }
  if (text.empty()) return false;
  std::string t = text;
  if (fail < t.size()) {
    if (t[fail] == '.')
      t[fail] = ',';
    else if (t[fail] == ',')
      t[fail] = '.';
  }
  if (t.size() == 1 && t[0] == '\0') t = "0";
  if (!ParseStandardNumber(t, v, fail)) return false;
  value = v;
  return true;
}

double ModelTextToFloat(const std::string &text) {
  double v = MissingValue;
  TryModelTextToFloat(text, v);
  return v;
}

bool IsModelNumber(const std::string &text) { return !IsMissing(ModelTextToFloat(text)); }

std::string RemoveBlanks(const std::string &text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (c != ' ') r += c;
  return r;
}

std::string LowerAscii(const std::string &text) {
  std::string r = text;
  for (char &c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string TrimText(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string ValueAfterEquals(const std::string &line) {
  size_t p = line.find('=');
  return p == std::string::npos ? std::string() : line.substr(p + 1);
}

int32_t RoundToInt(double x) {
  if (IsMissing(x) || !(x > -2147483647.5 && x < 2147483647.5)) return MissingInt;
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
    if (t.empty() || t == " ") break;
    lines.push_back(std::move(t));
  }
}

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
  columns.resize(pos);
  std::string lower = LowerAscii(text);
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
    at = close == std::string::npos ? lower.size() : close + 1;
    if (IsModelNumber(name)) continue;
    std::string lname = LowerAscii(name);
    int32_t found = MissingInt;
    for (int c = 1; c < grid.ColCount(); ++c)
      if (LowerAscii(grid.ColumnLetter(c)) == lname) {
        found = c;
        break;
      }
    columns.push_back(found);
  }
}

std::string GetDescriptorField(int index, int k, const TStringsVector &descriptors) {
  if (index < 0 || static_cast<size_t>(index) >= descriptors.size()) return {};
  const std::string &d = descriptors[static_cast<size_t>(index)];
  size_t count = 1;
  for (char c : d)
    if (c == ';') ++count;
  if (k == 0) return vcl::IntToStr(static_cast<long long>(count));
  if (k < 0 || static_cast<size_t>(k) > count) return "-1";
  size_t start = 0;
  for (int f = 1; f < k; ++f) start = d.find(';', start) + 1;
  size_t end = d.find(';', start);
  return d.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void ParseNumberList(const std::string &text, TDataVector &values) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return;
  std::string item;
  auto flush = [&] {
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
  flush();
}
