#pragma once
// Small services shared by the shell and the analysis windows: the registration script (copy
// with the executable's folder filled in, then import into the registry store), the log writer,
// file, folder and string helpers, temporary file names and the axis scale NiceScale.
// Every routine is a free function without state of its own; none shows a message.

#include "oxmat.h"
#include "SysUtils.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// ---- Registration script ---------------------------------------------------------------------

// Copies the text file source to dest line by line, replacing in each line the first span from
// startMarker through the first endMarker after it with value. NUL characters and line ends are
// dropped from each line and every line is written with "\n". value is UTF-8 and is written in
// the source's code page (UTF-8 when the source starts with a UTF-8 byte-order mark, else 1251).
// dest is written as a whole (a temporary file, then a rename): when anything fails dest keeps
// what it held before.
// Raises vcl::EInOutError when source cannot be read or dest cannot be written, and when a line
// holds startMarker without endMarker after it (the message names the line); nothing is written
// then.
void CopyFileReplacingMarked(const std::string &source, const std::string &dest, const std::string &startMarker,
                             const std::string &endMarker, const std::string &value);

// Applies the lines of a registry script (".reg" text, code page 1251 or UTF-8 with a byte-order
// mark) to the registry store (reg::TRegistry) and appends one outcome line per value to log:
//   "OK: " root "\<>" path "<><<:" name ":>>=" value
//   "Error writting to " root "\" path ":" name "=" value      (the key could not be opened)
// An unreadable script only appends "Error opening " + scriptFile. Blanks are removed from each
// line except inside double quotes; section lines "[ROOT\path]" select the root (one of the five
// HKEY_ names; another name keeps the previous root) and the path; value lines "name"="text" and
// @="text" are written as string values, "\\" in the text becoming "\". A value line of another
// form ("n"=dword:1) is taken apart by the same positions and written as a string. A section
// "[ROOT]" without a path names the root key itself. Lines beginning otherwise are ignored.
// Raises reg::ERegistryException when the store fails while a value is written.
void ImportRegistryScript(const std::string &scriptFile, TStringsVector &log);

// ---- Log and files ---------------------------------------------------------------------------

// Appends line and "\n" to the text file, creating it when absent; an existing file is never
// truncated. The line (UTF-8) is written in code page 1251, or as UTF-8 when the file starts with
// a UTF-8 byte-order mark. True when no input/output error occurred; never raises.
bool AppendLine(const std::string &fileName, const std::string &line);

// True when fileName (its bytes) is a file that can be opened for reading and closed again.
bool FileCanBeOpened(const std::string &fileName);

// The user's documents folder without a trailing separator, created when missing. Raises
// vcl::Exception "Could not find MyDocuments folder location." when there is none.
std::string GetMyDocumentsDir();

// fileName unchanged when such a file exists (relative names count from the current folder).
// Otherwise FindFileInFolderList.
std::string FindFileInDirList(const std::string &dirList, const std::string &fileName);
// The trimmed dirList is taken apart at each ';'; each item is trimmed and an empty item ends the
// search; the first item for which item + "/" + fileName exists gives that path. '\' in an item
// counts as '/'. When none exists fileName is returned unchanged. The current folder is not
// looked at unless the list names it.
std::string FindFileInFolderList(const std::string &dirList, const std::string &fileName);

// path trimmed of leading and trailing blanks (characters up to ' '), then without one trailing
// '\' or '/'; the root folder "/" stays "/".
std::string TrimTrailingBackslash(const std::string &path);

// Shows an address or a file with the desktop's program for it (QDesktopServices); nothing is
// started through a shell and no command is taken from the registry. False when there is no
// graphical session or the desktop has no program for it.
bool OpenUrl(const std::string &target);

// ---- Strings and objects ---------------------------------------------------------------------

// The items joined, each followed by "; "; "" for no items.
std::string StringsToSemicolonList(const TStringsVector &items);

// One item per ';'-terminated piece of text, every blank removed from each item; text after the
// last ';' is dropped ("a; b;c" gives a and b), ";;" gives an empty item.
TStringsVector SemicolonListToStrings(const std::string &text);

// The part of text before the first delimiter, or the whole text when the delimiter does not
// occur (an empty delimiter never occurs). With remove set, text loses that head and the
// delimiter, or becomes empty when the delimiter does not occur.
std::string CutAtDelimiter(std::string &text, const std::string &delimiter, bool remove);

// text padded with blanks to width characters (UTF-8 characters, not bytes), on the left when
// left is set, else on the right; a text at least as long is returned unchanged.
std::string PadString(const std::string &text, int width, bool left);

// Index of the page whose object name equals name exactly, searching from the last page down;
// -1 when none (or pages is null). Works with any tab container that has count() and widget(i)
// returning an object with objectName(), such as QTabWidget.
template <class TabContainer>
int IndexOfTabSheetByName(const TabContainer *pages, const QString &name) {
  if (!pages) return -1;
  for (int i = pages->count() - 1; i >= 0; --i) {
    const auto *page = pages->widget(i);
    if (page && page->objectName() == name) return i;
  }
  return -1;
}

