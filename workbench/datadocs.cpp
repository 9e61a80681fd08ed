#include "datadocs.h"

#include "Cp1251.h"
#include "GridStreams.h"
#include "GridText.h"
#include "modelfit.h"
#include "outilgrid.h"
#include "oxmat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

bool IsDescriptorText(const std::string &t) {
  return t.find(";m") != std::string::npos || t.find(";d") != std::string::npos || t.find(";n") != std::string::npos ||
         t.find(";p") != std::string::npos;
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

bool ReadOxl(const std::string &bytes, GridData &g, std::vector<std::string> &d, std::string &error) {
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

// Reports the progress of a text import of lineCount lines at line k (see TLoadProgress).
void ReportProgress(const TLoadProgress &progress, size_t k, size_t lineCount) {
  if (!progress || lineCount <= kProgressStep) return;
  if ((k > 0 && k % kProgressStep == 0) || k == lineCount) progress(k, lineCount);
}

bool IsNumberText(const std::string &t) { return !IsMissing(static_cast<double>(StrToFloatAny(TrimText(t)))); }

// A first line of column names: no number in it, and a number below at least one of its names.
bool HasNameLine(const GridData &raw) {
  if (raw.RowCount() < 2) return false;
  bool numberBelowName = false;
  for (int c = 0; c < raw.ColCount(); ++c) {
    const std::string name = TrimText(raw.Cell(c, 0));
    if (name.empty()) continue;
    if (IsNumberText(name)) return false;
    if (IsNumberText(raw.Cell(c, 1))) numberBelowName = true;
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

bool ReadCsv(const std::string &bytes, GridData &g, std::vector<std::string> &d, std::string &error,
             const TLoadProgress &progress) {
  GridData raw(1, 1, 0, 0);
  std::string why;
  if (!oxgrid::ReadCsvText(bytes, raw, why)) {
    error = std::string(kReadError) + "\n" + why;
    return false;
  }
  // The system's own CSV starts with the letter row ("", "A", "B", ...); anything else is a
  // table of another program and is taken as data from the first data row on.
  bool native = raw.RowCount() >= 2 && raw.ColCount() >= 2 && raw.Cell(0, 0).empty();
  for (int c = 1; native && c < std::min(raw.ColCount(), 4); ++c) native = raw.Cell(c, 0) == oxgrid::ColumnLetters(c - 1);
  if (native) {
    const size_t lines = static_cast<size_t>(raw.RowCount());
    GridData out = FreshGrid(raw.ColCount(), raw.RowCount());
    for (int r = 1; r < raw.RowCount(); ++r) {
      ReportProgress(progress, static_cast<size_t>(r), lines);
      for (int c = 1; c < raw.ColCount(); ++c) out.SetCell(c, r, raw.Cell(c, r));
    }
    d = TakeDescriptorsFromNameRow(out);
    g = std::move(out);
  } else {
    // The first line names the columns, or is data like every other line.
    const int names = HasNameLine(raw) ? 1 : 0;
    const size_t lines = static_cast<size_t>(raw.RowCount());
    GridData out = FreshGrid(raw.ColCount() + 1, raw.RowCount() + TDataTable::kFixedRows - names);
    d.assign(static_cast<size_t>(out.ColCount()) + 2, std::string());
    for (int c = 0; c < raw.ColCount() && names; ++c) {
      const std::string name = TrimText(raw.Cell(c, 0));
      if (name.empty()) continue;
      d[c + 1] = DescriptorForName(name);
      out.SetCell(c + 1, TDataTable::kNameRow, GetDescriptorField(d[c + 1], 1));
    }
    for (int r = names; r < raw.RowCount(); ++r) {
      ReportProgress(progress, static_cast<size_t>(r), lines);
      for (int c = 0; c < raw.ColCount(); ++c)
        out.SetCell(c + 1, r - names + TDataTable::kFixedRows, TrimText(raw.Cell(c, r)));
    }
    g = std::move(out);
  }
  ReportProgress(progress, static_cast<size_t>(raw.RowCount()), static_cast<size_t>(raw.RowCount()));
  return true;
}

bool IsBinaryOffice(const std::string &bytes) {
  static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), ole, 8) == 0) return true;
  return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0;
}

bool ReadTabText(const std::string &bytes, GridData &g, std::vector<std::string> &d, std::string &error,
                 const TLoadProgress &progress) {
  if (IsBinaryOffice(bytes)) {
    error = kBinaryExcel;
    return false;
  }
  if (bytes.find('\0') != std::string::npos) {
    error = std::string(kReadError) + "\nфайлът не е текст";
    return false;
  }
  const std::string text = oxgrid::FileTextToUtf8(bytes);
  auto lines = oxgrid::SplitDelimitedText(text, '\t');
  size_t width = 0;
  for (auto &line : lines) {
    // Every line ends with a TAB, which leaves one empty field at its end.
    if (!line.empty() && line.back().empty()) line.pop_back();
    width = std::max(width, line.size());
  }
  if (!TableFitsText(static_cast<long long>(width), static_cast<long long>(lines.size()), text.size())) {
    error = std::string(kReadError) + "\n" +
            oxgrid::OversizedTableReason(static_cast<long long>(width), static_cast<long long>(lines.size()));
    return false;
  }
  // The first line is data as soon as one of its non-empty fields is not a descriptor.
  bool data = false;
  if (!lines.empty())
    for (const auto &f : lines[0])
      if (!TrimText(f).empty() && !IsDescriptorText(f)) data = true;
  const int shift = data ? 1 : 0;
  GridData out = FreshGrid(static_cast<int>(width) + 1, static_cast<int>(lines.size()) + 1 + shift);
  d.assign(static_cast<size_t>(out.ColCount()) + 2, std::string());
  for (size_t k = 0; k < lines.size(); ++k) {
    ReportProgress(progress, k, lines.size());
    const int row = static_cast<int>(k) + TDataTable::kNameRow + shift;
    for (size_t j = 0; j < lines[k].size(); ++j) {
      const int col = static_cast<int>(j) + 1;
      const std::string &t = lines[k][j];
      if (row == TDataTable::kNameRow) {
        if (!t.empty()) {
          d[col] = t;
          out.SetCell(col, row, GetDescriptorField(t, 1));
        }
      } else {
        out.SetCell(col, row, TrimText(t));
      }
    }
  }
  ReportProgress(progress, lines.size(), lines.size());
  g = std::move(out);
  return true;
}

void AppendOxtText(std::string &out, const std::string &utf8) {
  for (unsigned char c : vcl::Utf8ToCp1251(utf8)) {
    // A TAB or CR inside a text would end the cell or the row: written as a blank.
    const double v = (c == 9 || c == 13) ? 32.0 : static_cast<double>(c);
    char b[8];
    std::memcpy(b, &v, 8);
    out.append(b, 8);
  }
}

void AppendOxtCode(std::string &out, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

std::string TabLineField(const std::string &s) {
  bool quote = !s.empty() && s.front() == '"';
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

std::string WriteOxtBytes(const TDataTable &table) {
  const GridData &g = table.Odata;
  std::string out;
  out.reserve(static_cast<size_t>(g.ColCount()) * g.RowCount() * 40);
  for (int c = 1; c < g.ColCount(); ++c) {
    AppendOxtText(out, table.Descriptor(c));
    AppendOxtCode(out, 9.0);
  }
  AppendOxtCode(out, 13.0);
  for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
    for (int c = 1; c < g.ColCount(); ++c) {
      AppendOxtText(out, TrimText(g.Cell(c, r)));
      AppendOxtCode(out, 9.0);
    }
    AppendOxtCode(out, 13.0);
  }
  return out;
}

bool ReadOxtBytes(std::string_view bytes, GridData &grid, std::vector<std::string> &descriptors, std::string &error) {
  auto fail = [&](const std::string &why) {
    error = std::string(kReadError) + "\n" + why;
    return false;
  };
  if (bytes.size() % 8 != 0) return fail("дължината на файла не е кратна на 8");
  const size_t n = bytes.size() / 8;
  std::vector<unsigned char> codes(n);
  // First pass: every double must be a character code, and the rows must have the layout the
  // writer gives them: every cell ended by 9, every row by 13 right after its last cell, every
  // row as wide as the descriptor row. A file cut short or altered is refused, not read in part.
  size_t rows = 0, cells = 0, widest = 0, expected = 0;
  for (size_t i = 0; i < n; ++i) {
    double v;
    std::memcpy(&v, bytes.data() + 8 * i, 8);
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
  auto endCell = [&] {
    if (col >= g.ColCount()) g.SetColCount(col + 1);
    if (d.size() < static_cast<size_t>(g.ColCount()) + 2) d.resize(static_cast<size_t>(g.ColCount()) + 2);
    const std::string text = vcl::Cp1251ToUtf8(t);
    if (row == TDataTable::kNameRow) {
      d[col] = text;
      g.SetCell(col, row, GetDescriptorField(text, 1));
    } else if (!text.empty()) {
      g.SetCell(col, row, TrimText(text));
    }
    maxCol = std::max(maxCol, col);
    t.clear();
    ++col;
  };
  for (unsigned char c : codes) {
    if (c == 9) {
      endCell();
    } else if (c == 13) {
      if (!t.empty()) endCell();
      ++row;
      col = 1;
    } else {
      t += static_cast<char>(c);
    }
  }
  if (!t.empty() && row < g.RowCount()) endCell();
  descriptors = std::move(d);
  grid = std::move(g);
  return true;
}

bool WriteDocumentBytes(const std::string &path, std::string_view bytes, bool keepBackup, std::string &error) {
  std::string reason;
  if (oxgrid::ReplaceFile(path, bytes, keepBackup, reason)) return true;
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
  DIR *dir = ::opendir(head.empty() ? "." : head.c_str());
  if (!dir) return bytes;
  std::string found;
  int matches = 0;
  while (const dirent *e = ::readdir(dir)) {
    if (QFile::decodeName(e->d_name) == name) {
      found = e->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? head + found : bytes;
}

bool OpenDataFile(TDataTable &table, const std::string &path, std::string &error, const TLoadProgress &progress) {
  SetEvaluationDatabaseName({});
  table.Loaded = false;
  std::string bytes, why;
  if (!oxgrid::ReadRegularFile(path, bytes, why)) {
    error = kOpenError + path + "\n" + why;
    return false;
  }
  const std::string ext = LowerExtension(path);
  GridData g = FreshGrid(2, 3);
  std::vector<std::string> d;
  bool ok = false;
  std::string name = path;
  if (ext == ".oxl")
    ok = ReadOxl(bytes, g, d, error);
  else if (ext == ".oxt")
    ok = ReadOxtBytes(bytes, g, d, error);
  else if (ext == ".csv")
    ok = ReadCsv(bytes, g, d, error, progress);
  else if (ext == ".xml") {
    GridData scratch = FreshGrid(2, 3);
    ok = oxgrid::ReadXmlText(bytes, scratch, why);
    if (!ok) error = std::string(kReadError) + "\n" + why;
    else {
      d = TakeDescriptorsFromNameRow(scratch);
      g = std::move(scratch);
    }
  } else if (ext == ".xls" || ext == ".txt") {
    ok = ReadTabText(bytes, g, d, error, progress);
    if (Lower(name).find(".oxl") == std::string::npos) name += ".oxl";
  } else {
    error = std::string(kReadError) + "\nнепознато разширение " + ext;
  }
  if (!ok) return false;

  oxgrid::LocalizeGridDecimalSeparators(g);
  table.Assign(std::move(g), std::move(d));
  table.RefreshUsedRange();
  table.SetFixedText();
  table.CurrentCol = 1;
  table.CurrentRow = 1;
  table.DocumentName = name;
  table.Changed = false;
  table.Loaded = true;
  return true;
}

bool SaveDataFile(TDataTable &table, const std::string &path, bool showFormulas, std::vector<std::string> &notices,
                  std::string &error) {
  table.SaveSucceeded = false;
  const std::string ext = LowerExtension(path);
  bool native = false, ok = false;
  std::string why;
  if (ext == ".oxl") {
    native = true;
    table.ShowDescriptors();
    const std::string bytes = oxgrid::WriteOxlStream(table.Odata);
    table.ShowNames();
    ok = WriteDocumentBytes(path, bytes, true, error);
  } else if (ext == ".oxt") {
    native = true;
    ok = WriteDocumentBytes(path, WriteOxtBytes(table), false, error);
  } else if (ext == ".xls" || ext == ".txt") {
    const bool values = ext == ".txt";
    notices.push_back(values ? "Записването с разширение TXT няма да запази допълнителна информация като тип на колоната и формули."
                             : "Записването с разширение XLS ще запази формулите, но няма да запази допълнителна информация като тип на колоната.");
    std::string out;
    const GridData &g = table.Odata;
    for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
      for (int c = 1; c < g.ColCount(); ++c) {
        out += TabLineField(TrimText(values ? ox::GetCellValueText(g, c, r) : g.Cell(c, r)));
        out += '\t';
      }
      out += "\r\n";
    }
    ok = WriteDocumentBytes(path, oxgrid::TextToFileBytes(out), false, error);
  } else if (ext == ".csv") {
    if (!showFormulas) notices.push_back(kFormulaNotice);
    ok = WriteDocumentBytes(path, oxgrid::WriteCsvText(ExportGrid(table, showFormulas, true)), false, error);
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
    table.DocumentName = path;
    table.Changed = false;
  }
  return true;
}

} // namespace ox
