#pragma once
// The grid's own file formats.
//
// ".oxl" component stream: a sequence of records in the binary component-stream form of the
// VCL class library. Each record is "TPF0", the class name as a short string (length byte and
// characters), an empty component name (one zero byte), the properties (name as a short
// string, a value tag byte and the value), a zero byte ending the properties and a zero byte
// ending the (empty) list of children. Value tags: 2/3/4 signed integer of 1/2/4 bytes (the
// smallest that holds the value, little-endian), 6 short string, 12 long string (4-byte
// length, for texts over 255 bytes), 8 False, 9 True; texts in code page 1251, and a text that
// code page lacks a character of as tag 20 (4-byte length, the UTF-8 bytes).
//   TGridPropIO once: ColCount, RowCount, ColWidths, RowHeights (decimal numbers joined by
//     ","), FullGrid (True), ID (0), CellCount (the number of TGridCellIO records that follow);
//   TGridCellIO for every cell that holds a text or a colour (automatic row labels are the
//     grid's own and left out), row by row, left to right: Col, Row, Cell (left out when
//     empty), HasProp (True when the cell has a background colour other than white);
//   TGridCellPropIO after a cell with HasProp: CellProperties (binary, tag 10: the colour as
//     4 bytes 0x00BBGGRR little-endian), HasGraphic (False).
// The reader skips properties it does not know and values of every other VCL tag (lists,
// sets, collections, binary, floating-point, wide and UTF-8 strings), skips cell-property and
// picture records (a property block of another layout is skipped), and refuses anything else:
// a stream that is cut short or lacks cell records (fewer than CellCount, or without it fewer
// than the block's cells, as older streams hold every cell), an unknown tag, a count the file
// cannot hold, a cell outside the table.
//
// CSV: every cell, fixed ones included, a line per grid row; fields separated by ",", a field
// that holds a separator (",", ";", TAB), a quote, a line break or blanks at its ends is quoted
// and its quotes doubled; lines end with CR LF; code page 1251. The reader accepts other
// programs' CSV: a UTF-8 byte-order mark (or well-formed UTF-8 text), quoted fields over
// several lines, CR LF, LF or CR line ends, and ";" or TAB as the separator when the first line
// uses it. A text whose table would be far larger than the text itself (a first line of many
// separators over many short lines) is refused (TableFitsText in core/oxmat.h); fields of a row
// beyond kMaxTextColumns columns are dropped. Empty fields and the missing ends of short rows
// take no memory: the grid holds the cells of each column down to its last text.
//
// HTML: one table, fixed cells as header cells, texts escaped, code page 1251 (declared), or
// UTF-8 (declared) when a text holds a character 1251 has not.
// ASCII: the cells of each row padded to the widest text of their column, one blank between
// columns, trailing blanks removed, CR LF, code page 1251 (or UTF-8 with a byte-order mark by
// the rule of the text files, TextToFileBytes).
//
// XML (read): a simple table format.
//   <?xml version="1.0" encoding="UTF-8"?>            (or windows-1251)
//   <table cols="3" rows="4">                          cols/rows: optional least size
//     <row>                                            the next grid row, from row 0
//       <cell>A</cell>                                 the next column, from column 0
//       <cell col="2">text</cell>                      col: 0-based grid column
//     </row>
//     <row index="3"><cell>x</cell></row>              index: 0-based grid row
//   </table>
// Other elements are ignored with their content; the grid takes the size of the larger of the
// declared counts and the cells present.
//
// Every reader builds into a scratch grid and changes the target only when the whole file was
// read: on failure the grid is untouched and the error text says why. Readers keep the
// target's fixed rows and columns. Savers write a temporary file beside the target and rename
// it, so the previous copy survives a failed save.

#include "FileIdentity.h"
#include "GridData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

