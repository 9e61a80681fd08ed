#pragma once
// The collection page: one tab of the main window ("Колекция") on which result panels taken out
// of interpolation and ANOVA windows are laid out side by side, selected, deleted, and copied,
// saved or printed together as one picture. The page belongs to the main window: it lives until
// its tab is closed or its last panel is deleted, whatever happens to the windows the panels
// came from. A panel keeps all it draws (drawpanel.h), so it needs nothing of its old window.

#include "AnalysisWindow.h"
#include "orvexpanel.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TCollectionForm : public TAnalysisWindow {
  Q_OBJECT
public:
  explicit TCollectionForm(QWidget *parent = nullptr);

  void Start() override;
  void FormActivate() override;
  // Takes panel (from another parent) onto the page: its chart handlers become the page's, its
  // charts zoom by mouse and get a white surround.
  void Adopt(TOrvexDrawPanel *panel);
  std::vector<TOrvexDrawPanel *> Panels() const;

  void UpdateVisibility();
  void DeletePlotButtonClick();
  void RChart1MouseDown(TSingleRchart *chart, Qt::MouseButton button, QPoint at);
  void RChart1MouseUp(TSingleRchart *chart, Qt::MouseButton button, QPoint at);
  void RadioGroup1Click(int index);
  void Edit10Enter();
  void Edit10Exit();
  void ResizeTimerTimer();
  void CopyTimerTimer();
  void SaveTimerTimer();
  void PrintTimerTimer();

  QPointer<TOrvexDrawPanel> Selected;
  QPoint PressPosition;
  QString PreviousColumns = QStringLiteral("2");

  QWidget *collectionpanel, *AdvPanel1;
  QPushButton *DeletePlotButton, *CopyCollectionButton, *SaveCollectionButton, *PrintCollectionButton;
  QGroupBox *GroupBox1, *GroupBox4;
  QLabel *Label12;
  QLineEdit *Edit10;
  std::vector<QRadioButton *> RadioGroup1;
  QTimer *CopyTimer, *SaveTimer, *PrintTimer, *ResizeTimer;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  int Columns() const;
};

// The collection page of the main window: the existing one, or (create) a new one on a new tab;
// nullptr when there is none and none can be made (no main window).
TCollectionForm *CollectionPage(bool create);
