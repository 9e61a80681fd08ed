#include "datadocs.h"

#include "Cp1251.h"
#include "edittools.h"
#include "FileHandle.h"
#include "GridStreams.h"
#include "GridText.h"
#include "modelfit.h"
#include "outilgrid.h"
#include "oxmat.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <dirent.h>
#include <sys/stat.h>

namespace ox {

using oxgrid::GridData;
namespace fs = std::filesystem;

namespace {

const char *const kOpenError = "Грешка при отваряне на ";
const char *const kOxlReadError = "Грешка при отваряне на файл";
const char *const kReadError = "Грешка при отварянето на файла";
const char *const kWriteError = "Грешка при записването на файла";
const char *const kBinaryExcel =
    "Файлът е двоичен файл на Excel и не може да бъде прочетен. Запишете го от Excel като текст, разделен с TAB.";
// The data columns of a text document's table; a longer row is cut there.
constexpr size_t kMaxTextFields = oxgrid::kMaxTextColumns;
static_assert(kMaxTextFields + TDataTable::kFixedCols == static_cast<size_t>(kMaxTableCols),
              "a text document is read into the widest table the commands allow");
static_assert(oxgrid::kMaxStreamCells == kMaxTableCells, "a native document takes the room of the largest table the commands make");
const char *const kFormulaNotice = "Ако желаете да съхраните и формулите от таблицата, бутонът \"Покажи формули\" трябва да е натистнат.";

std::string LowerExtension(const std::string &path) {
  const std::string name = fs::path(path).filename().string();
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A column descriptor: a name, ";" and one of the kinds n, m, d, p as the second field (then the
// further fields, if any).
bool IsDescriptorText(const std::string &t) {
  const size_t a = t.find(';');
  if (a == std::string::npos) return false;
  const size_t b = t.find(';', a + 1);
  const std::string kind = TrimText(t.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
  return kind == "n" || kind == "m" || kind == "d" || kind == "p";
}

// A fresh grid of the data window's layout, at least cols x rows.
GridData FreshGrid(int cols, int rows) {
  GridData g(std::max(cols, 2), std::max(rows, TDataTable::kFixedRows + 1), TDataTable::kFixedCols,
             TDataTable::kFixedRows);
  g.SetDefaultColWidth(80);
  g.SetDefaultRowHeight(21);
  return g;
}

// Descriptors from the name row (as the native formats carry them); the name row then shows
// the names.
std::vector<std::string> TakeDescriptorsFromNameRow(GridData &g) {
  std::vector<std::string> d(static_cast<size_t>(g.ColCount()) + 2);
  for (int c = 1; c < g.ColCount(); ++c) {
    d[c] = g.Cell(c, TDataTable::kNameRow);
    g.SetCell(c, TDataTable::kNameRow, GetDescriptorField(d[c], 1));
  }
  return d;
}

bool ReadOxl(std::string_view bytes, GridData &g, std::vector<std::string> &d, std::string &error) {
  GridData scratch = FreshGrid(2, 3);
  std::string why;
  if (!oxgrid::ReadOxlStream(bytes, scratch, why)) {
    error = std::string(kOxlReadError) + "\n" + why;
    return false;
  }
  if (scratch.RowCount() < TDataTable::kFixedRows + 1) scratch.SetRowCount(TDataTable::kFixedRows + 1);
  if (scratch.ColCount() < 2) scratch.SetColCount(2);
  scratch.SetFixedCols(TDataTable::kFixedCols);
  scratch.SetFixedRows(TDataTable::kFixedRows);
  d = TakeDescriptorsFromNameRow(scratch);
  g = std::move(scratch);
  return true;
}

// A text document's grid is never smaller than a new table's (31 columns, 402 rows), so that
// the user can type beside and below the data.
GridData TextDocumentGrid(size_t cols, size_t rows) {
  return FreshGrid(std::max<int>(TDataTable::kInitialCols, static_cast<int>(cols)),
                   std::max<int>(TDataTable::kInitialRows, static_cast<int>(rows)));
}

// Reports the progress of a text import of lineCount lines at line k (see TLoadProgress);
// false when the user asked to stop.
bool ReportProgress(const TLoadProgress &progress, size_t k, size_t lineCount) {
  if (!progress || lineCount <= kProgressStep) return true;
  if ((k > 0 && k % kProgressStep == 0) || k == lineCount) return progress(k, lineCount);
  return true;
}

bool IsNumberText(const std::string &t) { return !IsMissing(static_cast<double>(StrToFloatAny(TrimText(t)))); }

// A field without the characters up to ' ' at its ends (as TrimText, on the file's bytes: those
// characters are the same in code page 1251 and UTF-8).
std::string_view TrimmedField(std::string_view f) {
  while (!f.empty() && static_cast<unsigned char>(f.front()) <= ' ') f.remove_prefix(1);
  while (!f.empty() && static_cast<unsigned char>(f.back()) <= ' ') f.remove_suffix(1);
  return f;
}

// A field of the first rows of a text ("" beyond a row's end).
const std::string &HeadField(const oxgrid::DelimitedText &text, size_t row, size_t col) {
  static const std::string empty;
  return row < text.head.size() && col < text.head[row].size() ? text.head[row][col] : empty;
}

// A first line of column names: no number in it, and a number below at least one of its names.
bool HasNameLine(const oxgrid::DelimitedText &text) {
  if (text.rows < 2) return false;
  bool numberBelowName = false;
  for (size_t c = 0; c < text.cols; ++c) {
    const std::string name = TrimText(HeadField(text, 0, c));
    if (name.empty()) continue;
    if (IsNumberText(name)) return false;
    if (IsNumberText(HeadField(text, 1, c))) numberBelowName = true;
  }
  return numberBelowName;
}

// The descriptor of a column named by another program's file: a descriptor as it stands, any
// other text a data column of that name (a ";" in it would start a field and becomes ",").
std::string DescriptorForName(std::string name) {
  if (IsDescriptorText(name)) return name;
  std::replace(name.begin(), name.end(), ';', ',');
  return name + ";n;d;";
}

// The layout of a text document and the check that its table stays in proportion to it (its
// width without the empty field a line's final separator leaves, when tabLines).
bool ReadTextLayout(std::string_view bytes, char separator, size_t maxFields, bool tabLines, oxgrid::DelimitedText &text,
                    std::string &error, const TLoadProgress &progress) {
  std::string why;
  // Before the lines are counted a long file reports (0, 0): work going on, the user may stop it.
  const std::function<bool()> goOn = progress ? std::function<bool()>([&] { return progress(0, 0); }) : nullptr;
  if (!oxgrid::ReadDelimitedLayout(bytes, separator, maxFields, text, why, goOn)) {
    error = why.empty() ? std::string() : std::string(kReadError) + "\n" + why;
    return false;
  }
  const size_t cols = tabLines ? text.colsFilled : text.cols;
  if (!TableFitsText(static_cast<long long>(cols), static_cast<long long>(text.rows), text.units)) {
    error = std::string(kReadError) + "\n" +
            oxgrid::OversizedTableReason(static_cast<long long>(cols), static_cast<long long>(text.rows));
    return false;
  }
  return true;
}

// Gives each column of g room for its cells at once: the column of field k is firstCol + k, and
// row r of the text grid row r + rowShift.
void ReserveColumns(GridData &g, const oxgrid::DelimitedText &text, int firstCol, long long rowShift) {
  for (size_t k = 0; k < text.heights.size(); ++k)
    if (text.heights[k] > 0)
      g.ReserveColumn(firstCol + static_cast<int>(k), static_cast<int>(std::max<long long>(0, static_cast<long long>(text.heights[k]) + rowShift)));
}

// Fills a grid straight from a text's fields (the second scan): place(row, col, text, quoted) for
// every kept field (those beyond text.maxFields are dropped; quoted: the field was written in
// quotes, which the text has undone), progress every kProgressStep rows. The
// file's bytes already read are given back as the grid grows (every 256 KiB, at the start of a
// row), so that the two are not held whole at once and the open's peak exceeds what the table
// holds by little more than that. False when the user stopped the load.
bool FillFromText(const oxgrid::DelimitedText &text, oxgrid::FileBytes &bytes, const TLoadProgress &progress,
                  const std::function<void(size_t row, size_t col, std::string_view field, bool quoted)> &place) {
  const size_t base = static_cast<size_t>(text.text.data() - bytes.View().data());
  bool go = true;
  oxgrid::ScanDelimitedText(text.text, text.separator, [&](size_t row, size_t col, std::string_view field, size_t at) {
    if (col == 0) {
      go = ReportProgress(progress, row, text.rows);
      bytes.ReleaseBefore(base + at);
    }
    if (go && col < text.maxFields) place(row, col, field, at < text.text.size() && text.text[at] == '"');
    return go;
  });
  return go && ReportProgress(progress, text.rows, text.rows);
}

// The system's own CSV holds every cell, fixed ones included: its first line is the letter row
// ("", "A", "B", ...). Anything else is a table of another program, taken as data from the
// first data row on (its first line names the columns when it holds texts over numbers).
bool ReadCsv(oxgrid::FileBytes &bytes, GridData &g, std::vector<std::string> &d, std::string &error,
             std::string &notice, const TLoadProgress &progress) {
  oxgrid::DelimitedText text;
  // The system's own CSV has the row labels as its first field: one field more than the table's
  // data columns. Another program's CSV has one fewer, and a text that turns out to be one and
  // has a row that wide is looked at again with that limit.
  if (!ReadTextLayout(bytes.View(), 0, kMaxTextFields + 1, false, text, error, progress)) return false;
  // The letter row in full (every field after the empty first one the letter of its column),
  // above the name row: an empty first field and descriptors (texts of ";"-separated fields; one
  // whose name held a ";", as the design window's transfer once wrote, is still one of ours). A
  // data frame's header ",A,B,C" has letters too, but an index or a value below its empty first
  // field.
  bool native = text.rows >= 2 && text.cols >= 2 && HeadField(text, 0, 0).empty() && HeadField(text, 1, 0).empty() &&
                text.head[0].size() == text.cols;
  for (size_t c = 1; native && c < text.cols; ++c) {
    native = HeadField(text, 0, c) == oxgrid::ColumnLetters(static_cast<int>(c) - 1);
    const std::string &name = HeadField(text, 1, c);
    if (!TrimText(name).empty() && name.find(';') == std::string::npos) native = false;
  }
  if (!native && text.cols > kMaxTextFields &&
      !ReadTextLayout(bytes.View(), 0, kMaxTextFields, false, text, error, progress))
    return false;
  notice = oxgrid::DroppedFieldsNotice(text);
  if (native) {
    GridData out = TextDocumentGrid(text.cols, text.rows);
    ReserveColumns(out, text, 0, 0);
    const bool done = FillFromText(text, bytes, progress, [&](size_t row, size_t col, std::string_view field, bool) {
      // The letter row and the row labels are the grid's own.
      if (row > 0 && col > 0 && !field.empty()) out.SetCell(static_cast<int>(col), static_cast<int>(row), text.Field(field));
    });
    if (!done) return false;
    d = TakeDescriptorsFromNameRow(out);
    g = std::move(out);
    return true;
  }
  const size_t names = HasNameLine(text) ? 1 : 0;
  GridData out = TextDocumentGrid(text.cols + 1, text.rows + TDataTable::kFixedRows - names);
  ReserveColumns(out, text, 1, TDataTable::kFixedRows - static_cast<long long>(names));
  d.assign(static_cast<size_t>(out.ColCount()) + 2, std::string());
  const bool done = FillFromText(text, bytes, progress, [&](size_t row, size_t col, std::string_view field, bool quoted) {
    const int c = static_cast<int>(col) + 1;
    if (row < names) {
      const std::string name = TrimText(text.Field(field));
      if (name.empty()) return;
      d[c] = DescriptorForName(name);
      out.SetCell(c, TDataTable::kNameRow, GetDescriptorField(d[c], 1));
      return;
    }
    // Blanks inside quotes are the text's own; only an unquoted field is trimmed.
    const std::string_view cell = quoted ? field : TrimmedField(field);
    if (!cell.empty()) out.SetCell(c, static_cast<int>(row - names) + TDataTable::kFixedRows, text.Field(cell));
  });
  if (!done) return false;
  g = std::move(out);
  return true;
}

bool IsBinaryOffice(std::string_view bytes) {
  static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), ole, 8) == 0) return true;
  return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

// True when a field of the first line of a text starts with a double quote (the program's own
// TAB text marks a first data row that would read as descriptors so).
bool FirstLineHasQuotedField(std::string_view text, char separator) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '"') return true;
    while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') ++i;
    if (i >= text.size() || text[i] != separator) return false;
    ++i;
  }
  return false;
}

