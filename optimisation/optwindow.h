#pragma once
// TOptimization: the optimisation window (caption "Оптимизация"). The user picks the variables'
// bounds and start values, the method and its settings, runs one step or a sequence of steps
// (".optseq" files), reads the log, the history charts and the Pareto front, and puts the
// results of a user point file back into the data table.
//
// The window drives the optimisation engine TOptEngine (Optimization.h), which it holds through a
// shared pointer so that a run in progress survives the window being closed under it (the run
// then stops at its next check and touches the window no more). Callers that only evaluate or
// search (hidden windows) fill the model lists and the job and call the engine through Engine().
//
// Pages: "Оптимизация" (log, method, variables, Optimise), "Последователност" (step editor),
// "Визуализация" (charts), "Настройки" (chart colours, trace switches, log length).

#include "AnalysisWindow.h"
#include "Optimization.h"
#include "olib.h"
#include "olibdraw.h"
#include "modelsource.h"
#include "optsetup.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
class QRadioButton;
class QTabWidget;
class QFont;
class QMenu;
class QAction;

namespace ox::chart {
class TRChart;
class TColSel;
}

// What a window that uses the optimisation hands over (deep copies of its models).
struct TOptimizationCall {
  QString CallerTag = QStringLiteral("cont3dbutton");  // "cont3dbutton", "DOptimal", "DOptRecursive", ...
  QString HostTag = QStringLiteral("cont3d");          // "cont3d" or empty
  // Objective models (the first defines the variables and, unless SearchLower/SearchUpper say
  // otherwise, their bounds), constraint models, every model of the caller's selection.
  std::vector<Tinput_structure> Objectives, ConstraintModels, AllModels;
  // Bounds of the search, 1-based (empty: the first objective's "lvar"/"uvar"). The
  // response-surface window passes its plot's axis limits here, so that a model coded over its
  // own limits keeps them as its coding.
  TDataVector SearchLower, SearchUpper;
  // The coding model of the coding dialog (a copy of the caller's; when NVars is 0 the first
  // objective is used) and the states of the boxes "Кодирани" and "Натурални".
  Tinput_structure CodingModel;
  bool Coding = false, Decoding = false;
  oxgrid::GridData *DataGrid = nullptr;  // not owned; may be null
  bool Interactive = true;               // the point log is written (the charts need it)
  bool *MainStop = nullptr;              // the program's stop flag; may be null
  // The folder the window works in (TOptimization::SetFolder): the caller's document's folder.
  // Empty: the process's current folder when the window is made.
  QString Folder;
};

class TOptimization : public TAnalysisWindow {
  Q_OBJECT
public:
  explicit TOptimization(QWidget *parent = nullptr);
  ~TOptimization() override;

  // ---- Callers' entry points ----
  // Opens the window for a caller's models the way the response-surface window's "Оптимизация"
  // button does: owned by owner, a tool window no larger than owner's top-level window less 50
  // pixels each way, centred on the screen, application-modal, set up and shown; the call returns
  // at once. The user runs the optimisation; "Върни" (or closing the window) closes it, and
  // onReturn (may be null) then receives a copy of the window's job once: BestPoint[1..nvars] and
  // BestObjective are the best point and value, vars the last point. The window frees itself
  // when closed. Returns null when the call holds no objective.
  static TOptimization *OpenForCaller(QWidget *owner, TOptimizationCall call,
                                      std::function<void(const TOptStruct &job)> onReturn);
  // A window never shown that serves as the engine of a caller (the design window's D-optimal
  // designs, the response-surface window's grid evaluation): set up from the call's models
  // (CurrentJob holds their bounds, start values, names and levels, and no best point yet), its
  // stop flag cleared. The caller fills a job (start from a copy of CurrentJob) and calls Engine().ScanSearch, RandomSearch,
  // UserFileSearch, NSGASearch, Optimize or EvaluatePoint, then reads the job's BestPoint and
  // BestObjective. When the set-up refuses the models, SetupMessage() says why.
  static std::unique_ptr<TOptimization> CreateEngine(TOptimizationCall call);
  // Frames the window as a caller's tool window and shows it: application-modal, freed when
  // closed, its own menu bar whose Close closes it (the main window's document commands hidden),
  // no larger than owner's top-level window less 50 pixels each way, centred on the screen.
  void ShowAsToolWindow(QWidget *owner);
  // The log line of a refused set-up; empty after a good one.
  std::string SetupMessage() const { return Setup.Ok ? std::string() : Setup.Message; }

