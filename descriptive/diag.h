#pragma once
// TDform: the scatter diagram window. It plots the pairs of one X column (the first data column)
// and one Y column (the first subgroup column), fits the least-squares line to the pairs inside
// the plotted range and draws it with its confidence and prediction bands. Attribute columns
// stratify the pairs: the tree of levels edits the filter of the current chart; page
// "Разслояване" shows one small chart per cell, each with a filter of its own; page
// "Информация" holds the settings and the seven statistics tasks.
//
// The launcher sets AnalysisGrid, the three column lists (variant arrays 1..count) and their
// counts and calls Start. One hidden instance also lives from start-up. Drawing:
// scatterdiagram.h; tasks: scattertasks.h; filter: levelfilter.h; strata grid: stratalayout.h.

#include "AnalysisWindow.h"
#include "chartwindow.h"
#include "levelfilter.h"
#include "scatterdiagram.h"
#include "stratalayout.h"
#include "windowdialogs.h"

#include <QStringList>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class THistImage;

class TDform : public TVariantListWindow {
  Q_OBJECT
public:
  explicit TDform(QWidget *parent = nullptr);

  void Start() override;
  // The pairs of ActiveChart's filter into PointX/PointY (then FillInfo).
  void ExtractData();
  void FillInfo();
  // One chart of the current pairs into the rectangle of image.
  void Razsejvane(QImage &image, int left, int height, int width, int top);
  void NotEnoughData(QImage &image, int left, int height, int width, int top);
  // Redraws the current page: the main chart, or every small chart.
  void Stratification();
  void RadioClick();
  void Statistica();
  bool PageControl2Changing();
  void PageControl2Change();
  void TreeView1Click(QTreeWidgetItem *item);
  void Image2MouseDown(int x, int y, bool rightButton);
  void Image1MouseMove(int x, int y);
  void FormResize();
  void Print1Click();
  void Copy1Click();
  void SaveasBitmap1Click();
  void FormActivate() override;

  TWindowDialogs Dialogs;
  int SourceRows = 0;
  // The pairs kept by the last ExtractData and the names of X and Y.
  std::vector<double> PointX, PointY;
  int PointCount = 0;
  QString XName, YName;
  TStrataRows LevelFilter;
  TLevelTree LevelTree;
  QString ActiveChart = QStringLiteral("1");
  // Results of the chart drawn last.
  TScatterResult LastChart;
  double ScaleX = 0, ScaleY = 0, XMin = 0, YMin = 0;
  int FutureCount = 0;
  TStrataLayout Layout;
  int SelectedColumn = 0, SelectedRow = 0;
  bool Highlighted = false, KeepHighlight = false, RedrawOnFilter = false;
  TScatterLooks Looks;
  // The information text of the chart drawn last; it ends with the notice of the pairs left out.
  QStringList InfoLines;

  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7;
  THistImage *Image1, *Image2;
  QTreeWidget *TreeView1;
  QLabel *TreeLabel, *SelectionLabel, *StatusText;
  QProgressBar *ProgressBar1;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit8, *Edit10;
  QLabel *Label4, *Label5;
  QComboBox *ComboBox1;
  QCheckBox *Trline, *Cbands, *Pbands, *Grid, *gr3box, *ShowNames, *AutoScaleXCheckBox, *AutoScaleYCheckBox;
  QGroupBox *StrataBox;
  QTextEdit *Memo1;
  QPushButton *Button1;
  QLineEdit *XminEdit, *XMaxEdit, *YMinEdit, *YMaxEdit;
  QMenu *ImageMenu, *MemoMenu;
  // The marker items of the pop-up (S1..S5) and of the main menu (C1..C5).
  std::vector<QAction *> MarkerItems;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::vector<double> rowX_, rowY_;
  // Left out of the pairs: the texts of the X column below its first empty cell, which ends the
  // rows read, and the rows the last ExtractData dropped for an empty or non-numeric cell.
  long long belowBlank_ = 0, droppedRows_ = 0;
  // The notice of those (LeftOutRowsNotice; empty when none).
  QString LeftOut() const;
  bool started_ = false, pageGuard_ = false;
  int lastPage_ = 0;
  QString enteredText_;
  void BuildControls();
  void BuildMenus();
  void AddLookCommands(QMenu *menu, const char *markerPrefix);
  void LookChanged();
  TScatterSettings GatherSettings() const;
  void DrawCell(int column, int row);
  void InvertCellOf(int column, int row);
  QImage &CurrentPicture();
  void EditEnter(QLineEdit *edit);
  void EditExit(QLineEdit *edit);
  void LayoutControls();
};