// A TAB text: every line ends with a TAB (which leaves an empty last field); the first line is
// descriptors, or data as soon as one of its non-empty fields is not a descriptor, or one of its
// fields is quoted.
bool ReadTabText(oxgrid::FileBytes &bytes, GridData &g, std::vector<std::string> &d, std::string &error,
                 std::string &notice, const TLoadProgress &progress) {
  if (IsBinaryOffice(bytes.View())) {
    error = kBinaryExcel;
    return false;
  }
  if (bytes.View().find('\0') != std::string_view::npos) {
    error = std::string(kReadError) + "\nфайлът не е текст";
    return false;
  }
  oxgrid::DelimitedText text;
  if (!ReadTextLayout(bytes.View(), '\t', kMaxTextFields, true, text, error, progress)) return false;
  notice = oxgrid::DroppedFieldsNotice(text);
  const size_t width = text.colsFilled;
  // The first line is descriptors when each of its texts is one, and the line below does not go
  // on with such texts in every one of those columns: a column of values such as "kg;m" looks
  // like a descriptor in every row, a descriptor stands above values of its column.
  bool data = false, below = true, any = false;
  if (!text.head.empty())
    for (size_t c = 0; c < text.head[0].size(); ++c) {
      const std::string &f = text.head[0][c];
      if (TrimText(f).empty()) continue;
      if (!IsDescriptorText(f)) data = true;
      any = true;
      if (!IsDescriptorText(HeadField(text, 1, c))) below = false;
    }
  if (any && below && text.rows >= 2) data = true;
  if (FirstLineHasQuotedField(bytes.View(), '\t')) data = true;
  const int shift = data ? 1 : 0;
  // Row count line count + 1 (one row lower when the first line is data), only when that is
  // more than a new table's; the columns only grow.
  GridData out = TextDocumentGrid(width + 1, text.rows + 1 + shift);
  ReserveColumns(out, text, 1, TDataTable::kNameRow + shift);
  d.assign(static_cast<size_t>(out.ColCount()) + 2, std::string());
  const bool done = FillFromText(text, bytes, progress, [&](size_t k, size_t j, std::string_view field, bool quoted) {
    if (j >= width || field.empty()) return;
    const int row = static_cast<int>(k) + TDataTable::kNameRow + shift, col = static_cast<int>(j) + 1;
    if (row == TDataTable::kNameRow) {
      d[col] = text.Field(field);
      out.SetCell(col, row, GetDescriptorField(d[col], 1));
    } else if (const std::string_view cell = quoted ? field : TrimmedField(field); !cell.empty()) {
      out.SetCell(col, row, text.Field(cell));
    }
  });
  if (!done) return false;
  g = std::move(out);
  return true;
}

