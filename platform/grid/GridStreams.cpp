#include "GridStreams.h"

#include "Cp1251.h"
#include "GridText.h"
#include "SafePath.h"
#include "TempFiles.h"
#include "oxmat.h"

#include <QXmlStreamReader>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <utility>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace oxgrid {

namespace {

const char kDamaged[] = "Файлът е повреден или не е таблица: ";

// ---------------------------------------------------------------- writing component streams

class StreamWriter {
public:
  // Writes into out; with nullptr it only counts the bytes it would write (Size).
  explicit StreamWriter(std::string *out) : out_(out) {}
  size_t Size() const { return out_ ? out_->size() : count_; }
  void Byte(uint8_t b) {
    if (out_)
      *out_ += static_cast<char>(b);
    else
      ++count_;
  }
  void Append(std::string_view s) {
    if (out_)
      out_->append(s);
    else
      count_ += s.size();
  }
  void Le(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void ShortString(std::string_view s) {
    Byte(static_cast<uint8_t>(s.size()));
    Append(s);
  }
  void BeginRecord(std::string_view className) {
    Append("TPF0");
    ShortString(className);
    Byte(0); // empty component name
  }
  void EndRecord() {
    Byte(0); // end of properties
    Byte(0); // end of children
  }
  void Int(std::string_view name, int64_t v) {
    ShortString(name);
    if (v >= -128 && v <= 127) {
      Byte(2);
      Le(static_cast<uint32_t>(v), 1);
    } else if (v >= -32768 && v <= 32767) {
      Byte(3);
      Le(static_cast<uint32_t>(v), 2);
    } else {
      Byte(4);
      Le(static_cast<uint32_t>(v), 4);
    }
  }
  void Bool(std::string_view name, bool v) {
    ShortString(name);
    Byte(v ? 9 : 8);
  }
  void Binary(std::string_view name, std::string_view bytes) {
    ShortString(name);
    Byte(10);
    Le(static_cast<uint32_t>(bytes.size()), 4);
    Append(bytes);
  }
  // A text property (UTF-8 in memory): code page 1251 when that gives the text back unchanged,
  // otherwise the UTF-8 bytes themselves (tag 20), so that no character is lost.
  void Text(std::string_view name, std::string_view utf8) {
    std::string s = Utf8ToCp1251Text(utf8);
    ShortString(name);
    if (s.size() != utf8.size() && Cp1251ToUtf8Text(s) != utf8) {
      Byte(20);
      Le(static_cast<uint32_t>(utf8.size()), 4);
      Append(utf8);
    } else if (s.size() <= 255) {
      Byte(6);
      ShortString(s);
    } else {
      Byte(12);
      Le(static_cast<uint32_t>(s.size()), 4);
      Append(s);
    }
  }

private:
  std::string *out_;
  size_t count_ = 0;
};

// ---------------------------------------------------------------- reading component streams

struct PropValue {
  enum class Kind { None, Int, Text, Bool, Binary } kind = Kind::None;
  int64_t i = 0;
  std::string text; // UTF-8; the bytes of a binary value
  bool b = false;
};

class StreamReader {
public:
  // With rawTexts the texts are handed on as their bytes, not converted (a walk that only looks
  // at where the texts are and whether they are empty).
  explicit StreamReader(std::string_view s, bool rawTexts = false) : s_(s), raw_(rawTexts) {}
  bool AtEnd() const { return pos_ >= s_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return s_.size() - pos_; }
  const std::string &Error() const { return error_; }

