#pragma once
// The text report of an interpolation panel: for every series the curve is fitted again (its
// equation stored on the series) and one of seven tasks about the relation of the series (Y) to
// the panel's X column is written: basic information, a confidence interval for the correlation
// coefficient, a test of its significance, confidence intervals for the straight-line
// coefficients b1 and b0, and tests of hypotheses on b1 and b0 (Draper & Smith, Applied
// Regression Analysis, ch. 1).
//
// A series counts as a straight line when its curve type is linear, or polynomial of degree 1;
// the tasks 1..6 of any other series write one line saying they do not apply.

#include "drawpanel.h"

#include <QStringList>

// The tasks in the order of the window's task list (index = task number).
const QStringList &XYReportTasks();

// Appends the report of task (0..6) for every series of panel to report. alpha is the
// significance level (the caller keeps it within [1e-8, 1]); value the hypothesised coefficient
// of tasks 5 and 6. The caller checks that the panel holds more than 2 rows. A series whose curve
// the data cannot give (too few points in its type's domain, no finite factors) gets the line
// " Данните не са подходящи за този метод (type) X-Y" instead of its block.
void WriteXYDataReport(TDrawPanelData &panel, int task, QStringList &report, double alpha, double value);