// The next character of a UTF-8 text from byte i (i moves past it); a malformed sequence gives
// U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view s, size_t &i) {
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  const int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (more < 0 || i + static_cast<size_t>(more) > s.size()) return 0xFFFD;
  char32_t cp = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are no characters.
  static const char32_t least[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
  i += static_cast<size_t>(more);
  return cp;
}

// Code page 1251 both ways, for the character codes of .oxt.
struct Cp1251Codes {
  std::array<std::string, 256> utf8; // each code's character as UTF-8
  std::vector<int> code;             // a character's code (index: code point), -1 where it has none
};

const Cp1251Codes &Codes() {
  static const Cp1251Codes codes = [] {
    Cp1251Codes t;
    t.code.assign(0x2200, -1);
    for (int b = 0; b < 256; ++b) {
      t.utf8[b] = vcl::Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
      size_t i = 0;
      const char32_t cp = NextCodePoint(t.utf8[b], i);
      if (cp < t.code.size()) t.code[cp] = b;
    }
    return t;
  }();
  return codes;
}

// A character of a text in .oxt: its code page 1251 code; a character that code page lacks, and
// a TAB or CR (which would end the cell or the row), as its code point negated.
double OxtCode(char32_t cp) {
  if (cp == 9 || cp == 13) return -static_cast<double>(cp);
  if (cp < 0x80) return static_cast<double>(cp);
  const auto &code = Codes().code;
  if (cp < code.size() && code[cp] >= 0) return static_cast<double>(code[cp]);
  return -static_cast<double>(cp);
}