// .oxl. nameRow, when given, holds the texts written for the name row (the last fixed row),
// indexed by column, in place of the grid's own (a table's descriptors); columns beyond it and
// the fixed columns keep the grid's. OxlStreamSize: the bytes WriteOxlStream would give, counted
// without building them.
size_t OxlStreamSize(const GridData &grid, const std::vector<std::string> *nameRow = nullptr);
std::string WriteOxlStream(const GridData &grid, const std::vector<std::string> *nameRow = nullptr);
// The reader takes no more than the program's own tables hold and than the file itself can
// describe, checked before the room is taken: at most the grid's fixed columns and
// kMaxTextColumns more, at most kMaxStreamRows rows, and no more rows or columns than the file's
// bytes (the writer lists a height for every row and a width for every column); the cells may
// make the grid hold room for at most kMaxStreamCells cells or one cell a byte of the file,
// whichever is more (a column holds its cells down to its lowest one, and a column with a
// coloured cell a colour for every row). A stream beyond these is refused with the reason.
// Widths and heights are at most kMaxSectionSize each, and those of the columns, and of the rows,
// at most INT_MAX pixels in all (what the view can lay out).
bool ReadOxlStream(std::string_view bytes, GridData &grid, std::string &error);
// Whether ReadOxlStream would read bytes into grid (its fixed columns and default sizes): every
// check of the reader, nothing built, the grid untouched. False with the reader's reason. A save
// asks it of what it is about to write, so that it never writes a document it would refuse.
bool CheckOxlStream(std::string_view bytes, const GridData &grid, std::string &error);
// The bound on the cells a stream's columns may make the grid hold room for, kMaxStreamCells
// unless set (a test sets a smaller one, to meet the bound without gigabytes; 0 or less restores
// it). Returns the bound it replaces.
long long SetMaxStreamCells(long long cells);
bool SaveOxlFile(const GridData &grid, const std::string &path, std::string &error);
bool LoadOxlFile(const std::string &path, GridData &grid, std::string &error);

// CSV. The reader keeps the grid's fixed columns and kMaxTextColumns more of each row; notice,
// when given, receives DroppedFieldsNotice (empty when nothing was dropped). A read that runs
// out of memory fails with OutOfMemoryReason, the grid untouched. LoadCsvFile gives the file's
// memory back as the grid fills, so that the two are never held whole at once.
std::string WriteCsvText(const GridData &grid);
bool ReadCsvText(std::string_view bytes, GridData &grid, std::string &error, std::string *notice = nullptr);
bool SaveCsvFile(const GridData &grid, const std::string &path, std::string &error);
bool LoadCsvFile(const std::string &path, GridData &grid, std::string &error, std::string *notice = nullptr);

// HTML and ASCII (write only)
std::string WriteHtmlText(const GridData &grid);
std::string WriteAsciiText(const GridData &grid);
bool SaveHtmlFile(const GridData &grid, const std::string &path, std::string &error);
bool SaveAsciiFile(const GridData &grid, const std::string &path, std::string &error);

// XML (read only)
// The reader keeps the grid's fixed columns and kMaxTextColumns more; notice, when given,
// receives DroppedCellsNotice for the cells beyond them.
bool ReadXmlText(std::string_view bytes, GridData &grid, std::string &error, std::string *notice = nullptr);
bool LoadXmlFile(const std::string &path, GridData &grid, std::string &error);

// Splits delimited text into rows of fields. A field that begins with a quote and has its
// closing quote is read as quoted: it may hold separators and line breaks, and "" stands for
// one quote. Lines end at CR LF, LF or CR; a final line break makes no empty row.
std::vector<std::vector<std::string>> SplitDelimitedText(std::string_view text, char separator);
// The same split without building the rows: sink(row, column, field, at) is called for every
// field in order (0-based; the field's text is valid during the call only; at is where the field
// begins in the text, nothing before the row's first field being read again); a sink that
// returns false ends the scan. Returns the number of rows (of a scan run to the end). Time linear
// in the text, memory that of the longest quoted field.
using DelimitedFieldSink = std::function<bool(size_t row, size_t col, std::string_view field, size_t at)>;
size_t ScanDelimitedText(std::string_view text, char separator, const DelimitedFieldSink &sink);

// The largest file the readers take (1 GiB): the native writers refuse a document larger than
// that before they write.
inline constexpr size_t kMaxFileBytes = size_t(1) << 30;

// The widest table a text file is read into: this many columns besides the fixed ones. The
// fields of a longer row beyond them are dropped (DroppedFieldsNotice says how many).
inline constexpr size_t kMaxTextColumns = 16384;
// The tallest grid a native document (.oxl) is read into, and the most cells its columns may
// take room for (the largest table the program's commands make) unless the file has more bytes.
inline constexpr long long kMaxStreamRows = 100'000'000;
// The widest column and the highest row the program gives (the view's largest section, in pixels).
inline constexpr int kMaxSectionSize = 1048575;
inline constexpr long long kMaxStreamCells = 50'000'000;