  // ---- What the caller sets before the window works ----
  QString CallerTag;       // "menu", "cont3dbutton", "KrigTuneButton", "DOptimal", ...
  QString HostTag;         // "cont3d", "kriggui", "modelfunction" or empty
  QString PointFileName;   // the user point file (method USERFILE when not empty)
  QString FileNameText;    // the user file field Edit8
  int MethodCode = 5;
  bool Interactive = false;
  // Objective models (the first defines the variables), constraint models, every model of the
  // caller's selection (deep copies).
  std::vector<Tinput_structure> Objectives, ConstraintModels, AllModels;
  // The caller's bounds of the search (TOptimizationCall::SearchLower/SearchUpper).
  TDataVector SearchLower, SearchUpper;
  oxgrid::GridData *DataGrid = nullptr;  // the data window's grid (not owned)
  // The main window's stop flag (may be null).
  bool *MainStop = nullptr;
  // The caller's return (the response-surface window, "cont3dbutton"): receives a copy of the job
  // once when the window closes (that window lists the best point and offers to mark it); may be
  // null.
  std::function<void(const TOptStruct &job)> OnReturnJob;
  // Where the models come from (the data window's model columns); may be empty. Every run takes
  // the models as they stand then: changed models with the same variables replace the window's
  // (its bounds, start values and method stay); models whose variables changed set the window up
  // again, and the run waits for the user's next press.
  TModelSource ModelSource;

  TOptEngine &Engine() { return *engine_; }
  // The folder the window's computations work in (absolute): the folder of the document the
  // window was opened for, set by its caller before the window works; until then the process's
  // current folder when the window was made. The log files (PointLogFile, LogFile) are made
  // there, the relative names of the user point file (Edit8), the sequence file (Edit7) and the
  // database are taken from there, and each run hands it to the engine (TOptEngine::Folder), so
  // that a document opened meanwhile moves nothing of a run.
  const QString &Folder() const { return folder_; }
  void SetFolder(const QString &folder);
  // name taken from Folder(): a relative name becomes a path in it; an absolute or empty name
  // stays as it is.
  QString InFolder(const QString &name) const;
  // The window's evaluation database: the database of the models that name none of their own
  // ("dbfile"); both switches are checked when the name is not empty.
  void SetDatabaseFile(const QString &name);
  // The databases the window's models name ("dbfile"; objectives, constraints, then the models
  // they refer to), each once. Each model looks its points up in its own and adds its rows there
  // (TOptEngine::ModelDatabase); the engine switches the database on again before every lookup
  // (also after the user unticked "Използвай данните") until lookups prove slower than the
  // evaluations.
  std::vector<std::string> ModelDatabases() const;
  // After the model lists are set: with a model that names its database both switches are
  // checked; the database field shows the models' databases and the window's own.
  void ApplyModelDatabases();
  // The database field, the two switches and the note beside them, from the engine's state.
  void ShowDatabaseState();
  // Fills DBNoteLabel from the engine's database state (shown with the database controls).
  void ShowDatabaseNote();
  // Evaluates the points of a point file into job (the engine's batch evaluator).
  void EvaluateFile(const QString &fileName, TOptStruct &job);

  // ---- Window state ----
  TOptStruct CurrentJob;
  TOptStruct UserFileJob;
  std::vector<TOptStruct> Steps;
  Tinput_structure CodingModel;
  bool Running = false;
  bool LimitsEdited = false;
  // The names of the point log and the log file, in Folder() (see InFolder).
  QString PointLogFile, LogFile;
  // Paths of the files deleted when the window goes.
  std::vector<std::string> TempFiles;
  std::string ResultHeader;
  TDataVector MixtureIndices, MixtureStarts;
  TDataMatrix Markers;
  TDataMatrix ParetoFront;
  ox::chart::TContourPalette ContourPalette;
  int LayerColumn1 = 0, LayerColumn2 = 0;
  optwin::TSetupResult Setup;
  bool Stopped() const { return engine_->Stop; }

