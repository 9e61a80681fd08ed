#pragma once
// TDist: the distribution calculator. Eight small tasks, direct and inverse, for the normal,
// Student t, chi-square and F distributions; the answer in a field and a picture of the density
// with the tail area and of the distribution curve. A modal window created once at start-up and
// shown from the data window's menu; it takes no columns and writes nothing back. Closing it
// only hides it; the plotted range returns to the task's default at every activation.
//
// The computation (DistFun, DistCompute) is GUI-free; the window gathers the inputs, shows the
// answer and draws.

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <QPointer>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QRadioButton;
class QFrame;

// One task of the calculator: caption, label texts of the three inputs (null when hidden) and the
// default plotted range.
struct TDistTask {
  const char *Caption;
  const char *Label1, *Label2, *Label3;
  double XMin, XMax;
};
// The eight tasks, item 0..7.
const TDistTask &DistTask(int item);

// The function table: type 0 normal density, 1 normal lower tail, 2 normal quantile (lower
// tail), 3..5 Student t density, upper tail and upper-tail quantile, 6..8 chi-square, 9..11 F in
// the same order; degrees of freedom truncated to integers; any other type gives 0.
double DistFun(int type, double x, double df1, double df2);

// The result of one "Отговор": Ok with Answer (the shown value; for the inverse tasks also the
// value marked on the plot), or the range message of the first input that failed.
struct TDistAnswer {
  bool Ok = false;
  double Answer = 0;
  std::string Message;  // "<label> трябва да е между <lower> и <upper>"
};
// Checks the inputs of item (texts of Edit1..Edit3, through StrToFloatAny) and computes.
TDistAnswer DistCompute(int item, const std::string &e1, const std::string &e2, const std::string &e3);

// The picture: the density (tail area shaded) and the distribution curve of item's family over
// [xMin, xMax] with value marked, in an image of the given size.
QImage DrawDistPicture(int item, double value, double df1, double df2, double xMin, double xMax, int width, int height);

class TDist;

// The picture of the calculator: its bitmap, the dragged range marker, the mouse to the window.
class TDistImage : public QWidget {
  Q_OBJECT
public:
  explicit TDistImage(TDist *owner);
  QImage Picture;
  int Marker = -1;  // x of the dragged marker line, -1 when none

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  TDist *owner_;
};

class TDist : public QDialog {
  Q_OBJECT
public:
  explicit TDist(QWidget *parent = nullptr);

  // Handlers as the window's description names them.
  void FormActivate();
  void RadioGroup1Click();
  void BitBtn1Click();
  void N1Click();  // copy the picture
  void N2Click();  // save the picture
  void N3Click();  // print the picture
  // Range by mouse: the markers sit at the plot's left and right ends.
  void imMouseDown(int x);
  void imMouseMove(int x);
  void imMouseUp(int x);

  int ItemIndex() const;
  void SetItemIndex(int item);

  double XMin = -4, XMax = 4;
  // Dialogs (tests replace them).
  std::function<QString()> ChooseSaveFile;
  std::function<bool(QPrinter &)> ChoosePrinter;

  TDistImage *im;
  QFrame *Bevel1;
  QGroupBox *RadioGroup1;
  QRadioButton *Items[8];
  QLabel *Label2, *Label3, *Label4;
  QLineEdit *Edit1, *Edit2, *Edit3, *output;
  QPushButton *TBXButton1, *TBXButton2;
  QMenu *PopupMenu1;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  double value_ = 0, df1_ = 1, df2_ = 1;
  bool computed_ = false;
  int dragging_ = 0;  // 0 none, 1 left marker, 2 right marker
  int dragX_ = 0;
  void Redraw();
  int PlotLeft() const;
  int PlotRight() const;
};

// The calculator of the program (created at start-up, owned by the application).
extern QPointer<TDist> Dist;
