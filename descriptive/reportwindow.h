#pragma once
// TReportWindow: the frame of the analysis windows whose result is a text report - the
// correlation matrix, the chi-square test and proportions, and attribute agreement. The report
// `Memo1` (read-only rich text in Courier New, 12 pixels, no word wrap) fills the window; a
// settings panel (hidden until "Настройки") stands beside it; the menus "&Файл", "&Редакция" and
// the product menu, the report's pop-up menu and the main toolbar's Save, Print and Copy buttons
// serve the report. The windows' column lists are fixed arrays (AnalysisWindow.h).

#include "AnalysisWindow.h"
#include "windowdialogs.h"

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The File menu of a report window (also the basic statistics window's): "&Нов" (F3), "&Отвори"
// (F4), the recent files, "&Запиши резултатите в текстов файл" (F2, save), "Отпечати !" (Ctrl+P,
// print), "Настройка на принтера ...", "&Затвори статистическия анализ", "Изход от Orvex".
void SetReportFileMenu(QMenu *fileMenu, QObject *context, std::function<void()> save, std::function<void()> print);

class TReportWindow : public TFixedListWindow {
  Q_OBJECT
public:
  TReportWindow(QWidget *parent, const QString &caption);

  // Replaces the report by lines and shows its first line.
  void SetReport(const std::vector<std::string> &lines);
  // The report's lines (tests read them).
  QStringList ReportLines() const;

  // Report commands.
  void Savetotextfile1Click();
  void N5Click();
  void SelectAll1Click();
  void Copy1Click();
  void N2Click();
  // Shows and hides the settings panel.
  void SettingsClick();
  void CancelSettingsClick();
  void FormActivate() override;

  TWindowDialogs Dialogs;
  QTextEdit *Memo1;
  QWidget *SettingsPanel;
  QPushButton *Settings;
  // "Приеми" and "Откажи" of the settings panel and the hidden "Преизчисли!" of the bottom panel
  // (nullptr in windows that have none).
  QPushButton *AcceptSettings = nullptr, *CancelSettings = nullptr, *RecalcButton = nullptr;
  QMenu *ReportMenu;

protected:
  // The settings panel's layout (the windows add their fields) and the row of the bottom panel.
  QVBoxLayout *SettingsLayout;
  QHBoxLayout *BodyLayout, *BottomLayout;
  // "Приеми" (runs accept) and "Откажи" (hides the panel) at the end of the settings panel.
  void AddAcceptCancel(std::function<void()> accept);
  // The hidden "Преизчисли!" beside "Настройки".
  void AddRecalcButton(std::function<void()> recalc);
  // A field that accepts digits, ',', '.', Backspace and Enter only.
  static QLineEdit *NumberEdit(QWidget *parent, const char *name, const QString &text);
};