void AppendOxtText(std::string &out, std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const double v = OxtCode(NextCodePoint(utf8, i));
    char b[8];
    std::memcpy(b, &v, 8);
    out.append(b, 8);
  }
}

// A text without the characters up to ' ' at its end.
std::string TrimRight(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

// The text of a data cell in .oxt: trimmed, but a text that the trimming would make a formula
// (blanks before "=") keeps its leading blanks, the first written negated: the reader trims no
// text that starts with a negated code.
std::string_view OxtCellText(std::string_view stored, bool &keepLead) {
  const std::string_view t = TrimmedField(stored);
  keepLead = !t.empty() && t.front() == '=' && stored.front() != '=';
  return keepLead ? stored.substr(0, static_cast<size_t>(t.data() + t.size() - stored.data())) : t;
}

void AppendOxtCell(std::string &out, std::string_view stored) {
  bool keepLead = false;
  const std::string_view t = OxtCellText(stored, keepLead);
  if (!keepLead) return AppendOxtText(out, t);
  const double v = -static_cast<double>(static_cast<unsigned char>(t.front()));
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
  AppendOxtText(out, t.substr(1));
}

// The number of codes AppendOxtText writes for a text.
size_t OxtCodeCount(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) NextCodePoint(utf8, i);
  return n;
}

void AppendOxtCode(std::string &out, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

// A cell of a TAB line: the text trimmed, quoted when it holds a TAB or a line break or starts
// with a quote, or when asked to. A text that the trimming would make a formula (blanks before
// "=") is written whole in quotes, which keep its blanks.
std::string TabLineField(const std::string &stored, bool quote = false) {
  std::string s = TrimText(stored);
  quote = quote || (!s.empty() && s.front() == '"');
  if (!s.empty() && s.front() == '=' && !stored.empty() && stored.front() != '=') {
    s = stored;
    quote = true;
  }
  for (char c : s)
    if (c == '\t' || c == '\r' || c == '\n') quote = true;
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A copy of the grid for the exports: formula cells give their values unless formulas are shown.
GridData ExportGrid(TDataTable &t, bool showFormulas, bool descriptors) {
  GridData g(t.Odata);
  for (int c = 1; c < g.ColCount(); ++c) {
    if (descriptors) g.SetCell(c, TDataTable::kNameRow, t.Descriptor(c));
    if (showFormulas) continue;
    for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r)
      if (!g.Cell(c, r).empty() && g.Cell(c, r)[0] == '=') g.SetCell(c, r, ox::GetCellValueText(t.Odata, c, r));
  }
  return g;
}

} // namespace

size_t OxtByteCount(const TDataTable &table) {
  const GridData &g = table.Odata;
  const size_t cols = static_cast<size_t>(std::max(0, g.ColCount() - 1));
  // Every cell and row end of the descriptor row and of each data row, then the characters.
  size_t codes = (cols + 1) * (1 + static_cast<size_t>(std::max(0, g.RowCount() - TDataTable::kFixedRows)));
  for (int c = 1; c < g.ColCount(); ++c) {
    codes += OxtCodeCount(table.Descriptor(c));
    for (int r = TDataTable::kFixedRows; r <= g.LastTextRow(c); ++r) {
      bool keepLead = false;
      codes += OxtCodeCount(OxtCellText(g.CellView(c, r), keepLead));
    }
  }
  return 8 * codes;
}

