/*
 * Turns pasted text into rows and TAB-separated cells, keeping no state between calls. One pair of
 * functions detects and rebuilds a table copied as a single column; the other splits a text into
 * lines and reduces separator runs to TABs.
 */
#include "ClipboardText.h"

#include "GridText.h"
#include "oxmat.h"

namespace oxgrid {

namespace {
// A marker that no clipboard text of a table holds.
constexpr std::string_view kRowMarker = "[@#~]";
} // namespace

bool LooksLikeColumnTable(std::string_view text) {
  return text.find('\t') == std::string_view::npos && text.find("\r\n \r\n") != std::string_view::npos;
}

std::string RebuildColumnTable(std::string_view text) {
  // Row breaks are hidden first, or the next step would turn their CR LFs into TABs too: lines a,
  // b, blank, c, d become a TAB b, then c TAB d.
  std::string s = ReplaceAll(text, "\r\n \r\n", kRowMarker);
  s = ReplaceAll(s, "\r\n", "\t");
  return ReplaceAll(s, kRowMarker, "\r\n");
}

std::vector<std::string> FormatWithSeparator(const std::vector<std::string> &lines, std::string_view separator) {
  if (separator.empty() || separator[0] == '\r' || separator[0] == '\n') return lines;
  // The separator is the first character (a whole UTF-8 sequence).
  const unsigned char lead = static_cast<unsigned char>(separator[0]);
  const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  const std::string sep(separator.substr(0, std::min(len, separator.size())));
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string &line : lines) {
    const std::string t = TrimText(line);
    std::string r;
    r.reserve(t.size());
    bool inRun = false;
    for (size_t i = 0; i < t.size();) {
      if (t.compare(i, sep.size(), sep) == 0) {
        // Only the first separator of a run writes a TAB, so a;;b gives two cells and an empty
        // cell between separators disappears.
        if (!inRun) r += '\t';
        inRun = true;
        i += sep.size();
      } else {
        r += t[i++];
        inRun = false;
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    std::string_view line = text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Text after the last LF is still a line.
    if (to == std::string_view::npos) break;
    from = to + 1;
  }
  return lines;
}

} // namespace oxgrid
