/*
 * Reads the lines of a script to find its entry function and its language, and blanks the lines
 * its engine is not to be given. The functions keep no state, but the blanking needs the language,
 * so that is read first. Keywords are matched on a trimmed, lowered copy of a line, so their case
 * has no effect.
 */
#include "scripthead.h"

#include "olib.h"

namespace {

bool StartsWith(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool IsScriptCommentLine(const std::string &line) {
  std::string lower = LowerCaseText(TrimText(line));
  return StartsWith(lower, "'") || StartsWith(lower, "//") || StartsWith(lower, "rem ") ||
         StartsWith(lower, "rem\t") || lower == "rem";
}

std::string ScriptEntryFunction(const TStringsVector &lines) {
  for (const std::string &line : lines) {
    if (IsScriptCommentLine(line)) continue;
    std::string text = TrimText(line);
    std::string lower = LowerCaseText(text);
    // text and lower always have the same length, so a suffix of one is the same suffix of the
    // other.
    auto eat = [&](const std::string &keyword) {
      if (!StartsWith(lower, keyword) || lower.size() == keyword.size()) return false;
      char next = lower[keyword.size()];
      if (next != ' ' && next != '\t') return false;
      lower = TrimText(lower.substr(keyword.size()));
      // lower lost only its keyword and leading blanks, so its new length marks the same tail of
      // text: "Public Function Calc" leaves 13 characters, "Function Calc".
      text = text.substr(text.size() - lower.size());
      return true;
    };
    if (!eat("public")) eat("private");
    // A Sub is no entry: helpers above "Sub main()" are often Subs.
    if (!eat("function")) continue;
    size_t paren = text.find('(');
    // Without a parenthesis paren is npos and substr takes all the rest, so a brace may still
    // follow the name.
    std::string name = TrimText(text.substr(0, paren));
    size_t brace = name.find('{');
    if (brace != std::string::npos) name = TrimText(name.substr(0, brace));
    if (!name.empty()) return name;
  }
  return "main";
}

std::string ScriptLanguageOf(const TStringsVector &lines) {
  static const std::string phrase = "script language";
  for (const std::string &line : lines) {
    std::string lower = LowerCaseText(TrimText(line));
    size_t p = lower.find(phrase);
    if (p == std::string::npos) continue;
    // The extra 1 skips the character after the phrase: 'script language = "JScript" leaves =
    // "jscript", which ends as jscript.
    size_t cut = p + phrase.size() + 1;
    std::string rest = cut < lower.size() ? TrimText(lower.substr(cut)) : std::string();
    if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
    for (int q = 0; q < 2; ++q) {
      size_t dq = rest.find('"');
      if (dq != std::string::npos) rest.erase(dq, 1);
    }
    return TrimText(rest);
  }
  return "VBScript";
}

TStringsVector ScriptCodeLines(const TStringsVector &lines, const std::string &language) {
  TStringsVector code = lines;
  if (LowerCaseText(TrimText(language)) == "vbscript")
    for (std::string &l : code)
      if (StartsWith(TrimText(l), "'")) l.clear();
  if (!code.empty() && LowerCaseText(lines[0]).find("script language") != std::string::npos) code[0].clear();
  return code;
}
