#pragma once
// Report files: the text of an information pop-up or a report panel written as lines in code
// page 1251 (as every report file of the workbench), each followed by CR LF; a report holding a
// character the code page has not (μ, σ) is written in UTF-8 with a byte-order mark instead
// (vcl::TextFileBytes), as the table exports are, so that nothing turns into "?". The file is written
// beside the target and renamed over it (vcl::ReplaceFile: never through another user's link),
// so a failed write leaves the previous file intact.

#include <QString>
#include <QStringList>

// True when every line was written and the file replaced; the caller shows the message (reason,
// when given, receives the cause).
bool SaveReportLines(const QString &fileName, const QStringList &lines, QString *reason = nullptr);
