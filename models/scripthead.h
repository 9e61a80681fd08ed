#pragma once
// Readers of a script's head: the entry function and the script language. The script editor uses
// them before it runs a script, the model parser when it reads the script file of a script model.

#include "oxmat.h"

#include <string>

// Name of the function that runs the script: the name declared by the first line that is not a
// comment (a line beginning "'", "//" or "rem ") and declares a function ("Function", optionally
// after "Public" or "Private"; keywords in any case), with the case the script gives it and
// without its argument list. "main" when no line declares one: a Sub is never taken, so a
// script whose procedures are Subs (helpers above "Sub main()" among them) runs main.
std::string ScriptEntryFunction(const TStringsVector &lines);

// Language of the script: the first line whose text contains "script language" (any case) gives
// the text after the phrase and the character that follows it, trimmed, without a leading "=" and
// the first two double quotes, lowered (so a line 'script language = "JScript" gives "jscript").
// "VBScript" when no line holds the phrase. Compare the result without regard to case.
std::string ScriptLanguageOf(const TStringsVector &lines);

// True for a script comment line: trimmed, it begins with "'", "//" or "rem " (any case), or is
// exactly "rem".
bool IsScriptCommentLine(const std::string &line);

// The lines of a script file as its language engine is given them: the first line, when it
// declares the language (it holds "script language"), is blanked; for VBScript also every line
// that begins with "'" (a comment). Lines are blanked, never removed, so that the line of a
// script error is the file's own. Any other language (JScript) keeps its lines: a line that
// begins with "'" is code there (a quoted key of an object, an item of an array of texts).
// language as ScriptLanguageOf gives it (compared without regard to case).
TStringsVector ScriptCodeLines(const TStringsVector &lines, const std::string &language);