std::string WriteOxtBytes(const TDataTable &table) {
  const GridData &g = table.Odata;
  std::string out;
  out.reserve(OxtByteCount(table));
  for (int c = 1; c < g.ColCount(); ++c) {
    AppendOxtText(out, table.Descriptor(c));
    AppendOxtCode(out, 9.0);
  }
  AppendOxtCode(out, 13.0);
  for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
    for (int c = 1; c < g.ColCount(); ++c) {
      AppendOxtCell(out, g.CellView(c, r));
      AppendOxtCode(out, 9.0);
    }
    AppendOxtCode(out, 13.0);
  }
  return out;
}

bool ReadOxtBytes(std::string_view bytes, GridData &grid, std::vector<std::string> &descriptors, std::string &error,
                  std::string *notice) {
  if (notice) notice->clear();
  auto fail = [&](const std::string &why) {
    error = std::string(kReadError) + "\n" + why;
    return false;
  };
  if (bytes.size() % 8 != 0) return fail("дължината на файла не е кратна на 8");
  const size_t n = bytes.size() / 8;
  std::vector<unsigned char> codes(n);
  // The characters written as negated code points (few): position and character, in order.
  std::vector<std::pair<size_t, char32_t>> wide;
  // First pass: every double must be a character code, and the rows must have the layout the
  // writer gives them: every cell ended by 9, every row by 13 right after its last cell, every
  // row as wide as the descriptor row. A file cut short or altered is refused, not read in part.
  size_t rows = 0, cells = 0, widest = 0, expected = 0;
  for (size_t i = 0; i < n; ++i) {
    double v;
    std::memcpy(&v, bytes.data() + 8 * i, 8);
    if (v < 0.0 && v >= -1114111.0 && v == std::trunc(v) && !(v <= -55296.0 && v >= -57343.0)) {
      wide.emplace_back(i, static_cast<char32_t>(-v));
      codes[i] = 0;
      continue;
    }
    if (!(v >= 0.0 && v < 256.0)) return fail("неправилен код на знак");
    codes[i] = static_cast<unsigned char>(v);
    if (codes[i] == 9) ++cells;
    if (codes[i] == 13) {
      if (i == 0 || codes[i - 1] != 9) return fail("ред " + std::to_string(rows + 1) + " не завършва с край на клетка");
      if (rows == 0) expected = cells;
      if (cells != expected)
        return fail("ред " + std::to_string(rows + 1) + " има " + std::to_string(cells) + " клетки вместо " +
                    std::to_string(expected));
      widest = std::max(widest, cells + 1);
      cells = 0;
      ++rows;
    }
  }
  if (n == 0 || codes[n - 1] != 13) return fail("непълен файл (последният ред не е завършен)");
  widest = std::max(widest, cells + 1);
  // Cells beyond the widest table are dropped (every row of an .oxt is as wide as the first).
  const size_t dropped = widest > kMaxTextFields + 1 ? (widest - kMaxTextFields - 1) * (rows + (cells > 0 ? 1 : 0)) : 0;
  widest = std::min(widest, kMaxTextFields + 1);
  if (!TableFitsText(static_cast<long long>(widest), static_cast<long long>(rows) + 1, n)) {
    error = std::string(kReadError) + "\n" +
            oxgrid::OversizedTableReason(static_cast<long long>(widest), static_cast<long long>(rows) + 1);
    return false;
  }
  GridData g = FreshGrid(std::max<int>(TDataTable::kInitialCols, static_cast<int>(widest)),
                         std::max<int>(TDataTable::kInitialRows, static_cast<int>(rows) + TDataTable::kNameRow));
  std::vector<std::string> d(static_cast<size_t>(g.ColCount()) + 2);
  int row = TDataTable::kNameRow, col = 1, maxCol = 0;
  std::string t;
  bool lead = false;
  auto endCell = [&] {
    if (static_cast<size_t>(col) > kMaxTextFields) {
      t.clear();
      lead = false;
      ++col;
      return;
    }
    if (col >= g.ColCount()) g.SetColCount(col + 1);
    if (d.size() < static_cast<size_t>(g.ColCount()) + 2) d.resize(static_cast<size_t>(g.ColCount()) + 2);
    const std::string &text = t;
    if (row == TDataTable::kNameRow) {
      d[col] = text;
      g.SetCell(col, row, GetDescriptorField(text, 1));
    } else if (!text.empty()) {
      // Leading blanks stay only where the writer kept them: before "=", the first one negated.
      std::string cell = TrimText(text);
      if (lead && !cell.empty() && cell.front() == '=' && static_cast<unsigned char>(text.front()) <= ' ')
        cell = TrimRight(text);
      g.SetCell(col, row, cell);
    }
    maxCol = std::max(maxCol, col);
    t.clear();
    lead = false;
    ++col;
  };
  const auto &utf8 = Codes().utf8;
  size_t nextWide = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = codes[i];
    if (nextWide < wide.size() && wide[nextWide].first == i) {
      if (t.empty()) lead = true; // a text that starts with a negated code keeps its leading blanks
      vcl::AppendUtf8(t, wide[nextWide++].second);
    } else if (c == 9) {
      endCell();
    } else if (c == 13) {
      if (!t.empty()) endCell();
      ++row;
      col = 1;
    } else {
      t += utf8[c];
    }
  }
  if (!t.empty() && row < g.RowCount()) endCell();
  descriptors = std::move(d);
  grid = std::move(g);
  if (notice) *notice = oxgrid::DroppedCellsNotice(dropped);
  return true;
}