// Sets the variable to null first, then destroys the object it held; null is allowed.
template <class T>
void FreeObjectAndNil(T *&object) {
  T *old = object;
  object = nullptr;
  delete old;
}
template <class T>
void FreeObjectAndNil(std::unique_ptr<T> &object) {
  std::unique_ptr<T> old = std::move(object); // object is null from here on
  old.reset();
}

// ---- Numbers ---------------------------------------------------------------------------------

// The integer (as a double) nearest to x - 0.49999999999, ties to even: the floor of x, except
// that values less than about 1e-11 below an integer give that integer. A missing x (NaN,
// infinite, MissingValue, >= 1e304) gives MissingValue.
double FloorValue(double x);

// Axis scale from minimum to maximum: d = maximum - minimum, e the decimal exponent of d written
// with 15 significant digits, p = 10^e, b = d / p; the step is p times 0.25, 0.5, 0.75, 1, 1.25,
// 1.5, 1.75 or 2 for b up to 2, 3, 4, 5, 6, 7, 8 and above; the first tick is the multiple of the
// step nearest to minimum and lowers minimum when below it; the multiple nearest to maximum
// raises maximum when above it.
// When minimum or maximum is missing (IsMissing), d overflows, or the step or a tick cannot be
// represented, minimum and maximum stay unchanged and firstTick and step are MissingValue.
void NiceScale(double &minimum, double &maximum, double &firstTick, double &step);

// A new, empty file of this process in folder, and its name: "o", the current day, month, year,
// hour, minute and second as two digits each ("ddmmyyhhnnss"), "-", the process id, "-", a
// random part of 16 hexadecimal digits, and ".tmp". The file is created exclusively (never one
// that exists, never through a link), so two programs working in one folder never share a file;
// the caller writes it (appending) and removes it. When the folder cannot be written the name is
// returned without a file, and the caller's write reports why. With a folder the result is the
// path folder + "/" + name; with none it is the bare name, in the current folder.
std::string MakeTempFileName(const std::string &folder = std::string());
// The same file made with text in it, written through the descriptor that made it (the folder is
// reached once). False, with nothing left behind, when the file could not be made or written:
// the caller then writes name as it would after MakeTempFileName, and that write says why.
bool MakeTempFileWith(const std::string &folder, std::string_view text, std::string &name);

// ---- Report lines ----------------------------------------------------------------------------

// The report line of the cells an analysis left out of a data column: belowBlank cells that hold
// a text below the column's first empty cell (the analysis reads down to it) and texts cells
// that are not numbers; empty when both are 0. column is the column's name.
std::string LeftOutNotice(const std::string &column, long long belowBlank, long long texts);
// The same for an analysis of rows: rows dropped for an empty cell or a text that is not a number
// in any of their columns, and belowBlank cells of column (the one whose first empty cell ends the
// rows read) below that cell; empty when both are 0.
std::string LeftOutRowsNotice(const std::string &column, long long rows, long long belowBlank);

// ---- Number formatting ---------------------------------------------------------------------

// Appends a field of a table row that is laid out in fixed-width columns ("%12.5f" and the
// like, already formatted): when the row so far ends, and the field begins, with a character
// other than a blank (a number that fills or overflows its width), one blank goes between
// them, so that no two fields run together however large their numbers ("      6" and
// "1035.40000" give "      6 1035.40000"). A field that fits its width is placed as it is.
// Returns row.
std::string &AppendColumn(std::string &row, std::string_view field);
// The fields of a table row, each already formatted to its column, joined by AppendColumn.
std::string JoinColumns(std::initializer_list<std::string> fields);

// Formats values with a pattern of several % items (vcl::Format conversions). The pattern is
// lower-cased first. A fixed-point item ("%10.3f", which must carry a width) whose text, blanks
// removed, is longer than its width is written as WidthFigure (reportfigures.h) writes it: within
// the width where it can, with at least four significant digits and at least the item's precision
// ("2386336.40" for 2386336.4 in "%10.3f", where "g" of the item's precision wrote "2.39E006");
// one whose text does not give its value to four significant digits (0.000 for
// 0.0001, 0.012 for 0.0123) is written as ReportFigure (reportfigures.h) writes it. The text
// between the items is kept as it stands. Raises vcl::EConvertError as vcl::Format does (too few
// values, a value that does not fit its item).
std::string FormatWithFallback(std::string_view format, std::span<const vcl::FormatArg> values);
// Appends to row what FormatWithFallbackOf("%<width>.<decimals>f", v) writes, without reading a
// pattern: the tables of many rows (a regression's predicted values) format their fields by it.
// width > 0.
void AppendFixedFigure(std::string &row, double v, int width, int decimals);
template <class... A>
std::string FormatWithFallbackOf(std::string_view format, const A &...args) {
  const vcl::FormatArg list[] = {vcl::FormatArg(args)..., vcl::FormatArg(0)};
  return FormatWithFallback(format, std::span<const vcl::FormatArg>(list, sizeof...(A)));
}