  bool Fail(const std::string &what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  bool Need(size_t n) { return Remaining() >= n ? true : Fail("неочакван край на файла"); }
  bool Byte(uint8_t &b) {
    if (!Need(1)) return false;
    b = static_cast<uint8_t>(s_[pos_++]);
    return true;
  }
  bool Peek(uint8_t &b) {
    if (!Need(1)) return false;
    b = static_cast<uint8_t>(s_[pos_]);
    return true;
  }
  bool Le(int bytes, uint64_t &v) {
    if (!Need(static_cast<size_t>(bytes))) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s_[pos_ + i])) << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return true;
  }
  bool Bytes(size_t n, std::string_view &out) {
    if (!Need(n)) return false;
    out = s_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool ShortString(std::string_view &out) {
    uint8_t n = 0;
    return Byte(n) && Bytes(n, out);
  }

  // A value with its tag; integers, texts and booleans are returned, every other kind skipped.
  bool Value(PropValue &v, int depth = 0) {
    if (depth > 32) return Fail("прекалено дълбоко вложени стойности");
    uint8_t tag = 0;
    if (!Byte(tag)) return false;
    v.kind = PropValue::Kind::None;
    v.text.clear();
    uint64_t u = 0;
    std::string_view sv;
    switch (tag) {
    case 2: if (!Le(1, u)) return false; v.kind = PropValue::Kind::Int; v.i = static_cast<int8_t>(u); return true;
    case 3: if (!Le(2, u)) return false; v.kind = PropValue::Kind::Int; v.i = static_cast<int16_t>(u); return true;
    case 4: if (!Le(4, u)) return false; v.kind = PropValue::Kind::Int; v.i = static_cast<int32_t>(u); return true;
    case 19: if (!Le(8, u)) return false; v.kind = PropValue::Kind::Int; v.i = static_cast<int64_t>(u); return true;
    case 6:
    case 7: // identifier
      if (!ShortString(sv)) return false;
      v.kind = PropValue::Kind::Text;
      if (raw_)
        v.text.assign(sv);
      else
        v.text = Cp1251ToUtf8Text(sv);
      return true;
    case 12:
    case 20: // UTF-8 string
      if (!Le(4, u) || !Bytes(static_cast<size_t>(u), sv)) return false;
      v.kind = PropValue::Kind::Text;
      if (tag == 12 && !raw_)
        v.text = Cp1251ToUtf8Text(sv);
      else
        v.text.assign(sv);
      return true;
    case 18: { // wide string: count of UTF-16 units
      if (!Le(4, u) || u > Remaining() / 2 || !Bytes(static_cast<size_t>(u) * 2, sv)) return Fail("неочакван край на файла");
      v.kind = PropValue::Kind::Text;
      if (raw_) {
        v.text.assign(sv);
        return true;
      }
      std::u16string w(static_cast<size_t>(u), u'\0');
      for (size_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<char16_t>(static_cast<uint8_t>(sv[2 * k]) | (static_cast<uint8_t>(sv[2 * k + 1]) << 8));
      v.kind = PropValue::Kind::Text;
      v.text = QString::fromStdU16String(w).toStdString();
      return true;
    }
    case 8: v.kind = PropValue::Kind::Bool; v.b = false; return true;
    case 9: v.kind = PropValue::Kind::Bool; v.b = true; return true;
    case 0:  // null
    case 13: // nil
      return true;
    case 5: return Bytes(10, sv);             // extended
    case 15: return Bytes(4, sv);             // single
    case 16: case 17: case 21: return Bytes(8, sv); // currency, date, double
    case 10: // binary
      if (!Le(4, u) || !Bytes(static_cast<size_t>(u), sv)) return false;
      v.kind = PropValue::Kind::Binary;
      v.text = std::string(sv);
      return true;
    case 1: { // list of values up to a null
      for (;;) {
        uint8_t next = 0;
        if (!Peek(next)) return false;
        if (next == 0) return Byte(next);
        PropValue item;
        if (!Value(item, depth + 1)) return false;
      }
    }
    case 11: { // set: identifiers up to an empty one
      for (;;) {
        if (!ShortString(sv)) return false;
        if (sv.empty()) return true;
      }
    }
    case 14: { // collection: items (optional order value, list of properties) up to a null
      for (;;) {
        uint8_t next = 0;
        if (!Peek(next)) return false;
        if (next == 0) return Byte(next);
        if (next == 2 || next == 3 || next == 4) {
          PropValue order;
          if (!Value(order, depth + 1)) return false;
        }
        uint8_t list = 0;
        if (!Byte(list)) return false;
        if (list != 1) return Fail("непознат тип на стойност");
        if (!SkipProperties(depth + 1)) return false;
      }
    }
    default: return Fail("непознат тип на стойност " + std::to_string(tag));
    }
  }

  bool SkipProperties(int depth) {
    for (;;) {
      uint8_t next = 0;
      if (!Peek(next)) return false;
      if (next == 0) return Byte(next);
      std::string_view name;
      PropValue v;
      if (!ShortString(name) || !Value(v, depth)) return false;
    }
  }

  // A child component inside a record (never written by the grid): skipped whole.
  bool SkipComponent(int depth) {
    if (depth > 16) return Fail("прекалено дълбоко вложени компоненти");
    uint8_t b = 0;
    if (!Peek(b)) return false;
    std::string_view sv;
    if ((b & 0xF0) == 0xF0) { // filer flags, with a position when ffChildPos is set
      Byte(b);
      if (b & 0x02) {
        PropValue pos;
        if (!Value(pos, depth)) return false;
      }
    }
    if (!ShortString(sv) || !ShortString(sv) || !SkipProperties(depth)) return false;
    return SkipChildren(depth + 1);
  }
  bool SkipChildren(int depth) {
    for (;;) {
      uint8_t next = 0;
      if (!Peek(next)) return false;
      if (next == 0) return Byte(next);
      if (!SkipComponent(depth)) return false;
    }
  }

  // One record: its class name and the properties it holds (handler called per property).
  template <class F>
  bool Record(std::string_view &className, F onProperty) {
    std::string_view sig, name;
    if (!Bytes(4, sig)) return false;
    if (sig != "TPF0") return Fail("липсва подпис TPF0 на запис");
    if (!ShortString(className) || !ShortString(name)) return false;
    for (;;) {
      uint8_t next = 0;
      if (!Peek(next)) return false;
      if (next == 0) {
        Byte(next);
        break;
      }
      std::string_view prop;
      if (!ShortString(prop) || !Value(value_)) return false;
      if (!onProperty(prop, value_)) return false;
    }
    return SkipChildren(1);
  }

private:
  std::string_view s_;
  bool raw_ = false;
  size_t pos_ = 0;
  std::string error_;
  PropValue value_; // reused for every property, so its text keeps its buffer
};

std::string JoinSizes(const GridData &g, bool cols) {
  std::string s;
  const int n = cols ? g.ColCount() : g.RowCount();
  s.reserve(static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += std::to_string(cols ? g.ColWidth(i) : g.RowHeight(i));
  }
  return s;
}

// Checks "w,w,w", the sizes of the first n columns or rows (those beyond n are not used, those
// not listed take defaultSize): every entry a number of at most kMaxSectionSize, and the sizes
// of the n together at most INT_MAX (the length the view can lay out). False with the reason.
bool CheckSizes(const std::string &text, int64_t n, int defaultSize, bool cols, std::string &error) {
  int64_t total = 0, listed = 0;
  if (!TrimText(text).empty()) {
    size_t from = 0;
    for (int64_t i = 0; from <= text.size(); ++i) {
      size_t to = text.find(',', from);
      if (to == std::string::npos) to = text.size();
      const std::string item = TrimText(std::string_view(text).substr(from, to - from));
      int v = 0;
      auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
      if (ec != std::errc() || p != item.data() + item.size() || v < 0) {
        error = std::string(kDamaged) + "невалидни ширини на колони или височини на редове";
        return false;
      }
      if (v > kMaxSectionSize) {
        error = std::string(kDamaged) + "файлът задава " + (cols ? "ширина на колона " : "височина на ред ") +
                std::to_string(v) + " пиксела, а програмата дава най-много " + std::to_string(kMaxSectionSize);
        return false;
      }
      if (i < n) {
        total += v;
        ++listed;
      }
      from = to + 1;
    }
  }
  total += (n - listed) * static_cast<int64_t>(defaultSize);
  if (total > INT_MAX) {
    error = std::string(kDamaged) + (cols ? "колоните на таблицата са широки общо " : "редовете на таблицата са високи общо ") +
            std::to_string(total) + " пиксела, повече от " + std::to_string(INT_MAX) + ", колкото таблицата може да покаже";
    return false;
  }
  return true;
}

// Applies "w,w,w" to the first entries; false when an entry is not a number.
bool ApplySizes(const std::string &text, GridData &g, bool cols) {
  if (TrimText(text).empty()) return true;
  const int n = cols ? g.ColCount() : g.RowCount();
  size_t from = 0;
  for (int i = 0; from <= text.size(); ++i) {
    size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    const std::string item = TrimText(std::string_view(text).substr(from, to - from));
    int v = 0;
    auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (ec != std::errc() || p != item.data() + item.size() || v < 0) return false;
    if (i < n) {
      if (cols)
        g.SetColWidth(i, v);
      else
        g.SetRowHeight(i, v);
    }
    from = to + 1;
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------- .oxl

namespace {

// The .oxl stream of a grid into w: the cells that hold a text or a colour (an automatic row
// label is the grid's own and not written), row by row, each row left to right.
void WriteOxl(const GridData &grid, const std::vector<std::string> *nameRow, StreamWriter &w) {
  const int names = grid.FixedRows() - 1;
  // The text written for a cell: the name row's from nameRow where it has one.
  const auto textOf = [&](int c, int r) -> std::string_view {
    if (nameRow && r == names && c >= grid.FixedCols() && static_cast<size_t>(c) < nameRow->size()) return (*nameRow)[c];
    return grid.IsRowLabel(c, r) ? std::string_view() : grid.CellView(c, r);
  };
  // The rows down to the last one that holds something, per column.
  std::vector<int> last(static_cast<size_t>(grid.ColCount()), -1);
  int lastRow = -1;
  for (int c = 0; c < grid.ColCount(); ++c) {
    int r = grid.LastTextRow(c);
    if (r >= 0 && grid.IsRowLabel(c, r)) { // a column of row labels: only its fixed cells count
      r = -1;
      for (int k = 0; k < std::min(grid.FixedRows(), grid.RowCount()); ++k)
        if (!grid.CellView(c, k).empty()) r = k;
    }
    for (int k = grid.RowCount() - 1; k > r; --k)
      if (grid.CellColor(c, k) != kColorWhite) {
        r = k;
        break;
      }
    if (names >= 0 && !textOf(c, names).empty()) r = std::max(r, names);
    last[c] = r;
    lastRow = std::max(lastRow, r);
  }
  int64_t records = 0;
  for (int r = 0; r <= lastRow; ++r)
    for (int c = 0; c < grid.ColCount(); ++c)
      if (r <= last[c] && (!textOf(c, r).empty() || grid.CellColor(c, r) != kColorWhite)) ++records;
  w.BeginRecord("TGridPropIO");
  w.Int("ColCount", grid.ColCount());
  w.Int("RowCount", grid.RowCount());
  w.Text("ColWidths", JoinSizes(grid, true));
  w.Text("RowHeights", JoinSizes(grid, false));
  w.Bool("FullGrid", true);
  w.Int("ID", 0);
  // The number of cell records that follow: the reader knows from it that none is missing.
  w.Int("CellCount", records);
  w.EndRecord();
  for (int r = 0; r <= lastRow; ++r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (r > last[c]) continue;
      const std::string_view text = textOf(c, r);
      const GridColor color = grid.CellColor(c, r);
      if (text.empty() && color == kColorWhite) continue;
      w.BeginRecord("TGridCellIO");
      w.Int("Col", c);
      w.Int("Row", r);
      if (!text.empty()) w.Text("Cell", text);
      w.Bool("HasProp", color != kColorWhite);
      w.EndRecord();
      if (color != kColorWhite) {
        w.BeginRecord("TGridCellPropIO");
        std::string block;
        for (int k = 0; k < 4; ++k) block += static_cast<char>((color >> (8 * k)) & 0xFF);
        w.Binary("CellProperties", block);
        w.Bool("HasGraphic", false);
        w.EndRecord();
      }
    }
}

} // namespace

size_t OxlStreamSize(const GridData &grid, const std::vector<std::string> *nameRow) {
  StreamWriter w(nullptr);
  WriteOxl(grid, nameRow, w);
  return w.Size();
}

std::string WriteOxlStream(const GridData &grid, const std::vector<std::string> *nameRow) {
  std::string out;
  out.reserve(OxlStreamSize(grid, nameRow));
  StreamWriter w(&out);
  WriteOxl(grid, nameRow, w);
  return out;
}

namespace {

// The cells a stream may make the grid hold room for (SetMaxStreamCells).
std::atomic<long long> streamCellBound{kMaxStreamCells};

// ReadOxlStream into target, or with target null its checks alone (CheckOxlStream): like gives
// the fixed columns and the default sizes of the grid read into.
bool ReadOxl(std::string_view bytes, const GridData &like, GridData *target, std::string &error) {
  const GridData &grid = like;
  StreamReader in(bytes);
  auto fail = [&](const std::string &why) {
    error = kDamaged + (in.Error().empty() ? why : in.Error());
    return false;
  };
  if (bytes.size() < 4 || bytes.substr(0, 4) != "TPF0") return fail("липсва подпис TPF0");

  std::string_view cls;
  int64_t cols = -1, rows = -1, cellRecords = -1;
  std::string widths, heights;
  bool typeError = false;
  const bool headerOk = in.Record(cls, [&](std::string_view name, PropValue &v) {
    if (name == "ColCount" || name == "RowCount" || name == "CellCount") {
      if (v.kind != PropValue::Kind::Int) return typeError = true, false;
      (name == "ColCount" ? cols : name == "RowCount" ? rows : cellRecords) = v.i;
    } else if (name == "ColWidths" || name == "RowHeights") {
      if (v.kind != PropValue::Kind::Text) return typeError = true, false;
      (name == "ColWidths" ? widths : heights) = v.text;
    }
    return true;
  });
  if (!headerOk) return fail(typeError ? "неочакван тип на свойство" : "повреден запис");
  if (cls != "TGridPropIO") return fail("липсва описание на таблицата");
  if (cols < 1 || rows < 1) return fail("невалиден брой колони или редове");
  // The writer lists a width for every column and a height for every row (a number and a comma
  // each): a file claims no more of them than it has bytes.
  const int64_t describable = static_cast<int64_t>(bytes.size() / 2) + 1;
  if (cols > describable || rows > describable)
    return fail("файл от " + std::to_string(bytes.size()) + " байта не описва таблица с " + std::to_string(cols) +
                " колони и " + std::to_string(rows) + " реда");
  // The program's own tables: no wider than the widest table, no taller than the tallest grid a
  // document is read into. Beyond that the file is refused before anything is allocated.
  const int64_t widest = grid.FixedCols() + static_cast<int64_t>(kMaxTextColumns);
  if (cols > widest) {
    error = "Таблицата може да има най-много " + std::to_string(kMaxTextColumns) + " колони, а файлът описва таблица с " +
            std::to_string(cols - grid.FixedCols()) + " колони";
    return false;
  }
  if (rows > kMaxStreamRows) {
    error = "Таблицата може да има най-много " + std::to_string(kMaxStreamRows) + " реда, а файлът описва таблица с " +
            std::to_string(rows) + " реда";
    return false;
  }
  // A stream with CellCount holds that many cell records (the cells that hold something); one
  // without it a record for every cell of the block. Every record takes at least 16 bytes, so
  // the counts cannot exceed what the file holds.
  const int64_t records = cellRecords >= 0 ? cellRecords : cols * rows;
  if (cellRecords > cols * rows || records > static_cast<int64_t>(bytes.size() / 16) + 1)
    return fail("невалиден брой колони или редове");
  // Widths and heights no larger than the program gives, nor more in all than the view can lay
  // out: a few bytes cannot make a column two billion pixels wide.
  if (!CheckSizes(widths, cols, grid.DefaultColWidth(), true, error) ||
      !CheckSizes(heights, rows, grid.DefaultRowHeight(), false, error))
    return false;
  // The cell records that follow the header, walked twice: first to check them and to count the
  // room their cells make the grid take (a column holds its cells down to its lowest one, 16
  // bytes a cell; a column with a coloured cell a colour of 4 bytes for every row), nothing
  // allocated but a height and a mark per column; then, within the bound, to fill the grid. A few
  // cells far down in many columns cannot make a small file cost gigabytes.
  const std::string_view cells = bytes.substr(in.Position());
  auto walk = [&](StreamReader &r, const auto &onCell, const auto &onColour) {
    auto failed = [&](const std::string &why) {
      error = kDamaged + (r.Error().empty() ? why : r.Error());
      return false;
    };
    int64_t cellsRead = 0, lastCol = -1, lastRow = -1;
    std::string_view cls;
    std::string text, block;
    while (!r.AtEnd()) {
      int64_t col = -1, row = -1;
      bool hasText = false;
      text.clear();
      block.clear();
      bool typeError = false;
      const bool ok = r.Record(cls, [&](std::string_view name, PropValue &v) {
        if (name == "CellProperties" && v.kind == PropValue::Kind::Binary) block = v.text;
        if (name == "Col" || name == "Row") {
          if (v.kind != PropValue::Kind::Int) return typeError = true, false;
          (name == "Col" ? col : row) = v.i;
        } else if (name == "Cell") {
          if (v.kind != PropValue::Kind::Text) return typeError = true, false;
          text.swap(v.text);
          hasText = true;
        }
        return true;
      });
      if (!ok) return failed(typeError ? "неочакван тип на свойство" : "повреден запис");
      if (cls == "TGridPropIO") return failed("второ описание на таблицата");
      if (cls == "TGridCellPropIO") {
        // The grid's own property block is the cell's background colour (4 bytes); blocks of
        // other layouts are skipped.
        if (block.size() == 4 && lastCol >= 0) {
          GridColor color = 0;
          for (int k = 0; k < 4; ++k) color |= static_cast<GridColor>(static_cast<uint8_t>(block[k])) << (8 * k);
          if (!onColour(static_cast<int>(lastCol), static_cast<int>(lastRow), color)) return false;
        }
        continue;
      }
      if (cls != "TGridCellIO") continue; // pictures and unknown records
      if (col < 0 || row < 0 || col >= cols || row >= rows) return failed("клетка извън таблицата");
      if (hasText && !onCell(static_cast<int>(col), static_cast<int>(row), text)) return false;
      lastCol = col;
      lastRow = row;
      ++cellsRead;
    }
    // Fewer records than the stream announces means it was cut short.
    if (cellsRead != records) return failed("непълен файл (липсват клетки)");
    return true;
  };

  const int64_t room = 16 * std::max<int64_t>(streamCellBound.load(), static_cast<int64_t>(bytes.size()));
  int64_t taken = 0;
  auto take = [&](int64_t more) {
    taken += more;
    if (taken <= room) return true;
    error = "Таблицата на файла би заела повече от " + std::to_string(room >> 20) +
            " MB памет: клетките ѝ стигат до далечни редове на много колони";
    return false;
  };
  {
    std::vector<int32_t> height(static_cast<size_t>(cols), 0);
    std::vector<bool> coloured(static_cast<size_t>(cols), false);
    StreamReader look(cells, true);
    const bool fits = walk(
        look,
        [&](int col, int row, const std::string &text) {
          int32_t &h = height[static_cast<size_t>(col)];
          if (text.empty() || row < h) return true;
          const int64_t more = 16 * static_cast<int64_t>(row + 1 - h);
          h = row + 1;
          return take(more);
        },
        [&](int col, int, GridColor color) {
          if (color == kColorWhite || coloured[static_cast<size_t>(col)]) return true;
          coloured[static_cast<size_t>(col)] = true;
          return take(4 * rows);
        });
    if (!fits) return false;
  }
  if (!target) return true;

  GridData scratch(static_cast<int>(cols), static_cast<int>(rows), grid.FixedCols(), grid.FixedRows());
  scratch.SetDefaultColWidth(grid.DefaultColWidth());
  scratch.SetDefaultRowHeight(grid.DefaultRowHeight());
  if (!ApplySizes(widths, scratch, true) || !ApplySizes(heights, scratch, false))
    return fail("невалидни ширини на колони или височини на редове");
  StreamReader fill(cells);
  const bool filled = walk(
      fill,
      [&](int col, int row, std::string &text) {
        scratch.SetCell(col, row, std::move(text));
        return true;
      },
      [&](int col, int row, GridColor color) {
        scratch.SetCellColor(col, row, color);
        return true;
      });
  if (!filled) return false;
  target->AssignFrom(std::move(scratch));
  return true;
}

} // namespace

bool ReadOxlStream(std::string_view bytes, GridData &grid, std::string &error) { return ReadOxl(bytes, grid, &grid, error); }

bool CheckOxlStream(std::string_view bytes, const GridData &grid, std::string &error) {
  return ReadOxl(bytes, grid, nullptr, error);
}

long long SetMaxStreamCells(long long cells) { return streamCellBound.exchange(cells > 0 ? cells : kMaxStreamCells); }

bool SaveOxlFile(const GridData &grid, const std::string &path, std::string &error) {
  return WriteFileSafely(path, WriteOxlStream(grid), error);
}

bool LoadOxlFile(const std::string &path, GridData &grid, std::string &error) {
  std::string bytes;
  return ReadWholeFile(path, bytes, error) && ReadOxlStream(bytes, grid, error);
}

// ---------------------------------------------------------------- CSV

namespace {

std::string CsvField(const std::string &s) {
  bool quote = !s.empty() && (s.front() == ' ' || s.back() == ' ');
  for (char c : s)
    if (c == ',' || c == ';' || c == '\t' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

} // namespace

size_t ScanDelimitedText(std::string_view t, char sep, const DelimitedFieldSink &sink) {
  size_t row = 0, col = 0;
  std::string quoted;       // the text of a quoted field (quotes undone) and what follows it
  bool isQuoted = false;    // the field so far is in `quoted`, not a view of t
  size_t from = 0;          // where the field begins in t
  bool any = false;         // the row has a field or a character
  // Every quote run after this position has an even length (a quote opened before it found no
  // closing quote): a quote opened later can close only inside its own run, so no scan has to
  // run to the end of the text twice.
  size_t evenRunsFrom = std::string_view::npos;
  auto field = [&](size_t end) { return isQuoted ? std::string_view(quoted) : t.substr(from, end - from); };
  bool go = true;
  auto endField = [&](size_t end) {
    go = sink(row, col++, field(end), from);
    isQuoted = false;
    quoted.clear();
  };
  size_t i = 0;
  while (go && i < t.size()) {
    const char c = t[i];
    if (c == '"' && (isQuoted ? quoted.empty() : i == from)) {
      // A quoted field: up to the closing quote ("" stands for one quote).
      size_t j = i + 1;
      bool closed = false;
      std::string q;
      if (evenRunsFrom != std::string_view::npos && i > evenRunsFrom) {
        // Only the rest of this quote run can close it: an odd number of quotes.
        size_t run = 0;
        while (j + run < t.size() && t[j + run] == '"') ++run;
        if (run % 2 == 1) {
          q.assign(run / 2, '"');
          j += run;
          closed = true;
        }
      } else {
        closed = ReadQuotedField(t, i, q, j);
        if (!closed) evenRunsFrom = i;
      }
      if (closed) {
        quoted = std::move(q);
        isQuoted = true;
        any = true;
        i = j;
        // Text after the closing quote up to the separator is kept as it stands.
        while (i < t.size() && t[i] != sep && t[i] != '\r' && t[i] != '\n') quoted += t[i++];
        continue;
      }
    }
    if (c == sep) {
      endField(i);
      any = true;
      from = ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      endField(i);
      ++row;
      col = 0;
      any = false;
      i += (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
      from = i;
      continue;
    }
    if (isQuoted) quoted += c;
    any = true;
    ++i;
  }
  if (go && (any || !field(i).empty() || col > 0)) {
    endField(i);
    ++row;
  }
  return row;
}

std::vector<std::vector<std::string>> SplitDelimitedText(std::string_view t, char sep) {
  std::vector<std::vector<std::string>> rows;
  ScanDelimitedText(t, sep, [&](size_t row, size_t, std::string_view field, size_t) {
    if (rows.size() <= row) rows.resize(row + 1);
    rows[row].emplace_back(field);
    return true;
  });
  return rows;
}

namespace {

// The separator the first line names: TAB or ";" when it holds one outside quotes, else ",".
char FirstLineSeparator(std::string_view t) {
  bool inQuotes = false;
  int semis = 0, tabs = 0;
  for (char c : t) {
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\r' || c == '\n') break;
    semis += c == ';';
    tabs += c == '\t';
  }
  return tabs ? '\t' : (semis ? ';' : ',');
}

// True when the first line of t holds no TAB, ";" or "," outside quotes, and every other line
// of the first `lines` that holds a "," is a number with a decimal comma ("12,5").
bool OneNamedColumnOfDecimalCommas(std::string_view t, size_t lines) {
  bool inQuotes = false;
  size_t i = 0;
  for (; i < t.size() && (inQuotes || (t[i] != '\r' && t[i] != '\n')); ++i) {
    if (t[i] == '"') inQuotes = !inQuotes;
    if (!inQuotes && (t[i] == '\t' || t[i] == ';' || t[i] == ',')) return false;
  }
  bool any = false;
  for (size_t seen = 0; i < t.size() && seen < lines;) {
    while (i < t.size() && (t[i] == '\r' || t[i] == '\n')) ++i;
    const size_t end = std::min(t.find_first_of("\r\n", i), t.size());
    const std::string_view line = t.substr(i, end - i);
    i = end;
    if (line.empty()) continue;
    ++seen;
    if (line.find(',') == std::string_view::npos) continue;
    if (!IsPlainNumber(line)) return false;
    any = true;
  }
  return any;
}

// The separator a CSV of another program was written with. Each candidate (TAB, ";", ",") splits
// the first lines, quotes respected; the one whose lines most often have the same number of
// fields, two or more, wins: a ";" in the text of a comma CSV, or a decimal comma in a ";" CSV,
// does not decide. Between candidates that split the lines equally well:
// - the one that cuts fewer quoted texts in two wins: a separator inside a quoted field of the
//   true one leaves pieces with a stray quote (x,"a;b" split at ";" gives x,"a and b"), or text
//   after the closing quote of a field;
// - then the one whose fields are numbers more often: a separator that is a number's decimal
//   comma leaves pieces that are no numbers ("1,5; 2,3" split at "," gives "5; 2"), one that
//   separates numbers leaves them whole;
// - then the one fewer of whose text fields begin with a blank: a ";" followed by a blank and a
//   word is punctuation in a text ("id,comment; note" on every line). A blank before a number is
//   the layout of a hand-written table ("1,5; 2,3") and says nothing;
// - then, and when none splits the lines, the first line decides (FirstLineSeparator), or else
//   the order TAB, ";", ",".
// Not splitting competes where "," wins: a first line without any candidate, over lines that
// are each a number with a decimal comma, gives kNoSeparator (one column).
char DetectSeparator(std::string_view t) {
  constexpr size_t kLines = 50;                // lines looked at
  constexpr size_t kBytes = size_t(1) << 20;   // at most this much of the text
  const bool cut = t.size() > kBytes;
  const std::string_view head = t.substr(0, kBytes);
  const char candidates[] = {'\t', ';', ','};
  double share[3] = {0, 0, 0};                 // 0: the candidate does not split the lines
  size_t padded[3] = {0, 0, 0};                // text fields after a separator that begin with a blank
  size_t numbers[3] = {0, 0, 0}, filled[3] = {0, 0, 0}; // fields that are numbers, of the non-empty ones
  size_t broken[3] = {0, 0, 0};                // fields with a stray quote
  for (int k = 0; k < 3; ++k) {
    std::vector<size_t> counts;   // fields of each line that holds any text
    size_t fields = 0;
    bool blank = true;
    auto endLine = [&] {
      if (!blank) counts.push_back(fields);
    };
    const size_t rows = ScanDelimitedText(head, candidates[k], [&](size_t row, size_t col, std::string_view field, size_t at) {
      if (col == 0 && row > 0) {
        endLine();
        if (counts.size() >= kLines) return false;
      }
      fields = col + 1;
      blank = col == 0 && field.empty();
      if (field.empty()) return true;
      ++filled[k];
      // A stray quote: one inside a field that is not quoted (a quoted field is no view of the
      // text), or text after the closing quote of one that is.
      if (field.data() == head.data() + at) {
        broken[k] += field.find('"') != std::string_view::npos;
      } else {
        std::string text;
        size_t end = 0;
        ReadQuotedField(head, at, text, end);
        broken[k] += end < head.size() && head[end] != candidates[k] && head[end] != '\r' && head[end] != '\n';
      }
      const bool number = IsPlainNumber(field);
      numbers[k] += number;
      // Only a blank outside quotes is punctuation; a quoted field keeps a blank as its cell's.
      if (col > 0 && !number && at < head.size() && head[at] == ' ') ++padded[k];
      return true;
    });
    // The last line of a cut text may be cut short: it counts only when it is the only one.
    if (rows > 0 && counts.size() < kLines && (!cut || counts.empty())) endLine();
    if (counts.empty()) continue;
    // The most frequent field count (the larger on a tie) and the share of lines that have it.
    std::map<size_t, size_t> frequency;
    for (size_t n : counts) ++frequency[n];
    size_t mode = 0, modeLines = 0;
    for (const auto &[n, lines] : frequency)
      if (lines >= modeLines) {
        mode = n;
        modeLines = lines;
      }
    if (mode >= 2) share[k] = static_cast<double>(modeLines) / static_cast<double>(counts.size());
  }
  const double best = *std::max_element(share, share + 3);
  const char first = FirstLineSeparator(t);
  if (best == 0) return first;
  // No split competes: a first line without any candidate (a column's one name) over lines that
  // "," alone splits and that are each one number with a decimal comma ("Размер", "12,5", "12,7")
  // is one column of numbers, not two of their whole and decimal parts.
  if (share[2] == best && OneNamedColumnOfDecimalCommas(head, kLines)) return kNoSeparator;
  // Each rule below keeps, of the candidates still in (share == best), those it prefers.
  size_t leastBroken = static_cast<size_t>(-1);
  for (int k = 0; k < 3; ++k)
    if (share[k] == best) leastBroken = std::min(leastBroken, broken[k]);
  for (int k = 0; k < 3; ++k)
    if (share[k] == best && broken[k] > leastBroken) share[k] = -1;
  // The largest share of fields that are numbers (compared as whole fractions).
  int mostNumeric = -1;
  for (int k = 0; k < 3; ++k)
    if (share[k] == best &&
        (mostNumeric < 0 || numbers[k] * filled[mostNumeric] > numbers[mostNumeric] * filled[k]))
      mostNumeric = k;
  for (int k = 0; k < 3; ++k)
    if (share[k] == best && numbers[k] * filled[mostNumeric] < numbers[mostNumeric] * filled[k]) share[k] = -1;
  size_t leastPadded = static_cast<size_t>(-1);
  for (int k = 0; k < 3; ++k)
    if (share[k] == best) leastPadded = std::min(leastPadded, padded[k]);
  for (int k = 0; k < 3; ++k)
    if (share[k] == best && padded[k] > leastPadded) share[k] = -1;
  for (int k = 0; k < 3; ++k)
    if (share[k] == best && candidates[k] == first) return first;
  for (int k = 0; k < 3; ++k)
    if (share[k] == best) return candidates[k];
  return first;
}

} // namespace

std::string WriteCsvText(const GridData &grid) {
  std::string out;
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (c) out += ',';
      out += CsvField(grid.Cell(c, r));
    }
    out += "\r\n";
  }
  return TextToFileBytes(out);
}

std::string DelimitedText::Field(std::string_view raw) const {
  if (utf8) return std::string(raw);
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return Cp1251ToUtf8Text(raw);
  return std::string(raw);
}

bool ReadDelimitedLayout(std::string_view bytes, char separator, size_t maxFields, DelimitedText &layout,
                         std::string &reason, const std::function<bool()> &goOn) {
  layout = DelimitedText();
  if (bytes.find('\0') != std::string_view::npos) {
    reason = "файлът не е текстов";
    return false;
  }
  layout.utf8 = vcl::ReadsAsUtf8(bytes);
  layout.text = bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  layout.separator = separator ? separator : DetectSeparator(layout.text);
  layout.maxFields = maxFields;
  layout.units = layout.text.size();
  if (!layout.utf8)
    for (char c : layout.text) layout.units += static_cast<unsigned char>(c) >= 0x80;
  size_t fields = 0, asked = 0;
  bool lastEmpty = false, stopped = false;
  auto endRow = [&] {
    // A row's closing separator (every line of a TAB text has one) leaves an empty last field
    // that holds nothing: not counted as dropped.
    const size_t beyond = fields > maxFields ? fields - maxFields - (lastEmpty ? 1 : 0) : 0;
    if (beyond > 0) {
      layout.droppedFields += beyond;
      ++layout.cutRows;
    }
    const size_t kept = std::min(fields, maxFields);
    layout.cols = std::max(layout.cols, kept);
    layout.colsFilled = std::max(layout.colsFilled, kept - (lastEmpty && kept == fields ? 1 : 0));
  };
  constexpr size_t kAskStep = size_t(4) << 20;
  layout.rows = ScanDelimitedText(layout.text, layout.separator, [&](size_t row, size_t col, std::string_view field, size_t at) {
    if (col == 0 && goOn && at >= asked + kAskStep) {
      asked = at;
      if (!goOn()) {
        stopped = true;
        return false;
      }
    }
    if (col == 0 && row > 0) endRow();
    fields = col + 1;
    lastEmpty = field.empty();
    if (col >= maxFields) return true;
    if (!field.empty()) {
      if (layout.heights.size() <= col) layout.heights.resize(col + 1);
      layout.heights[col] = row + 1;
    }
    if (row < 2) {
      if (layout.head.size() <= row) layout.head.resize(row + 1);
      layout.head[row].push_back(layout.Field(field));
    }
    return true;
  });
  if (stopped) {
    reason.clear();
    return false;
  }
  if (layout.rows > 0) endRow();
  layout.heights.resize(layout.cols);
  return true;
}

std::string DroppedFieldsNotice(const DelimitedText &layout) {
  if (layout.droppedFields == 0) return {};
  return "Таблицата може да има най-много " + std::to_string(kMaxTextColumns) + " колони: " +
         std::to_string(layout.cutRows) +
         (layout.cutRows == 1 ? " ред на файла е по-дълъг и " : " реда на файла са по-дълги и ") +
         std::to_string(layout.droppedFields) + (layout.droppedFields == 1 ? " поле от " : " полета от ") +
         (layout.cutRows == 1 ? "него" : "тях") + (layout.droppedFields == 1 ? " не е прочетено." : " не са прочетени.");
}

std::string DroppedCellsNotice(size_t cells) {
  if (cells == 0) return {};
  return "Таблицата може да има най-много " + std::to_string(kMaxTextColumns) + " колони: " + std::to_string(cells) +
         (cells == 1 ? " клетка на файла извън тях не е прочетена." : " клетки на файла извън тях не са прочетени.");
}

std::string OutOfMemoryReason() { return "няма достатъчно памет за таблицата на файла"; }

namespace {

// The message of a file that cannot be read (ReadWholeFile).
std::string OpenErrorText(const std::string &path, const std::string &reason) {
  return "Файлът не може да бъде отворен: " + path + "\n" + reason;
}

// ReadCsvText on a file's bytes. With file (whose bytes `bytes` views), the part of the file
// already read is given back as the grid fills (every 256 KiB, at the start of a row), so that
// the file and the table built from it are not held whole at once: the peak exceeds what the
// table holds by little more than that step.
bool ReadCsvBytes(std::string_view bytes, FileBytes *file, GridData &grid, std::string &error, std::string *notice) {
  if (notice) notice->clear();
  DelimitedText layout;
  std::string why;
  try {
    if (!ReadDelimitedLayout(bytes, 0, static_cast<size_t>(grid.FixedCols()) + kMaxTextColumns, layout, why)) {
      error = kDamaged + why;
      return false;
    }
    const auto cols = static_cast<long long>(layout.cols), rows = static_cast<long long>(layout.rows);
    if (!TableFitsText(cols, rows, layout.units)) {
      error = kDamaged + OversizedTableReason(cols, rows);
      return false;
    }
    // Built straight from the text into a grid of its final size, each column given room for
    // its cells at once.
    GridData scratch(std::max<int>(static_cast<int>(cols), grid.FixedCols() + 1),
                     std::max<int>(static_cast<int>(rows), grid.FixedRows() + 1), grid.FixedCols(), grid.FixedRows());
    scratch.SetDefaultColWidth(grid.DefaultColWidth());
    scratch.SetDefaultRowHeight(grid.DefaultRowHeight());
    for (size_t c = 0; c < layout.heights.size(); ++c) scratch.ReserveColumn(static_cast<int>(c), static_cast<int>(layout.heights[c]));
    const size_t base = file ? static_cast<size_t>(layout.text.data() - file->View().data()) : 0;
    ScanDelimitedText(layout.text, layout.separator, [&](size_t row, size_t col, std::string_view field, size_t at) {
      // A row's first field starts after everything read so far: the bytes before it go back.
      if (file && col == 0) file->ReleaseBefore(base + at);
      if (!field.empty() && col < layout.maxFields) scratch.SetCell(static_cast<int>(col), static_cast<int>(row), layout.Field(field));
      return true;
    });
    grid.AssignFrom(std::move(scratch));
  } catch (const std::bad_alloc &) {
    error = "Файлът не може да бъде прочетен: " + OutOfMemoryReason();
    return false;
  }
  if (notice) *notice = DroppedFieldsNotice(layout);
  return true;
}

} // namespace

bool ReadCsvText(std::string_view bytes, GridData &grid, std::string &error, std::string *notice) {
  return ReadCsvBytes(bytes, nullptr, grid, error, notice);
}

bool SaveCsvFile(const GridData &grid, const std::string &path, std::string &error) {
  return WriteFileSafely(path, WriteCsvText(grid), error);
}

bool LoadCsvFile(const std::string &path, GridData &grid, std::string &error, std::string *notice) {
  FileBytes file;
  std::string reason;
  if (!ReadRegularFile(path, file, reason)) {
    error = OpenErrorText(path, reason);
    return false;
  }
  return ReadCsvBytes(file.View(), &file, grid, error, notice);
}

// ---------------------------------------------------------------- HTML and ASCII

namespace {
std::string HtmlEscape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\n': out += "<br>"; break;
    default: out += c;
    }
  }
  return out;
}
size_t CharLength(const std::string &s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}
} // namespace

std::string WriteHtmlText(const GridData &grid) {
  std::string out = "<!DOCTYPE html>\r\n<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=windows-1251\"></head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\">\r\n";
  for (int r = 0; r < grid.RowCount(); ++r) {
    out += "<tr>";
    for (int c = 0; c < grid.ColCount(); ++c) {
      const bool fixed = r < grid.FixedRows() || c < grid.FixedCols();
      out += fixed ? "<th>" : "<td>";
      out += HtmlEscape(grid.Cell(c, r));
      out += fixed ? "</th>" : "</td>";
    }
    out += "</tr>\r\n";
  }
  out += "</table>\r\n</body>\r\n</html>\r\n";
  // Code page 1251 when it keeps every character; otherwise the page is UTF-8 and says so.
  std::string bytes = Utf8ToCp1251Text(out);
  if (bytes.size() == out.size() || Cp1251ToUtf8Text(bytes) == out) return bytes;
  const std::string declared = "charset=windows-1251";
  out.replace(out.find(declared), declared.size(), "charset=utf-8");
  return out;
}

std::string WriteAsciiText(const GridData &grid) {
  std::vector<size_t> width(static_cast<size_t>(grid.ColCount()), 0);
  for (int c = 0; c < grid.ColCount(); ++c)
    for (int r = 0; r < grid.RowCount(); ++r) width[c] = std::max(width[c], CharLength(grid.Cell(c, r)));
  std::string out;
  for (int r = 0; r < grid.RowCount(); ++r) {
    std::string line;
    for (int c = 0; c < grid.ColCount(); ++c) {
      std::string cell = grid.Cell(c, r);
      for (char &ch : cell)
        if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
      if (c) line += ' ';
      line += cell;
      line.append(width[c] - CharLength(cell), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += "\r\n";
  }
  // Code page 1251, or UTF-8 with a byte-order mark where 1251 would not keep the text.
  return TextToFileBytes(out);
}

bool SaveHtmlFile(const GridData &grid, const std::string &path, std::string &error) {
  return WriteFileSafely(path, WriteHtmlText(grid), error);
}
bool SaveAsciiFile(const GridData &grid, const std::string &path, std::string &error) {
  return WriteFileSafely(path, WriteAsciiText(grid), error);
}

// ---------------------------------------------------------------- XML

bool ReadXmlText(std::string_view bytes, GridData &grid, std::string &error, std::string *notice) {
  if (notice) notice->clear();
  // The code page 1251 is decoded here, so the XML reader always sees UTF-8.
  std::string text(bytes);
  const size_t declEnd = text.find("?>");
  if (text.rfind("<?xml", 0) == 0 && declEnd != std::string::npos) {
    const std::string decl = LowerText(text.substr(0, declEnd));
    if (decl.find("1251") != std::string::npos)
      text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Cp1251ToUtf8Text(text.substr(declEnd + 2));
  } else {
    text = FileTextToUtf8(text);
  }
  QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  struct Item {
    long long col, row;
    std::string text;
  };
  std::vector<Item> items;
  long long declaredCols = 0, declaredRows = 0, maxCol = -1, maxRow = -1;
  long long row = -1, col = -1;
  bool inRow = false, seenTable = false;
  const long long kMaxIndex = 100000000;
  auto number = [&](QStringView v, long long &out) {
    bool ok = false;
    out = v.toLongLong(&ok);
    return ok && out >= 0 && out <= kMaxIndex;
  };
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      const auto attrs = xml.attributes();
      if (!seenTable) {
        if (name != u"table") {
          error = std::string(kDamaged) + "липсва елемент table";
          return false;
        }
        seenTable = true;
        if ((attrs.hasAttribute("cols") && !number(attrs.value("cols"), declaredCols)) ||
            (attrs.hasAttribute("rows") && !number(attrs.value("rows"), declaredRows))) {
          error = std::string(kDamaged) + "невалиден брой колони или редове";
          return false;
        }
      } else if (name == u"row" && !inRow) {
        inRow = true;
        col = -1;
        if (attrs.hasAttribute("index")) {
          if (!number(attrs.value("index"), row)) {
            error = std::string(kDamaged) + "невалиден номер на ред";
            return false;
          }
        } else {
          ++row;
        }
      } else if (name == u"cell" && inRow) {
        if (attrs.hasAttribute("col")) {
          if (!number(attrs.value("col"), col)) {
            error = std::string(kDamaged) + "невалиден номер на колона";
            return false;
          }
        } else {
          ++col;
        }
        const QString content = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml.hasError()) break;
        items.push_back({col, row, content.toStdString()});
        maxCol = std::max(maxCol, col);
        maxRow = std::max(maxRow, row);
      } else {
        xml.skipCurrentElement();
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
      inRow = false;
    }
  }
  if (xml.hasError() || !seenTable) {
    error = std::string(kDamaged) + (xml.hasError() ? xml.errorString().toStdString() : "празен файл");
    return false;
  }
  // The widest table: cells beyond it are dropped (counted for the notice), a larger declared
  // count is cut to it.
  const long long widest = grid.FixedCols() + static_cast<long long>(kMaxTextColumns);
  const size_t dropped = static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](const Item &it) { return it.col >= widest; }));
  const long long cols = std::min(widest, std::max({maxCol + 1, declaredCols, static_cast<long long>(grid.FixedCols() + 1)}));
  const long long rows = std::max({maxRow + 1, declaredRows, static_cast<long long>(grid.FixedRows() + 1)});
  // The table may be larger than its cells, but not beyond what the file could fill.
  if (cols > 1000000 || rows > kMaxIndex || cols * rows > std::max<long long>(1000000, static_cast<long long>(bytes.size()))) {
    error = std::string(kDamaged) + "невалиден брой колони или редове";
    return false;
  }
  GridData scratch(static_cast<int>(cols), static_cast<int>(rows), grid.FixedCols(), grid.FixedRows());
  scratch.SetDefaultColWidth(grid.DefaultColWidth());
  scratch.SetDefaultRowHeight(grid.DefaultRowHeight());
  for (auto &it : items)
    if (it.col < widest) scratch.SetCell(static_cast<int>(it.col), static_cast<int>(it.row), std::move(it.text));
  grid.AssignFrom(std::move(scratch));
  if (notice) *notice = DroppedCellsNotice(dropped);
  return true;
}