  // ---- Commands ----
  void FormActivate() override;
  void FillLimitBoxes();
  void FillOptionsBoxes();
  void ComboBox1Change();
  void CheckListBox1Click();
  bool Edit1Exit(QLineEdit *edit);
  void Edit2Exit();
  void Office97Button7Click();
  void IndepCheckBoxClick();
  void Edit5Change();
  // "Оптимизирай !": starts a run, or asks the running one to stop.
  void Office97Button1Click();
  // Appends the steps of the file named in Edit7 to Steps (false when it cannot be read).
  bool LoadSeqtoMem();
  void ReplotClick();
  void DelMarkersClick();
  void PrintMarkersClick();
  // Adds (or, near an existing one, removes) the marker nearest to a pixel of a chart.
  void ToggleMarker(bool variablesChart, QPoint pixel);
  // Clipboard copies; natural: pseudo-components converted to natural components.
  void CopyMarkerVarsClick(bool natural);
  void CopyMarkerFuncClick();
  void CopyOptVarsClick(bool natural);
  void CopyOptFuncClick();
  void CopyParetoVarsClick(bool natural);
  void CopyParetoFuncClick();
  // Save of the log view (txt) or the TAB export of every evaluated point (xls filter).
  bool SaveToFile(const QString &fileName, bool tabExport);
  // "Запиши във файл": the save dialog, then SaveToFile; a name typed without an extension gets
  // the extension of the chosen filter (".txt" or ".xls").
  void SaveToFileClick();
  // The save dialog (replaceable in tests): the chosen file name (empty: cancelled) and, in
  // filter, the filter chosen.
  std::function<QString(QString &filter)> ChooseSaveFile;
  void CopyToClipBoardClick();
  void PrintClick();
  // "Настройки (цвят, шрифт, др.)" (the log's pop-up) and "Настройки (цвят, шрифт, .. др)" (the
  // window's "&Редакция"): the font dialog; the chosen font applies to the log view.
  void OptionsClick();
  // The font dialog (replaceable in tests): true with font changed when a font was chosen.
  std::function<bool(QFont &font)> ChooseFont;
  // The log view's pop-up menu.
  QMenu *LogPopupMenu = nullptr;
  void RetToAppClick();
  // The write-back panel's "OK".
  void RetToAppOKButtonClick();
  void LayerFunctionClick(int layer, QAction *item);
  // Settings panels.
  void settingsClick();
  void ga_settings_OKClick();
  void NumIO1Change();
  void grad_settings_okClick();
  void dirfuncsClick();
  void minmaxgroupClick();
  void dirsettings_buttonClick();
  void SpeedButton3Click();
  // Database file choice after the dialog (the chosen name; empty when cancelled).
  void ChooseDatabaseFile(const QString &name);
  void CodingClick();
  void DecodingClick();
  // Shows the coding dialog (TCoDecoding) with the window's coding model and the job's bounds.
  void OpenCodingDialog(const QString &caption);
  // Runs the coding dialog instead of its modal loop (tests); null: the dialog is shown modally.
  std::function<void(class TCoDecoding &)> CodingDialogRunner;
  // The folder the step-file dialog "Зареди последователност" starts in: the main window's
  // working folder, or the installation's "primeri/optseq" when it exists, or its
  // "examples/optseq" when that exists (the last one found wins).
  static QString SequenceFolder();
  // The step-file dialog starting in a folder; returns the chosen file (empty: cancelled).
  // Replaceable (tests).
  std::function<QString(const QString &startFolder)> ChooseSequenceFile;
  // Step editor.
  void AddStepClick();
  void DeleteStepLineClick();
  void UpButtonClick();
  void DownButtonClick();
  void ClearStepsClick();
  bool SaveStepsTo(const QString &fileName);
  bool LoadStepsFrom(const QString &fileName);
  void ListBox3Click();
  void NewChangeClick();
  void NextStepClick();
  void PrevStepClick();
  void DeleteChangeClick();
  void ComboBox3Change();

