#pragma once
// The design window "Планиране на експеримента": a modal wizard over TDoeWizard (pages, method,
// counts, composite settings, levels and bounds), the build command with its Stop states, the
// D-optimal growth and exchange, the design grids with their files, shuffling and the transfer into
// the current data window, the 2-D preview and the Info page. Created on first use and kept.
#include "DOptimal.h"
#include "DesignGenerator.h"
#include "DoeWizard.h"
#include "GridData.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QAction;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QWidget;
class QImage;
class QMenu;
class TDoeHistory;
class TDoeScatter;
class TContPlots3d;
namespace ox::chart {
class TRot3D;
}
namespace oxgrid {
class GridView;
}

class TDoeForm : public QDialog, private TDesignProgress, private IDoeDialogs {
  Q_OBJECT
public:
  explicit TDoeForm(QWidget *parent = nullptr);
  ~TDoeForm() override;

  // The installation folder (where the LP-tau library is); set by the main window.
  std::string InstallDir;
  TDoeWizard W;

  // ---- Grids (two fixed rows, the second with the names, one fixed column) ---------------------
  oxgrid::GridData Preview, InitialDesign, Plan1, Plan2, Candidates, SimplexEdges;
  // Number of leading preview rows that formed the initial design of the last D-optimal build.
  int StartRunCount = 0;

  // ---- Commands ---------------------------------------------------------------------------------
  void NewDOEClick();                    // "Нов план"
  void NextClick();                      // "Напред >"
  void BackClick();                      // "< Назад"
  void Button1Click();                   // "Състави плана" / "Стоп" / "Спри размяната"
  void ClearPreviewClick();              // "Изтрий"
  void RandomizeRowsClick();             // "Рандомизирай редовете"
  void TransferClick();                  // "-> в таблицата ..."
  // Saves a grid under a name by filter (1 CSV, 2 ".oxl", 3 text); failures are shown.
  bool SaveGrid(const oxgrid::GridData &grid, const std::string &name, int filterIndex);
  // The save dialog, then SaveGrid.
  void SaveGridAs(const oxgrid::GridData &grid);
  // Loads a design file into a grid; failures are shown and leave the grid as it was.
  bool LoadGrid(oxgrid::GridData &grid, const std::string &name);
  void ConvertToNaturalClick(bool checked);
  // "Изчертай контури на дисперсията": the prediction-variance plot of the preview's design for
  // the chosen terms, embedded in the page "Контури" until the page is left.
  void ContourPlotButtonClick();
  QPointer<TContPlots3d> VariancePlot;
  // Redraws every grid view and the level tables from the state.
  void RefreshViews();

  // ---- Controls (object names as the window's controls are named) -----------------------------
  QTabWidget *AdvPageControl1, *AdvPageControl2, *AdvPageControl3;
  QButtonGroup *RadioGroup1, *RadioGroup2, *SearchMethod, *GenMethod;
  QSpinBox *nvars, *nruns, *nvarsmix, *modelordermix, *nrunsmix;
  QSpinBox *Cuberepetitions, *CenterPoints, *CenterPoints2, *StarPointsRepetitions, *MaxExchanges, *ExchangeRows;
  QLineEdit *StarPointAlpha;
  QComboBox *Fraction;
  QCheckBox *Blocking, *Rotatable, *MixturesDOECheckBox1, *MixturesDOECheckBox2, *AddCentralDesign, *Exchange;
  QCheckBox *ConvertToNatural;
  QLabel *Label15, *Label25, *Label16, *CurrentVariance, *CurrentDet, *NrOfRuns, *NExch;
  // The panel of a running enumeration (shown while the generator runs): "Намерен брой опити" with
  // the runs accepted so far (Label35) and "Процент проверени комбинации " with the share of the
  // level combinations visited (Label33).
  QWidget *AdvPanel6;
  QLabel *Label35, *Label33;
  QListWidget *ListBox2, *ListBox3;
  // The variables of the 2-D and 3-D previews (item k is variable k + 1); filled by a build and
  // a new design, the first two and three checked.
  QListWidget *VariablesCheckBox, *VariablesCheckBox3d;
  QTableWidget *LevelTable, *NlevelTable, *limits;
  QTextEdit *RichEdit1, *InfoRE;
  QPushButton *CatalogueButton, *Office97Button7, *Office97Button1, *Office97Button2, *CloseButton, *NewDOE, *ContourPlotButton;
  QProgressBar *AdvProgress1;
  // Progress of a running D-optimal search, shown every second: "Label16" and the bar.
  QTimer *Timer1;
  // The evaluations of the running search step; empty while no search runs.
  std::function<int()> SearchEvaluations;
  void Timer1Timer();
  // The grid the clipboard commands act on: the design grid last pressed with the mouse, or whose
  // copy or paste button was used; none after a page or sub-page change.
  oxgrid::GridData *PopupGrid = nullptr;
  // "Избери цялата таблица" (Ctrl+A), "Копирай в клипборда" (Ctrl+C), "Нанеси от клипборда"
  // (Ctrl+V) on PopupGrid: the grids' pop-up menu. The keys work in a design grid that has the
  // focus (it becomes PopupGrid); any other control with the focus keeps them for itself.
  QAction *SelectAllMenuItem, *CopyMenuItem, *PasteMenuItem;
  void SelectAllMenuItemClick();
  void CopyMenuItemClick();
  void PasteMenuItemClick();
  oxgrid::GridView *previewsg1, *InitialDesignView, *AdvStringGrid1, *AdvStringGrid2, *CandidatePointsView,
      *SimplexEdgesView;
  QLineEdit *InitialFileName, *Plan1FileName, *Plan2FileName, *CandidateFileName, *SimplexFileName;
  TDoeScatter *RChart2;
  TDoeHistory *RChart1; // the history of the D-optimal steps on the page "Информация"
  // The chart that last received a mouse-up (RChart1, RChart2 or Rot3D1); the copy command acts on it.
  QWidget *LastChart = nullptr;
  // "Копирай в клипборда" of the charts' pop-up: LastChart as a picture.
  void RChartCopyClick();
  // The picture of a chart on white, drawn directly into an image.
  QImage ChartImage(QWidget *chart) const;
  // The bounds table's pop-up: "Вземи граници от :", a separator and the model columns of the
  // current data window ("name(:-column-:)").
  void BoundsMenuPopup(QMenu &menu);
  // Variable count, names and bounds from the model in column col of the current data window;
  // false (nothing changes) when the column cannot be read as a model.
  bool BoundsFromModelColumn(int col);
  QWidget *ContourArea;
  ox::chart::TRot3D *Rot3D1;