// A text file of delimited fields as the table readers take it, looked at once (nothing of it
// kept but its first two rows and a count per column), so that a reader can size its grid and
// then fill it straight from the text in a second scan. Only the first maxFields fields of each
// row count: the others are dropped, counted in droppedFields.
struct DelimitedText {
  std::string_view text;   // the bytes, a UTF-8 byte-order mark left out
  bool utf8 = false;       // the fields are UTF-8; otherwise code page 1251
  char separator = ',';     // kNoSeparator: each line is one field
  size_t maxFields = 0;    // fields kept of each row
  size_t rows = 0;         // as ScanDelimitedText counts them
  size_t cols = 0;         // fields of the widest row (at most maxFields)
  size_t colsFilled = 0;   // the same, an empty last field of a row not counted
  size_t units = 0;        // the length of the text as UTF-8 (at least)
  size_t droppedFields = 0; // fields beyond maxFields, in all rows
  size_t cutRows = 0;       // the rows that had such fields
  // For each kept field position k: 1 + the last row whose field k is not empty (0 for none),
  // the height of the column the field fills.
  std::vector<size_t> heights;
  std::vector<std::vector<std::string>> head; // the kept fields of the first two rows, as UTF-8
  // A field's text as UTF-8.
  std::string Field(std::string_view raw) const;
};
// The separator of a text of one column: no field is split (a text holds no NUL byte).
inline constexpr char kNoSeparator = '\0';
// The encoding follows the rule of the text files (vcl::ReadsAsUtf8). separator 0 takes the
// CSV reader's choice: the candidate (TAB, ";", ",") that splits the first lines into the same
// number of fields most often, or kNoSeparator for a first line without any over lines that are
// each a number with a decimal comma (one column). False
// with the reason for bytes that are no text (a NUL byte). goOn, when given, is asked every few
// megabytes whether to go on; false ends the scan: false with an empty reason. The memory it
// takes is that of the first two rows and of maxFields counts.
bool ReadDelimitedLayout(std::string_view bytes, char separator, size_t maxFields, DelimitedText &layout,
                         std::string &reason, const std::function<bool()> &goOn = {});
// The message for a text whose rows were cut to the widest table (empty when none was).
std::string DroppedFieldsNotice(const DelimitedText &layout);
// The message for cells of a table file beyond the widest table (empty for none).
std::string DroppedCellsNotice(size_t cells);
// The message of a read that ran out of memory (the table being read is dropped).
std::string OutOfMemoryReason();

// The reason given when a text would make a table far larger than itself (TableFitsText in
// core/oxmat.h): rows of very different lengths.
std::string OversizedTableReason(long long cols, long long rows);

// Whole files. Paths are taken as their bytes, so a name that is not UTF-8 opens too.
//
// ReadRegularFile reads a regular file of at most 1 GiB; anything else (a folder, a FIFO, a
// device) is refused without waiting on it. ReplaceFile writes a temporary file of a short name
// (".ox<process id>-<six characters>.tmp", locked until it is renamed; leftovers of interrupted
// saves in the folder are removed first, vcl/TempFiles.h) beside the target and renames it over
// the target (then syncs the folder), so the target is never half-written: the target keeps its
// permissions, a read-only target (no write permission at all, or none for this process) is
// refused and left alone (a target on a read-only medium is refused as such), and with
// keepBackup the previous file stays as path + ".bak" (never written through a link). A target
// that is a symbolic link stays a link and the file it points to is replaced, except that a link
// another user could have placed (in a folder its group or every user may write to, or below
// one; vcl/SafePath.h) is never followed: the save is refused. Both give,
// on failure, the reason in the system's words (SystemErrorReason).
bool ReadRegularFile(const std::string &path, std::string &bytes, std::string &reason);

// A file's bytes in memory pages of their own: a reader that goes through them once can give
// back the part it has read (ReleaseBefore), so that a file and the table built from it are not
// held whole at the same time.
class FileBytes {
public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(FileBytes &&other) noexcept;
  FileBytes &operator=(FileBytes &&other) noexcept;
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  std::string_view View() const { return {data_ ? data_ : "", size_}; }
  size_t Size() const { return size_; }
  // Room for size bytes; false when the memory cannot be had.
  bool Reserve(size_t size);
  bool Append(const char *data, size_t n);
  // Gives back the whole pages before offset, in steps of 256 KiB (a reader may call it at every
  // row); those bytes must not be read again (they read as zeros).
  void ReleaseBefore(size_t offset);
  void Clear();

private:
  char *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0, released_ = 0;
};
// ReadRegularFile into FileBytes. identity, when given, receives the file as it was found before
// its bytes were read (vcl/FileIdentity.h: whatever changes it afterwards changes that).
bool ReadRegularFile(const std::string &path, FileBytes &bytes, std::string &reason, vcl::TFileIdentity *identity = nullptr);
// written, when given, receives the file written as it is under its name.
bool ReplaceFile(const std::string &path, std::string_view bytes, bool keepBackup, std::string &reason,
                 vcl::TFileIdentity *written = nullptr);
// The text of a system error number (errno) for messages.
std::string SystemErrorReason(int err);

// ReadRegularFile and ReplaceFile with the grid's messages ("Файлът не може да бъде отворен: ",
// "Грешка при записването на файла: " with the path, and the reason on the next line).
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error);
bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string &error);

} // namespace oxgrid
