#pragma once
// The text report of an ANOVA panel, which also prepares what its plots draw: the panel's data
// is refreshed, the analysis of variance (anova.h) runs on the last response by the factors with
// the chosen interactions, and the report lists the factors, the analysis-of-variance table with
// F tests and R-sq, confidence intervals of the means by factor level or by combination of
// levels (with each group's own standard deviation or the residual one), Bonferroni intervals
// for the standard deviation of each combination, Bartlett's test and Levene's test (mean- and
// median-centred) of equal variances, and the analysis's own messages. The interval limits are
// stored in the record's LevelLow and LevelHigh ([level][factor] for the level intervals,
// [combination][0] for the others); a limit that is not defined is MissingValue.
//
// Bartlett's statistic (Snedecor & Cochran, Statistical Methods, 8th ed., 13.3) uses the pooled
// within-combination variance sum (n_c - 1) s_c^2 / (N - K); it is computed only when every
// combination has at least two observations. Levene's statistic is the one-way F of the absolute
// deviations from the combination means (medians: Brown-Forsythe).

#include "drawpanel.h"

#include <QStringList>

// The confidence label of level alpha: (1 - alpha) 100 with up to six significant digits, "%"
// and a blank ("  95% ").
QString ConfidenceLabel(double alpha);

// Appends the report to report. When the design cannot carry the chosen interactions they are
// switched off in the record's InterSelect and the report is that of the analysis without them,
// headed by the notice "*** Поради неподходящи данни, взаимодействията се изключват" and the
// analysis's lines that name the cause (kept in the panel's AnovaNote for the reports that follow
// while no pair is chosen). PlotType gets the
// confidence suffix of the interval plots. alpha lies in [1e-8, 1] (the caller checks).
void WriteAnovaReport(TDrawPanelData &panel, QStringList &report, double alpha);