bool WriteDocumentBytes(const std::string &path, std::string_view bytes, bool keepBackup, std::string &error,
                        vcl::TFileIdentity *written) {
  std::string reason;
  if (oxgrid::ReplaceFile(path, bytes, keepBackup, reason, written)) return true;
  error = std::string(kWriteError) + " " + path + "\n" + reason;
  return false;
}

std::string FilePathBytes(const QString &path) {
  const std::string bytes = QFile::encodeName(path).toStdString();
  struct stat st {};
  if (!path.contains(QChar(0xFFFD)) || ::lstat(bytes.c_str(), &st) == 0) return bytes;
  const size_t slash = bytes.rfind('/');
  const std::string head = slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1);
  const QString name = QFileInfo(path).fileName();
  const vcl::TDirectory dir(::opendir(head.empty() ? "." : head.c_str()));
  if (!dir.ok()) return bytes;
  std::string found;
  int matches = 0;
  while (const dirent *e = ::readdir(dir.get())) {
    if (QFile::decodeName(e->d_name) == name) {
      found = e->d_name;
      ++matches;
    }
  }
  return matches == 1 ? head + found : bytes;
}

namespace {

// The path from the root (the current folder's for a relative one), so that a later change of
// the current folder leaves it naming the same file.
std::string AbsoluteFilePath(const std::string &path) {
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(path), ec);
  return ec ? path : p.lexically_normal().string();
}

} // namespace

bool IsDocumentFile(const TDataTable &table, const std::string &path) {
  if (table.DocumentFilePath.empty()) return false;
  if (AbsoluteFilePath(path) == table.DocumentFilePath) return true;
  const vcl::TFileIdentity now = vcl::TFileIdentity::OfPath(path);
  return now.SameFile(table.DocumentFile) || now.SameFile(vcl::TFileIdentity::OfPath(table.DocumentFilePath));
}

bool ChangedOutside(const TDataTable &table, const std::string &path) {
  if (!table.DocumentFile.Known) return false;
  const vcl::TFileIdentity now = vcl::TFileIdentity::OfPath(path);
  // A file that is not there (deleted meanwhile) loses nothing by the save.
  return now.Known && IsDocumentFile(table, path) && !(now == table.DocumentFile);
}

bool HoldsDocumentFile(const TDataTable &table, const std::string &path) {
  if (table.DocumentFilePath.empty()) return false;
  const vcl::TFileIdentity now = vcl::TFileIdentity::OfPath(path);
  return now.SameFile(vcl::TFileIdentity::OfPath(table.DocumentFilePath)) || now.SameFile(table.DocumentFile);
}

bool IsReadableDocument(const std::string &path) {
  const std::string ext = LowerExtension(path);
  for (const char *readable : {".oxl", ".oxt", ".csv", ".xml", ".xls", ".txt"})
    if (ext == readable) return true;
  return false;
}

