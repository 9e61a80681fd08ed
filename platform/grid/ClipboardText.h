#pragma once
// Reshaping of clipboard text for pasting into a table (the clipboard viewer's commands).
//
// Texts are UTF-8. Rows of clipboard text end with CR LF, cells are separated by TAB.

#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

// True when the text looks like a table copied as one column: it holds no TAB but holds a line
// made of one blank (CR LF, a blank, CR LF).
bool LooksLikeColumnTable(std::string_view text);

// Rebuilds such a table: each line becomes a cell and each line made of a single blank ends a
// row. Every CR LF blank CR LF becomes a marker, every other CR LF a TAB, then every marker a
// CR LF (each replacement from left to right, without overlap).
std::string RebuildColumnTable(std::string_view text);

// The lines reshaped with a separator character (one character, UTF-8): each line is trimmed and
// every run of one or more separators becomes a single TAB. An empty separator, CR or LF leaves
// the lines as they are.
std::vector<std::string> FormatWithSeparator(const std::vector<std::string> &lines, std::string_view separator);

// The lines of a text (ended by LF, a CR before it dropped); a final line break adds no line.
std::vector<std::string> SplitTextLines(std::string_view text);

} // namespace oxgrid