  // ---- Controls (objectName as named) ----
  QTabWidget *PageControl1;
  QPlainTextEdit *RichEdit1;
  QLineEdit *DIRCTNEdit, *Edit5, *Edit7, *Edit8, *Edit1, *Edit2, *Edit3, *Edit4;
  QComboBox *ComboBox1;
  QPushButton *settings, *dirctnsettingsbutton, *SpeedButton1, *SpeedButton3, *Office97Button7, *Office97Button5,
      *RetToApp;
  QLabel *DBfilename_IN_Edit, *Label6, *StepLabel, *StepCountLabel, *StartLabel;
  // Beside "Използвай данните": why the box does not stay as the user left it (the model's
  // "dbfile" switches the database on again, or slow lookups switched it off); empty otherwise.
  QLabel *DBNoteLabel;
  QCheckBox *UseDB, *SaveDB, *Coding, *Decoding, *IndepCheckBox;
  QListWidget *CheckListBox1, *ListBox1;
  QProgressBar *ProgressBar1;
  QGroupBox *gasettings, *gradsettings, *dirctnsettings, *userfilesettings, *ReturnToTablesettings;
  QSpinBox *NumIO1, *NumIO2;
  QDoubleSpinBox *NumIO3, *NumIO4, *NumIO5, *NumIO6;
  QComboBox *OpTypeComboBox;
  QDoubleSpinBox *AdvSpinEdit1, *AdvSpinEdit2, *AdvSpinEdit3, *AdvSpinEdit4, *AdvSpinEdit5;
  QRadioButton *GradForward, *GradCentralButton;
  QListWidget *dirfuncs;
  QRadioButton *MinButton, *MaxButton;
  QCheckBox *RetVariables, *RetConstraints, *RetObjectives;
  // Step editor.
  QListWidget *ListBox3, *ListBox2;
  QComboBox *ComboBox3, *StepMethodBox, *StepDirectionBox;
  QLineEdit *Edit6;
  QLabel *ChangeLabel, *StepsLabel, *ValueLabel;
  int ChangeIndex = -1;
  int StepCounter = 0;
  // Charts. RChart1: the colour legend above the variables chart (bottom scale: layer 1, top
  // scale: layer 2), shown while a colour layer is set.
  ox::chart::TRChart *Vis1, *vis2, *RChart1;
  QListWidget *varslistbox, *objslistbox;
  QPushButton *Replot, *DelMarkers, *PrintMarkers;
  QLabel *StatusBar1, *PointLogLabel, *WaitPanel;
  QMenu *LayerMenu1, *LayerMenu2;
  // Settings page. The three colours start at the ends and the middle of the default scale; a
  // change rebuilds ContourPalette (BuildThreeColourPalette) for the layers and the legend.
  ox::chart::TColSel *CSLow, *CSMid, *CSHigh;
  void ColourScaleChange();
  QCheckBox *OnlyBestFunction, *OnlyBestVariables;
  QSpinBox *ResetLogIterations;
  QMenu *EditMenu;
  QAction *CopyMarkerVarsNatural, *CopyOptVarsNatural, *CopyParetoVarsNatural, *CopyMarkerVars, *CopyOptVars,
      *CopyParetoVars;

  // Writes a line to the log view and the log file / to the log view only.
  void Log(const std::string &line);
  void LogView(const std::string &line);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildPage1();
  void BuildPage2();
  void BuildPage3();
  void BuildPage4();
  void BuildMenus();
  void ConnectEngine();
  void TakeCall(TOptimizationCall &call);
  void RunSetUp();
  // The engine's copies of the model lists.
  void CopyModelsToEngine();
  // The evaluation-database controls, shown as Setup says.
  void ShowDatabaseControls();
  // Asks ModelSource before a run; false when the run must not start (the models cannot be read,
  // or their variables changed and the window was set up again).
  bool TakeCurrentModels();
  void SyncModelVectors();
  int Selected() const;
  void RefreshIterations();
  void HidePanels();
  void ShowStepControls(bool show);
  void BuildLayerMenus();
  void DeleteTempFiles();
  void PlotMarkers();
  // The colour legend of the layers set, over the point log's ranges lo/hi.
  void DrawLayerLegend(const TDataVector &lo, const TDataVector &hi);
  TDataVector Natural(const TDataVector &point) const;
  void CopyText(const std::string &text);
  // The constraint values and then the objective values of rows laid out as the point log from
  // position first (the constraints), the feasibility flag between them.
  TDataMatrix FunctionColumns(const TDataMatrix &rows, int first) const;

  std::shared_ptr<TOptEngine> engine_;
  QString folder_;
  // Gives the log files new names in Folder(), deleting the files of the former names.
  void NameLogFiles();
  struct LogBuffer;
  std::shared_ptr<LogBuffer> log_;
  bool setUpDone_ = false;
  bool drawing_ = false;
  bool stopDrawing_ = false;
  QString remembered_;
  std::string gaPanelError_;
  int plotVar_[2] = {-1, -1}, plotObj_[2] = {-1, -1};
};