namespace {

// Reads the document into a fresh grid and descriptors (the table untouched). notice receives
// what the reader dropped.
bool LoadDocument(oxgrid::FileBytes &bytes, const std::string &path, GridData &g, std::vector<std::string> &d,
                  std::string &name, std::string &error, std::string &notice, const TLoadProgress &progress) {
  const std::string ext = LowerExtension(path);
  std::string why;
  bool ok = false;
  if (ext == ".oxl")
    ok = ReadOxl(bytes.View(), g, d, error);
  else if (ext == ".oxt")
    ok = ReadOxtBytes(bytes.View(), g, d, error, &notice);
  else if (ext == ".csv")
    ok = ReadCsv(bytes, g, d, error, notice, progress);
  else if (ext == ".xml") {
    GridData scratch = FreshGrid(2, 3);
    ok = oxgrid::ReadXmlText(bytes.View(), scratch, why, &notice);
    if (!ok) error = std::string(kReadError) + "\n" + why;
    else {
      d = TakeDescriptorsFromNameRow(scratch);
      g = std::move(scratch);
    }
  } else if (ext == ".xls" || ext == ".txt") {
    ok = ReadTabText(bytes, g, d, error, notice, progress);
    if (Lower(name).find(".oxl") == std::string::npos) name += ".oxl";
  } else {
    error = std::string(kReadError) + "\nнепознато разширение " + ext;
  }
  bytes.Clear();
  if (ok) oxgrid::LocalizeGridDecimalSeparators(g);
  return ok;
}

// The message of a document that could not be read names it: the first line of the reader's
// message ("what went wrong"), the path, ":" and the reason (the rest). A message of one line
// says all by itself.
std::string NamingThePath(const std::string &error, const std::string &path) {
  const size_t end = error.find('\n');
  if (end == std::string::npos) return error;
  return error.substr(0, end) + " " + path + ": " + error.substr(end + 1);
}

// OpenDataFile without its guard against running out of memory: an allocation that fails while
// the new table is taken in gives the table its old content back before the exception goes on.
bool OpenDocument(TDataTable &table, const std::string &path, std::string &error, const TLoadProgress &progress,
                  std::string *notice) {
  SetEvaluationDatabaseName({});
  table.Loaded = false;
  if (notice) notice->clear();
  std::string name = path, dropped, filePath = AbsoluteFilePath(path);
  vcl::TFileIdentity identity;
  GridData g = FreshGrid(2, 3);
  std::vector<std::string> d;
  {
    oxgrid::FileBytes bytes;
    std::string why;
    if (!oxgrid::ReadRegularFile(path, bytes, why, &identity)) {
      error = kOpenError + path + ": " + why;
      return false;
    }
    if (!LoadDocument(bytes, path, g, d, name, error, dropped, progress)) {
      error = NamingThePath(error, path);
      return false;
    }
  }
  // The old content is kept until the new one is in place (a window opens a document into a new,
  // empty table, so the copy is small).
  GridData previousGrid(table.Odata);
  std::vector<std::string> previousDescriptors = table.ColumnDescriptors;
  const int lastUsedRow = table.LastUsedRow, lastUsedCol = table.LastUsedCol;
  try {
    table.Assign(std::move(g), std::move(d));
    table.RefreshUsedRange();
    table.SetFixedText();
    std::string folder = FolderOfFile(path);
    table.DocumentName.swap(name);
    table.DocumentFolder.swap(folder);
    table.DocumentFilePath.swap(filePath);
    table.DocumentFile = identity;
  } catch (...) {
    g = GridData();
    table.Assign(std::move(previousGrid), std::move(previousDescriptors));
    table.LastUsedRow = lastUsedRow;
    table.LastUsedCol = lastUsedCol;
    throw;
  }
  table.CurrentCol = 1;
  table.CurrentRow = 1;
  table.Changed = false;
  table.Loaded = true;
  if (notice) *notice = std::move(dropped);
  return true;
}

} // namespace

