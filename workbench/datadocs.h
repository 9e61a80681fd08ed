#pragma once
// Data documents: reading and writing a data window's table by the file's extension.
//
// Native formats (hold names, kinds, levels and formulas):
//   ".oxl" - the grid's component stream (GridStreams.h) of the whole grid, fixed cells
//            included, with the full column descriptors in the name row;
//   ".oxt" - little-endian 8-byte doubles, no header: each character of a text is the double
//            of its code page 1251 code, 9.0 ends a cell, 13.0 ends a row. The first row holds
//            the descriptors of columns 1..ColCount-1, then every grid row from the first data
//            row, each with the trimmed stored texts of columns 1..ColCount-1. A file whose rows
//            do not all have that layout (cut short, or altered) is refused.
// Other formats:
//   ".xls" / ".txt" - TAB text of every grid row from the first data row (".xls" stored texts,
//            ".txt" values); no names, no descriptors. A cell holding a TAB, CR or LF or
//            beginning with a quote is quoted (quotes doubled). On reading, a first line of
//            descriptors (fields with ";m", ";d", ";n" or ";p") names the columns, any other
//            first line is data.
//   Reading a text document (".xls", ".txt", ".csv") never makes the grid smaller than a new
//   table's: it has at least 31 columns and 402 rows, more when the file needs them.
//   ".csv" - every cell, fixed ones included, descriptors in the name row; a CSV of another
//            program (no letter row) is read as data: its first line names the columns when it
//            holds texts over numbers (no number in it, a number below one of its names),
//            otherwise the columns get generated names.
//   ".htm" / ".html", ".asc" - exports (names row as names).
//
// Every reader builds a fresh table and replaces the window's table only when the whole file
// was read; a damaged or foreign file gives a message and changes nothing. Every writer writes
// a temporary file beside the target and renames it over the target, so a failed save leaves
// the previous file as it was; an ".oxl" save keeps the previous copy as <path>.bak.
// Texts are stored verbatim; on reading, only cells that are plain numbers written with the
// other decimal separator take the process-wide one.

#include "datatable.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ox {

// Reads the document at path into table (replacing grid and descriptors) and runs the steps
// that follow every load: used range, decimal separators of numbers, SetFixedText, current
// cell (1, 1), Changed cleared, Loaded set, DocumentFolder the file's folder, DocumentFilePath and
// DocumentFile the file as it was read. A ".xls" / ".txt"
// document gets ".oxl" appended to its DocumentName (so that a save writes the native format).
// On failure returns false with
// a message in error (with the reason: missing, unreadable, not a regular file, too large,
// damaged), sets Loaded false and leaves everything else of the table as it was. Only regular
// files are opened (a FIFO or a device is refused at once); the path is taken as its bytes.
// progress, when given, follows a text import (".txt", ".xls", ".csv") of more than
// kProgressStep lines: called with the lines done and the line count every kProgressStep lines,
// last with the count itself; a file of several megabytes also reports (0, 0) every few
// megabytes while it is looked through before its lines are counted. When progress returns
// false (the user stopped the load) the load ends: false with an empty error, the table as it
// was.
//
// Text imports read the file's text twice, once for its size and once straight into the new
// grid, keeping nothing else: the peak memory is the file's bytes (given back as the grid
// fills), the grid's cells (16 bytes each from the top of a column down to its last text, and
// the length of each text over 15 bytes), about 100 bytes a column and 20 a row, and a constant.
// Empty fields and the missing ends of short rows cost nothing.
//
// Text documents (".csv", ".xls", ".txt", ".oxt") are read into a table of at most 16,384 data
// columns (the widest the editing commands make): the fields of a longer row beyond them are
// dropped, and notice, when given, receives the message that says how many (empty when none
// were). Running out of memory at any step ends the open with a message (error) and leaves the
// table as it was.
inline constexpr size_t kProgressStep = 500;
using TLoadProgress = std::function<bool(size_t linesDone, size_t lineCount)>;
bool OpenDataFile(TDataTable &table, const std::string &path, std::string &error, const TLoadProgress &progress = {},
                  std::string *notice = nullptr);

// Whether OpenDataFile reads documents of this path's extension (".oxl", ".oxt", ".csv",
// ".xml", ".xls", ".txt", in any case); the exports (".htm", ".asc") and other files are not.
bool IsReadableDocument(const std::string &path);

// The bytes of a file's path for a name that came as a QString (from the file dialog, the
// command line or a drop). Qt decodes a file name that is not UTF-8 with replacement characters,
// so such a name is found again in its folder: the one entry that decodes to the same text.
std::string FilePathBytes(const QString &path);

// Writes the table to path in the format of its extension (case-insensitive). notices receives
// the informational messages the format calls for (what it does not keep). showFormulas:
// whether the window shows formulas (".csv", ".htm" and ".asc" then write formula texts,
// otherwise values). A save to a native format (".oxl", ".oxt") sets DocumentName,
// DocumentFolder, DocumentFilePath and DocumentFile (the file written) and clears Changed; the other formats are exports and leave both alone. Sets SaveSucceeded. On failure
// returns false with a message; the file previously at path is untouched.
bool SaveDataFile(TDataTable &table, const std::string &path, bool showFormulas, std::vector<std::string> &notices,
                  std::string &error);

// The ".oxt" bytes of a table, and their reader (into a fresh grid and descriptors; false with
// a message for a damaged stream). Exposed for tests and benchmarks.
// OxtByteCount: the size of WriteOxtBytes's result, counted without building it. A character
// that code page 1251 lacks, and a TAB or CR inside a text, is written as its Unicode code point
// negated, and read back as that character.
size_t OxtByteCount(const TDataTable &table);
std::string WriteOxtBytes(const TDataTable &table);
bool ReadOxtBytes(std::string_view bytes, oxgrid::GridData &grid, std::vector<std::string> &descriptors,
                  std::string &error, std::string *notice = nullptr);

// Writes bytes to path through a temporary file renamed over it (oxgrid::ReplaceFile: the
// target keeps its permissions, a read-only target is refused); with keepBackup the previous
// file stays as path + ".bak". Returns false with a message naming the cause when the file
// cannot be written.
// written, when given, receives the file written as it is under its name.
bool WriteDocumentBytes(const std::string &path, std::string_view bytes, bool keepBackup, std::string &error,
                        vcl::TFileIdentity *written = nullptr);

// The file a document came from or went to (TDataTable::DocumentFilePath, DocumentFile), paths
// taken as their bytes:
// IsDocumentFile - path names the table's document file: the same path, or the same file (device
//   and inode) as the one read or written, or as the one its path names now.
// ChangedOutside - path is the document file, it is there, and it is no longer as the table read
//   or wrote it (device, inode, size, modification and change time): another program changed or
//   replaced it since, and a save over it would lose that change. False for a new table's save.
// HoldsDocumentFile - the table's document is the file path names now (an open of path would open
//   the document a second time).
bool IsDocumentFile(const TDataTable &table, const std::string &path);
bool ChangedOutside(const TDataTable &table, const std::string &path);
bool HoldsDocumentFile(const TDataTable &table, const std::string &path);

} // namespace ox