bool LoadXmlFile(const std::string &path, GridData &grid, std::string &error) {
  std::string bytes;
  return ReadWholeFile(path, bytes, error) && ReadXmlText(bytes, grid, error);
}

// ---------------------------------------------------------------- files

std::string OversizedTableReason(long long cols, long long rows) {
  return "таблицата би имала " + std::to_string(cols) + " колони и " + std::to_string(rows) +
         " реда, много повече клетки, отколкото файлът съдържа (редове с много различна дължина)";
}

std::string SystemErrorReason(int err) { return vcl::SystemErrorReason(err); }

namespace {

// Reads a regular file of at most 1 GiB: reserve(size) once the size is known, then append(data,
// n) for every piece read. False with the reason otherwise. identity, when given, receives the
// file as it was found before it was read.
template <class Reserve, class Append>
bool ReadRegular(const std::string &path, std::string &reason, Reserve reserve, Append append,
                 vcl::TFileIdentity *identity = nullptr) {
  if (path.empty()) {
    reason = "не е зададено име на файл";
    return false;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the file is checked before reading.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = SystemErrorReason(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    reason = SystemErrorReason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = SystemErrorReason(EISDIR);
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    reason = "не е обикновен файл (а канал, устройство или гнездо)";
    ok = false;
  } else if (st.st_size > static_cast<off_t>(kMaxFileBytes)) {
    reason = "файлът е по-голям от 1 GiB";
    ok = false;
  }
  if (ok && identity) *identity = vcl::TFileIdentity::Of(st);
  if (ok && !reserve(static_cast<size_t>(st.st_size))) {
    reason = SystemErrorReason(ENOMEM);
    ok = false;
  }
  size_t total = 0;
  if (ok) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        total += static_cast<size_t>(n);
        if (total > kMaxFileBytes) {
          reason = "файлът е по-голям от 1 GiB";
          ok = false;
          break;
        }
        if (!append(buf, static_cast<size_t>(n))) {
          reason = SystemErrorReason(ENOMEM);
          ok = false;
          break;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        reason = SystemErrorReason(errno);
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

} // namespace

bool ReadRegularFile(const std::string &path, std::string &bytes, std::string &reason) {
  bytes.clear();
  const bool ok = ReadRegular(
      path, reason,
      [&](size_t size) {
        bytes.reserve(size);
        return true;
      },
      [&](const char *data, size_t n) {
        bytes.append(data, n);
        return true;
      });
  if (!ok) bytes.clear();
  return ok;
}

FileBytes::~FileBytes() { Clear(); }

FileBytes::FileBytes(FileBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), released_(std::exchange(other.released_, 0)) {}

FileBytes &FileBytes::operator=(FileBytes &&other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void FileBytes::Clear() {
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = released_ = 0;
}

bool FileBytes::Reserve(size_t size) {
  // Pages of their own, so that the part already read can be given back (ReleaseBefore); one
  // page more than the size, so that a file that grew while being read needs no copy at once.
  const size_t page = PageSize();
  const size_t want = (size / page + 1) * page;
  if (want <= capacity_) return true;
  void *p = data_ ? ::mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char *>(p);
  capacity_ = want;
  return true;
}

bool FileBytes::Append(const char *data, size_t n) {
  if (size_ + n > capacity_ && !Reserve(std::max(size_ + n, 2 * capacity_))) return false;
  std::memcpy(data_ + size_, data, n);
  size_ += n;
  return true;
}

void FileBytes::ReleaseBefore(size_t offset) {
  constexpr size_t kReleaseStep = size_t(256) << 10;
  if (offset < released_ + kReleaseStep) return;
  const size_t page = PageSize();
  const size_t end = std::min(offset, size_) / page * page;
  if (end <= released_) return;
  ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

bool ReadRegularFile(const std::string &path, FileBytes &bytes, std::string &reason, vcl::TFileIdentity *identity) {
  bytes.Clear();
  const bool ok = ReadRegular(
      path, reason, [&](size_t size) { return bytes.Reserve(size); },
      [&](const char *data, size_t n) { return bytes.Append(data, n); }, identity);
  if (!ok) bytes.Clear();
  return ok;
}

bool ReplaceFile(const std::string &path, std::string_view bytes, bool keepBackup, std::string &reason,
                 vcl::TFileIdentity *written) {
  return vcl::ReplaceFile(path, bytes, keepBackup, reason, written);
}

bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error) {
  std::string reason;
  if (ReadRegularFile(path, bytes, reason)) return true;
  error = OpenErrorText(path, reason);
  return false;
}

bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string &error) {
  std::string reason;
  if (ReplaceFile(path, bytes, false, reason)) return true;
  error = "Грешка при записването на файла: " + path + "\n" + reason;
  return false;
}

} // namespace oxgrid
