#pragma once
// The process-control windows as the data window's launchers make them. The window classes are
// in conchwindows.h; this header names none of the computation's types, so that it can stand
// beside the descriptive windows' headers.
class QWidget;
class TAnalysisWindow;

TAnalysisWindow *NewConchWindow(QWidget *parent);
TAnalysisWindow *NewConchpWindow(QWidget *parent);
TAnalysisWindow *NewRRWindow(QWidget *parent);