  // The window's close: while a design is built, the build is stopped and the window closes once
  // it has returned (the property "Busy" is set while a build runs).
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Showing the window points the main window's help at the design page.
  void showEvent(QShowEvent *event) override;

private:
  QFormLayout *countsLayout_ = nullptr, *dffLayout_ = nullptr, *mixLayout_ = nullptr;
  QWidget *simplexPage_ = nullptr;
  // The viewport of each design grid's view with its grid (a press there makes it PopupGrid).
  std::vector<std::pair<QObject *, oxgrid::GridData *>> gridViewports_;
  bool syncing_ = false;
  int shownSimplexRevision_ = 0;
  bool stopFlag_ = false, exchangeStop_ = false;
  // A build runs (nested builds counted); a close asked meanwhile is made once it has returned.
  int building_ = 0;
  bool closeAfterBuild_ = false;
  class TBuilding {
  public:
    explicit TBuilding(TDoeForm &form);
    ~TBuilding();
    TBuilding(const TBuilding &) = delete;
    TBuilding &operator=(const TBuilding &) = delete;

  private:
    QPointer<TDoeForm> form_;
  };
  TDataMatrix pseudoDesign_;
  void Pull();  // controls into W
  void Push();  // W into the controls
  void PushTables();
  void PushTablesLater();
  void PullTables();
  void UpdatePages();
  void FillCoefs();
  // The variables (from 1) whose columns of the candidate points or the initial design are marked
  // as mixture variables ("Тази променлива е смесева").
  std::vector<int> MarkedMixtureVariables() const;
  void BuildDoptimal();
  // The main window's help page (a page name of the help folder).
  void SetHelpPage(const char *page);
  // Empties "Дисперсия", "Детерминанта", "Брой опити" and "Размяна" (a new design is on its way).
  void ClearStatusFields();
  void ShowPreviewRows(const TDataMatrix &rows, int firstRow, const std::vector<char> *protectedRows);
  void RedrawPreviewChart();
  void FillVariableChecks();
  // The pop-up menu of a design grid at the grid cell (col, row).
  void GridMenu(oxgrid::GridData &grid, int col, int row, const QPoint &globalPos);
  void CloseVariancePlot();
  // Candidate points pasted or loaded: they give the variable count, and the initial design
  // takes their grid's size and colours.
  void CandidatesChanged();
  void SetCaptionState(const QString &caption, bool enabled = true);
  QWidget *GridPage(oxgrid::GridData &grid, oxgrid::GridView *&view, QLineEdit **fileName, const QString &title);
  // TDesignProgress
  void Started(int32_t maximum) override;
  bool StopRequested() override;
  void Visited(int64_t visited, int32_t accepted, const std::string &shareText) override;
  void Finished(bool stopped) override;
  // IDoeDialogs
  void Message(const std::string &text) override;
  std::string Ask(const std::string &line1, const std::string &line2, const std::string &button1,
                  const std::string &button2) override;
  // Asks whether bounds that leave out some of the design's values are widened to hold them.
  bool AskWidenBounds();
};