bool OpenDataFile(TDataTable &table, const std::string &path, std::string &error, const TLoadProgress &progress,
                  std::string *notice) {
  // Running out of memory anywhere in the open ends the open with a message: the document read
  // so far is dropped (its memory given back before the message is made), and the table, with
  // every other one, stays as it was.
  try {
    return OpenDocument(table, path, error, progress, notice);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  table.Loaded = false;
  error = std::string(kReadError) + " " + path + ": " + oxgrid::OutOfMemoryReason();
  return false;
}

namespace {

// The message of a text document (CSV, TAB text) that would hold a NUL character, which its
// reader takes for a file that is not text: the first cell that holds one (its stored text, or
// with values its value), and nothing written.
std::string NulRefusal(const TDataTable &table, const std::string &path, bool values) {
  const GridData &g = table.Odata;
  std::string where;
  for (int c = 1; c < g.ColCount() && where.empty(); ++c) {
    if (table.Descriptor(c).find('\0') != std::string::npos) {
      where = "името на колона " + oxgrid::ColumnLetters(c - 1);
      break;
    }
    for (int r = TDataTable::kFixedRows; r <= g.LastTextRow(c); ++r)
      if (g.CellView(c, r).find('\0') != std::string_view::npos ||
          (values && ox::GetCellValueText(g, c, r).find('\0') != std::string::npos)) {
        where = "клетка " + oxgrid::ColumnLetters(c - 1) + std::to_string(r - 1);
        break;
      }
  }
  return std::string(kWriteError) + " " + path + "\n" + (where.empty() ? std::string("таблицата") : where) +
         " съдържа знак с код 0, който текстов файл не съхранява (файлът не би се отворил отново). Таблицата не е "
         "записана; запишете я във формат .oxl или .oxt или премахнете знака.";
}

// The message of a document that would be larger than the program opens: nothing is written.
std::string TooLargeToOpen(const std::string &path, size_t bytes) {
  return std::string(kWriteError) + " " + path + "\nфайлът би бил " + vcl::IntToStr(static_cast<long long>(bytes >> 20)) +
         " MiB, а програмата отваря файлове до " + vcl::IntToStr(static_cast<long long>(oxgrid::kMaxFileBytes >> 30)) +
         " GiB. Таблицата не е записана; запишете я в друг формат или на части.";
}

bool SaveDocument(TDataTable &table, const std::string &path, bool showFormulas, std::vector<std::string> &notices,
                  std::string &error) {
  table.SaveSucceeded = false;
  const std::string ext = LowerExtension(path);
  bool native = false, ok = false;
  std::string why;
  // What a native save names the document, made before the file is replaced: nothing that can
  // fail comes after that.
  std::string name = path, folder = FolderOfFile(path), filePath = AbsoluteFilePath(path);
  vcl::TFileIdentity written;
  if (ext == ".oxl") {
    native = true;
    // The name row carries the full descriptors in the file; the table itself is not touched.
    std::vector<std::string> descriptors(static_cast<size_t>(table.Odata.ColCount()));
    for (int c = 1; c < table.Odata.ColCount(); ++c) descriptors[c] = table.Descriptor(c);
    // A document the program could not open again is not written.
    if (const size_t size = oxgrid::OxlStreamSize(table.Odata, &descriptors); size > oxgrid::kMaxFileBytes) {
      error = TooLargeToOpen(path, size);
      return false;
    }
    const std::string bytes = oxgrid::WriteOxlStream(table.Odata, &descriptors);
    descriptors = {};
    // Nor one its reader would refuse (a table whose cells reach far down in many columns would
    // take more memory than an .oxl of its size may claim): the formats that hold every cell
    // open such a table again.
    if (std::string why; !oxgrid::CheckOxlStream(bytes, FreshGrid(2, 3), why)) {
      error = std::string(kWriteError) + " " + path + "\nфайл .oxl на тази таблица не би могъл да бъде отворен отново (" + why +
              "). Таблицата не е записана; запишете я във формат .oxt или .csv.";
      return false;
    }
    ok = WriteDocumentBytes(path, bytes, true, error, &written);
  } else if (ext == ".oxt") {
    native = true;
    if (const size_t size = OxtByteCount(table); size > oxgrid::kMaxFileBytes) {
      error = TooLargeToOpen(path, size);
      return false;
    }
    ok = WriteDocumentBytes(path, WriteOxtBytes(table), false, error, &written);
  } else if (ext == ".xls" || ext == ".txt") {
    const bool values = ext == ".txt";
    notices.push_back(values ? "Записването с разширение TXT няма да запази допълнителна информация като тип на колоната и формули."
                             : "Записването с разширение XLS ще запази формулите, но няма да запази допълнителна информация като тип на колоната.");
    std::string out;
    const GridData &g = table.Odata;
    const auto text = [&](int c, int r) { return values ? ox::GetCellValueText(g, c, r) : g.Cell(c, r); };
    // The reader takes a first line of descriptor-like texts ("kg;m"), or an empty one, for the
    // names row: such a first data row, above data, starts with a quoted field, which marks it as
    // data (an empty table stays lines of TABs).
    bool namesLike = true, data = false;
    for (int c = 1; c < g.ColCount() && namesLike; ++c) {
      const std::string t = TrimText(text(c, TDataTable::kFixedRows));
      namesLike = t.empty() || IsDescriptorText(t);
      data = data || !t.empty() || g.LastTextRow(c) > TDataTable::kFixedRows;
    }
    namesLike = namesLike && data;
    for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
      for (int c = 1; c < g.ColCount(); ++c) {
        out += TabLineField(text(c, r), namesLike && r == TDataTable::kFixedRows && c == 1);
        out += '\t';
      }
      out += "\r\n";
    }
    if (out.find('\0') != std::string::npos) {
      error = NulRefusal(table, path, values);
      return false;
    }
    ok = WriteDocumentBytes(path, oxgrid::TextToFileBytes(out), false, error);
  } else if (ext == ".csv") {
    if (!showFormulas) notices.push_back(kFormulaNotice);
    const std::string csv = oxgrid::WriteCsvText(ExportGrid(table, showFormulas, true));
    if (csv.find('\0') != std::string::npos) {
      error = NulRefusal(table, path, !showFormulas);
      return false;
    }
    ok = WriteDocumentBytes(path, csv, false, error);
  } else if (ext == ".htm" || ext == ".html") {
    notices.push_back("Записването с разширение HTM, няма да съхрани типа на колоните.");
    if (!showFormulas) notices.push_back(std::string(kFormulaNotice) + " ");
    ok = WriteDocumentBytes(path, oxgrid::WriteHtmlText(ExportGrid(table, showFormulas, false)), false, error);
  } else if (ext == ".asc") {
    notices.push_back("Записването с разширение ASC няма да запази информацията за тип на колоната.");
    if (!showFormulas) notices.push_back(std::string(kFormulaNotice) + " ");
    ok = WriteDocumentBytes(path, oxgrid::WriteAsciiText(ExportGrid(table, showFormulas, false)), false, error);
  } else {
    error = std::string(kWriteError) + "\nнепознато разширение " + ext;
    return false;
  }
  if (!ok) return false;
  table.SaveSucceeded = true;
  if (native) {
    table.DocumentName.swap(name);
    table.DocumentFolder.swap(folder);
    table.DocumentFilePath.swap(filePath);
    table.DocumentFile = written;
    table.Changed = false;
  }
  return true;
}

} // namespace

bool SaveDataFile(TDataTable &table, const std::string &path, bool showFormulas, std::vector<std::string> &notices,
                  std::string &error) {
  // Running out of memory while the file's bytes are made ends the save with a message: the
  // bytes made so far are given back, the table stays as it was and the file at path untouched.
  try {
    return SaveDocument(table, path, showFormulas, notices, error);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  table.SaveSucceeded = false;
  error = std::string(kWriteError) + " " + path + "\nняма достатъчно памет за записа; таблицата не е записана и остава непроменена.";
  return false;
}

} // namespace ox
