#pragma once
// The settings list of a result panel, object by object: which object a name of the window's
// object list means (the report field's font, the plot, an axis, or a series' data, fitted curve,
// confidence band or prediction band), the lines of the parameter list for it (ParamList.h
// markup), the change of a value, and the spreadsheet model of a series' fitted curve that is
// handed to the data window.

#include "drawpanel.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Object kinds of the settings list.
enum TSettingObject : int {
  soReportFont = 0, soData = 1, soCurve = 3, soConfidence = 4, soPrediction = 5, soPlot = -1, soXAxis = -2, soYAxis = -3
};
// The kind named by an object-list text (the first rule that matches: "Диаграма", "ос Y", "ос X",
// "редсказване", "Доверителен", "Интерполация", "Данни", else the report font).
int SettingObjectOf(const QString &text);
// The series of an object-list text: interpolation: the name between "(" and ")" among the
// series names (0 when none); ANOVA: 1.
int SettingSeriesOf(const QString &text, const TDrawPanelData &panel);

// The option lists of the menu entries: a double quote, the table's rows joined by "|", a double
// quote (colours 72 rows, markers 76, line styles 21, the 11 curve types).
struct TSettingChoices {
  QString Colors, Markers, LineStyles, CurveTypes;
};
TSettingChoices BuildSettingChoices();

// The lines of the list for object kind of series n. An ANOVA interaction plot's data object
// shows the single plain line "Автоматични настройки"; the band objects list entries only for
// straight-line and polynomial curves.
QStringList SettingLines(int kind, int n, const TDrawPanelData &panel, const TSettingChoices &choices);

// The effect of a changed value.
enum class TSettingChange { Applied, Refused, Unknown };
// Applies the new value of entry href (key and series number). A refused value (a level outside
// (0, 1), a width or a count of future observations that is not a positive whole number, an
// axis bound that is not a number) leaves the panel as it was; the caller puts the old value
// back. apicpi: the two band levels of a series are kept equal.
TSettingChange ApplySettingChange(TDrawPanelData &panel, const QString &href, const QString &value, bool apicpi);
// The key of an entry (href without its series number) and the number.
void SplitSettingKey(const QString &href, QString &key, int &series);

// The model column of series n's fitted curve: "Type = spreadsheet" twice, "nvars = 1", "vars",
// "1", "result", the equation with every number in full precision and '.', "lvars", the smallest
// and "uvars", the largest x of the panel's rows (shortest text, the user's separator). Raises
// ECurveFitError when the series' type keeps too few points, vcl::Exception with the message for a
// spline (no formula computes it); empty for a panel without rows.
std::vector<std::string> SpreadsheetModelLines(const TDrawPanelData &panel, int n);
