/*
 * Builds and drives a tabbed optimisation window: method and limits with a log, an editor for step
 * sequences, charts of the evaluated points, and display settings. RunSetUp turns the models into
 * CurrentJob, the edit handlers keep changing that job, and the start button copies it into Steps,
 * runs each step through the engine and puts the result back into CurrentJob. The engine reports
 * through callbacks set in ConnectEngine, and the charts are drawn from the point log file instead
 * of from memory. A run and a chart redraw both let events through, so the window can be destroyed
 * in the middle of them; code after such a point checks a QPointer first, and the engine is held
 * by shared_ptr. Variables are 1-based throughout, while list rows, objectives and constraints are
 * 0-based.
 */
#include "optwindow.h"

#include "fieldtext.h"

#include "CodeDecode.h"
#include "ColSel.h"
#include "Dlg.h"
#include "FormulaEngine.h"
#include "RChart.h"
#include "GridStreams.h"
#include "SysUtils.h"
#include "msgbox.h"
#include "optresults.h"
#include "outil.h"
#include "shellhost.h"
#include "StdText.h"
#include "named.h"

#include <QAction>
#include <QActionGroup>
#include <QPrintDialog>
#include <QPrinter>
#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <utility>

using namespace optwin;

namespace {

using vcl::Q;
using vcl::S;
// One formatter for the limit boxes and the chart read-out, so a value restored after a rejected
// edit looks the same as when it was first shown.
std::string F(double v) { return FieldNumberText(v); }

// The name matters beyond style: several widgets are looked up later by findChild with the name
// given here or through Named, so renaming one means changing those lookups too.
QPushButton *Button(const QString &text, const char *name, QWidget *parent) {
  return Named(new QPushButton(text, parent), name);
}

// A directory with this name counts as absent, because isFile is true only for files (or links to
// them).
bool FileExists(const QString &name) { return QFileInfo(name).isFile(); }

}  // namespace

// The engine's lines for the log view, gathered and shown a batch at a time (when events are let
// through, and before the window writes a line of its own): a long run adds thousands of lines a
// second, and one insertion per line would cost more than the evaluations.
struct TOptimization::LogBuffer {
  // Turns null by itself when the text widget is destroyed. The engine's callbacks share this
  // buffer and can run after that, so each use tests the pointer first.
  QPointer<QPlainTextEdit> view;
  // Lines not shown yet. They are newer than everything in the view, which is why RemoveLast takes
  // from here first and why LogView flushes before it appends a line of its own.
  QStringList pending;
  // Joins the waiting lines into one text and appends it in a single insertion. The list is
  // emptied even when the view is gone, so a run that outlives its window does not pile up text.
  void Flush() {
    if (pending.isEmpty()) return;
    if (view) view->appendPlainText(pending.join(QLatin1Char('\n')));
    pending.clear();
  }
  // Removes the newest lines, first from the waiting list and then from the view. With 2 lines
  // waiting and a count of 5, both waiting lines go and 3 blocks are cut from the view.
  void RemoveLast(int count) {
    while (count > 0 && !pending.isEmpty()) {
      pending.removeLast();
      --count;
    }
    if (count <= 0 || !view) return;
    // Cutting starts at the end of the block before the removed ones. When the count covers the
    // whole document there is no such block, so the view is cleared instead.
    if (count >= view->document()->blockCount()) {
      view->clear();
      return;
    }
    // From the end of the block before the last count blocks (its line break included) to the end.
    QTextCursor c(view->document());
    // With blocks A, B, C, D and a count of 2: the cursor starts at the end of D, moves back two
    // blocks to the start of B with the selection kept, then to the end of B. What is selected is
    // the line break after B plus C and D, so A and B remain without an empty line after them.
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor, count);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  // Counts shown and waiting lines together, so the engine's line count does not depend on when
  // the last flush happened. An empty document still has one block and therefore counts as 1.
  int Lines() const { return (view ? view->document()->blockCount() : 0) + static_cast<int>(pending.size()); }
  // Both parts have to go: waiting lines left behind would appear in the emptied view at the next
  // flush.
  void Clear() {
    pending.clear();
    if (view) view->clear();
  }
};

// ---------------------------------------------------------------------------------------------
// Creation

TOptimization::TOptimization(QWidget *parent)
    : TAnalysisWindow(parent, QStringLiteral("Оптимизация")), engine_(std::make_shared<TOptEngine>()) {
  setObjectName(QStringLiteral("Optim"));
  HelpPageName = QStringLiteral("data-optim.htm");
  // Held as a replaceable function so that the two places which load a sequence ask through the
  // same hook, and another picker can be put in its place. An empty result means that nothing was
  // chosen.
  ChooseSequenceFile = [this](const QString &folder) {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Зареди последователност"), folder,
                                        QStringLiteral("Последователност за оптимизация (*.optseq)"));
  };
  // Has to be set before NameLogFiles, which creates its temporary name in this folder and
  // resolves the log names against it.
  folder_ = QDir::currentPath();
  NameLogFiles();
  // Built before BuildPage4, which takes the starting colours of its three selectors from this
  // palette.
  ox::chart::BuildContourPalette(ContourPalette);

  // Genetic-algorithm defaults.
  CurrentJob.ga_pcross = 0.9;
  // Must agree with the value the settings panel starts with (NumIO3 = 1). RunSetUp applies the
  // panel to the job, and ga_settings_OKClick reads a difference between the two as a probability
  // chosen by the user, which would set GaBinaryMutation as well.
  CurrentJob.ga_pmut = 1.0;
  CurrentJob.GaBinaryMutation = 0;  // per bit 1/(number of bits): the engine's default
  // Counted from 1, while the combo box counts from 0: type 1 is the first entry.
  CurrentJob.ga_crossovertype = 1;
  CurrentJob.ga_dicross = 10;
  CurrentJob.ga_dimut = 100;
  CurrentJob.ga_gen = 50;
  CurrentJob.ga_popsize = 50;

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  layout->addWidget(PageControl1);
  // The order of these calls fixes the tab numbers that other code relies on: 1 is the step editor
  // hidden by ShowStepControls, 2 the chart page whose opening triggers a redraw. ConnectEngine
  // comes after them because it needs the log view and the progress bar to exist.
  BuildPage1();
  BuildPage2();
  BuildPage3();
  BuildPage4();
  BuildMenus();
  ConnectEngine();
  // Idle is represented by a raised stop flag. The start button lowers it for a run and raises it
  // again at the end; CreateEngine lowers it for use without a visible window.
  engine_->Stop = true;
  RichEdit1->clear();
  LogView("*** Натиснете \"Оптимизирай\" за започване на изчисленията");
  // Labels that show names, paths and read-outs take the width they are given: a long variable
  // name or path must not make the window (and the main window holding its tab) wider.
  for (QLabel *l : {Label6, DBfilename_IN_Edit, PointLogLabel, StatusBar1}) {
    l->setMinimumWidth(1);
    l->setSizePolicy(QSizePolicy::Ignored, l->sizePolicy().verticalPolicy());
  }
  setMinimumWidth(655);
}

// Raises the stop flag first and then cuts the callbacks. A run in progress keeps its own
// reference to the engine, so the engine goes on until it notices the flag, without reaching into
// this object.
TOptimization::~TOptimization() {
  engine_->Stop = true;
  // The engine may outlive the window (a run in progress); it must not call back into it.
  engine_->LogView = nullptr;
  // ProcessMessages is left connected on purpose of need: it captures only the shared log buffer
  // and a clock, so it still works when the window is gone.
  engine_->RemoveLastLogLines = nullptr;
  engine_->LogLineCount = nullptr;
  engine_->ClearLogView = nullptr;
  engine_->Progress = nullptr;
  engine_->DatabaseSwitchesChanged = nullptr;
  // The text widget is a child and is destroyed only later, by the base class, so the QPointer
  // would still be set here. Clearing it by hand makes every later flush drop its lines.
  log_->view = nullptr;
  DeleteTempFiles();
  // Rows kept for databases that another process keeps locked go in now; those that still
  // cannot are named once the window is gone (or by the program's close, when it closes).
  engine_->Backlog->Close();
  // The application object is the context because this window is about to disappear; a timer bound
  // to the window would be cancelled with it. The zero delay moves the message to the event loop,
  // after the destructor has returned.
  QTimer::singleShot(0, qApp, [] {
    if (const std::string note = evaldb::TakeUnstoredMessage(); !note.empty()) ShowMessage(note);
  });
}

// Picks a fresh pair of log names, registers both for deletion and hands their full paths to the
// engine. The constructor calls it once, and SetFolder again for each change of folder.
void TOptimization::NameLogFiles() {
  for (const QString *name : {&PointLogFile, &LogFile}) {
    // The names are still empty on the constructor's call, so there is nothing to delete or to
    // take off the list.
    if (name->isEmpty()) continue;
    const std::string path = S(InFolder(*name));
    std::remove(path.c_str());
    TempFiles.erase(std::remove(TempFiles.begin(), TempFiles.end(), path), TempFiles.end());
  }
  // The logs are named after a temporary file of this process (its id and a random part in the
  // name), which is then removed: no other program's logs take these names.
  std::string temp = MakeTempFileName(S(folder_));
  // Only the unique name is wanted. If the temporary file were, for example, /work/ab12.tmp, the
  // folder and the extension are cut off and ab12 remains; the logs then become dbab12.txt and
  // logab12.txt. The second name is formed by replacing the first two characters of the first.
  std::remove(temp.c_str());
  temp = temp.substr(temp.find_last_of('/') + 1);
  const size_t dot = temp.rfind('.');
  if (dot != std::string::npos) temp.resize(dot);
  PointLogFile = Q("db" + temp + ".txt");
  LogFile = QStringLiteral("log") + PointLogFile.mid(2);
  // The order of these two insertions counts: the lines below read the last entry as the text log
  // and the one before it as the point log.
  TempFiles.push_back(S(InFolder(PointLogFile)));
  TempFiles.push_back(S(InFolder(LogFile)));
  engine_->LogFile = TempFiles[TempFiles.size() - 1];
  engine_->PointLogFile = TempFiles[TempFiles.size() - 2];
}

// Resolves a relative name against the window's folder, not the process's current directory, which
// may change meanwhile. An empty name stays empty; otherwise a missing name would turn into the
// path of the folder itself.
QString TOptimization::InFolder(const QString &name) const {
  if (name.isEmpty() || QDir::isAbsolutePath(name)) return name;
  return QDir(folder_).filePath(name);
}

// An empty folder stands for the current directory. If the absolute path is the one already in
// use, the function leaves at once, which keeps the present log files and their names.
void TOptimization::SetFolder(const QString &folder) {
  const QString absolute = QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath();
  if (absolute == folder_) return;
  folder_ = absolute;
  engine_->Folder = S(folder_);
  NameLogFiles();
}

// Moves the model lists out of the call, so afterwards the caller has to look at the window's
// members and not at the call; CreateEngine tests w->Objectives for that reason. Set-up is not run
// here: showing the window or CreateEngine does that.
void TOptimization::TakeCall(TOptimizationCall &call) {
  if (!call.Folder.isEmpty()) SetFolder(call.Folder);
  CallerTag = call.CallerTag;
  HostTag = call.HostTag;
  Objectives = std::move(call.Objectives);
  ConstraintModels = std::move(call.ConstraintModels);
  AllModels = std::move(call.AllModels);
  SearchLower = std::move(call.SearchLower);
  SearchUpper = std::move(call.SearchUpper);
  // A coding model without variables is treated as not given. RunSetUp then uses the first
  // objective as the coding model.
  if (call.CodingModel.NVars > 0) CopyInputStructure(call.CodingModel, CodingModel);
  Coding->setChecked(call.Coding);
  // The two boxes exclude each other and coding wins when a call asks for both. Setting them from
  // code does not emit clicked, so no coding dialog opens here.
  Decoding->setChecked(call.Decoding && !call.Coding);
  DataGrid = call.DataGrid;
  Interactive = call.Interactive;
  MainStop = call.MainStop;
  ApplyModelDatabases();
}

// Returns null when there is nothing to optimise. Otherwise the window deletes itself on closing,
// so the returned pointer is valid only until then, and closeEvent passes the last job to
// onReturn. The call is taken over before the window is shown because showing it starts the
// set-up.
TOptimization *TOptimization::OpenForCaller(QWidget *owner, TOptimizationCall call,
                                            std::function<void(const TOptStruct &job)> onReturn) {
  if (call.Objectives.empty()) return nullptr;
  auto *w = new TOptimization(owner);
  w->TakeCall(call);
  w->OnReturnJob = std::move(onReturn);
  w->ShowAsToolWindow(owner);
  return w;
}

// Turns the tab page into a modal tool window that destroys itself on close. The flags and the
// modality are set before show, since they take effect when the window is shown.
void TOptimization::ShowAsToolWindow(QWidget *owner) {
  setWindowFlags(Qt::Tool);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(QStringLiteral("Оптимизация"));
  // Its own menu bar in its frame (the main window's menus are out of reach while it is open);
  // its Close command closes it; the main window's document commands are not offered.
  if (QLayout *l = layout()) {
    l->setMenuBar(MainMenu1);
    MainMenu1->show();
  }
  if (QAction *close = MainMenu1->findChild<QAction *>(QStringLiteral("CloseItem"))) {
    // Drops every handler already attached to the command, so that it does nothing but close this
    // window.
    QObject::disconnect(close, &QAction::triggered, nullptr, nullptr);
    connect(close, &QAction::triggered, this, &QWidget::close);
  }
  for (const char *name : {"FileNewItem", "FileOpenItem", "Reopen", "FileExitItem"})
    if (QAction *a = MainMenu1->findChild<QAction *>(QLatin1String(name))) a->setVisible(false);
  // At least 900 x 650, but 50 smaller than the owner's window in each direction, and not below
  // the minimum width by 300. With an owner of 800 x 600 and a smaller size hint the result is 750
  // x 550; with an owner of 600 x 300 the limit of 550 x 250 is raised to 655 x 300.
  QSize size = sizeHint().expandedTo(QSize(900, 650));
  if (owner) {
    const QSize limit = owner->window()->size() - QSize(50, 50);
    size = size.boundedTo(limit.expandedTo(QSize(minimumWidth(), 300)));
  }
  resize(size);
  // Centres on the part of the owner's screen that is free of panels, or of the primary screen
  // when there is no owner.
  if (QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  // Leads through showEvent to FormActivate and so to RunSetUp; whatever the set-up reads must be
  // in place by now.
  show();
}

// Prepares a window that stays hidden, for callers that need the engine and the job alone. No show
// event arrives, so the set-up is called directly. The caller owns the result and finds a failure
// in Setup.Ok and Setup.Message.
std::unique_ptr<TOptimization> TOptimization::CreateEngine(TOptimizationCall call) {
  auto w = std::make_unique<TOptimization>();
  w->TakeCall(call);
  if (!w->Objectives.empty()) w->RunSetUp();
  else w->Setup.Message = "Необходима е поне една променлива";
  // A job copied from CurrentJob starts without a best point, as a step of the window does.
  w->CurrentJob.BestValue = kNoBestValue;
  w->CurrentJob.BestObjective = kNoBestValue;
  // The constructor leaves the stop flag raised, and there is no start button here to lower it
  // before the engine is used.
  w->engine_->Stop = false;
  return w;
}

// Wires the engine to the window. The callbacks capture the shared log buffer or a guarded pointer
// instead of the window; DatabaseSwitchesChanged is the exception, which is why the destructor has
// to clear it.
void TOptimization::ConnectEngine() {
  log_ = std::make_shared<LogBuffer>();
  log_->view = RichEdit1;
  QPointer<QProgressBar> bar(ProgressBar1);
  TOptEngine &e = *engine_;
  const std::shared_ptr<LogBuffer> log = log_;
  e.LogView = [log](const std::string &line) { log->pending.append(Q(line)); };
  e.RemoveLastLogLines = [log](int count) { log->RemoveLast(count); };
  e.LogLineCount = [log] { return log->Lines(); };
  e.ClearLogView = [log] { log->Clear(); };
  e.Progress = [bar](int position, int maximum) {
    if (!bar) return;
    // The maximum is kept at 1 or more, because a progress bar with the range 0 to 0 shows an
    // endless busy animation. It is set before the value, which is then limited to the new range.
    if (bar->maximum() != std::max(maximum, 1)) bar->setMaximum(std::max(maximum, 1));
    bar->setValue(std::clamp(position, 0, bar->maximum()));
  };
  // Pending events are let through at most every 40 ms: the window stays responsive (the stop
  // press, page changes) without repainting the log after every evaluated point.
  e.ProcessMessages = [log, clock = std::make_shared<QElapsedTimer>()] {
    // The clock is not valid before the first call, so that one goes through at once. Later calls
    // within 40 ms return without doing anything, and their log lines wait in the buffer.
    if (clock->isValid() && clock->elapsed() < 40) return;
    log->Flush();
    QCoreApplication::processEvents();
    // Restarted after the events were handled, so the time spent on them does not count towards
    // the next 40 ms and evaluation gets its full share.
    clock->start();
  };
  e.LogFile = S(InFolder(LogFile));
  e.PointLogFile = S(InFolder(PointLogFile));
  // The model's "dbfile" switched the database on again, or slow lookups switched it off.
  e.DatabaseSwitchesChanged = [this] { ShowDatabaseState(); };
}

// Starts with the shell's default folder and prefers a folder of examples below the installation
// if there is one. Without a shell the result is empty.
QString TOptimization::SequenceFolder() {
  IShellHost *host = ShellHost();
  if (!host) return {};
  QString folder = host->DefaultFolder();
  const QString install = host->InstallFolder();
  if (install.isEmpty()) return folder;
  // Later entries win: if both folders exist, the second one is returned.
  for (const char *examples : {"primeri/optseq", "examples/optseq"})
    if (QFileInfo(QDir(install).filePath(QString::fromLatin1(examples))).isDir())
      folder = QDir(install).filePath(QString::fromLatin1(examples));
  return folder;
}

// Naming a database switches both reading and saving on, and an empty name switches both off.
// ChooseDatabaseFile corrects the reading switch afterwards for a file that does not exist yet.
void TOptimization::SetDatabaseFile(const QString &name) {
  engine_->DatabaseFile = S(name.trimmed());
  const bool on = !name.trimmed().isEmpty();
  engine_->UseDB = on;
  engine_->SaveDB = on;
  ShowDatabaseState();
}

// Gathers the databases named by the models, trimmed and without duplicates, in the order in which
// they first occur: objectives, then constraints, then referenced models. The number of names
// decides the wording of the note.
std::vector<std::string> TOptimization::ModelDatabases() const {
  std::vector<std::string> names;
  for (const auto *list : {&Objectives, &ConstraintModels, &AllModels})
    for (const Tinput_structure &m : *list) {
      const std::string name = TrimText(m.DbFile);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  return names;
}

void TOptimization::ApplyModelDatabases() {
  // A model's own database is used for it whatever the boxes say; the boxes stay the window's
  // database's.
  ShowDatabaseState();
}

// Lists the models' databases and then the window's own, if it is not among them. The text is more
// than display: the two database boxes open the file dialog when it is empty. Setting the boxes
// here does not fire their clicked handlers, so the engine's switches are not written back.
void TOptimization::ShowDatabaseState() {
  std::vector<std::string> names = ModelDatabases();
  const std::string own = TrimText(engine_->DatabaseFile);
  if (!own.empty() && std::find(names.begin(), names.end(), own) == names.end()) names.push_back(own);
  QStringList shown;
  for (const std::string &n : names) shown << Q(n);
  const QString text = shown.join(QStringLiteral("; "));
  DBfilename_IN_Edit->setText(text);
  DBfilename_IN_Edit->setToolTip(text);
  UseDB->setChecked(engine_->UseDB);
  SaveDB->setChecked(engine_->SaveDB);
  ShowDatabaseNote();
}

// One note at a time: a dropped database comes before the remarks about databases named in the
// models, and with neither the text stays empty and the label is hidden.
void TOptimization::ShowDatabaseNote() {
  const TOptEngine &e = *engine_;
  const size_t named = ModelDatabases().size();
  QString note;
  if (e.DatabaseDropped) {
    QStringList dropped;
    for (const std::string &name : e.DroppedDatabases()) dropped << Q(name);
    note = QStringLiteral("Използването на базата данни ") + dropped.join(QStringLiteral(", ")) +
           QStringLiteral(" е прекратено: търсенето в нея е по-бавно от изчисляването на функцията");
  }
  else if (named == 1)
    note = QStringLiteral("Базата данни е зададена в модела (dbfile) и се използва при всяко изчисление, дори "
                          "\"Използвай данните\" да не е отметнато");
  else if (named > 1)
    note = QStringLiteral("Всеки модел използва базата данни, зададена в него (dbfile), при всяко изчисление, дори "
                          "\"Използвай данните\" да не е отметнато");
  DBNoteLabel->setText(note);
  // isVisibleTo also answers for a window that is not on screen yet, where isVisible would be
  // false. The note thus follows the database controls, so ShowDatabaseControls has to run before
  // ApplyModelDatabases, as both callers do.
  DBNoteLabel->setVisible(!note.isEmpty() && UseDB->isVisibleTo(this));
}

void TOptimization::EvaluateFile(const QString &fileName, TOptStruct &job) { engine_->EvaluateFile(S(InFolder(fileName)), job); }

// Goes to the view and to the log file. LogView writes to the view alone and is used for remarks
// that need not be kept.
void TOptimization::Log(const std::string &line) {
  LogView(line);
  AppendLine(S(InFolder(LogFile)), line);
}

// Engine lines still waiting are older than this one, so they are shown first; without the flush
// the order in the view would be wrong.
void TOptimization::LogView(const std::string &line) {
  log_->Flush();
  RichEdit1->appendPlainText(Q(line));
}

// ---------------------------------------------------------------------------------------------
// Page 1: log, method and settings, variables

void TOptimization::BuildPage1() {
  // Lays out the page and connects its signals. Lists, limits and methods stay empty here and are
  // filled by RunSetUp once the models are known.
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(page, QStringLiteral("Оптимизация"));
  auto *grid = new QGridLayout(page);

  auto *method = Named(new QGroupBox(QStringLiteral(" Метод и настройки "), page), "GroupBox1");
  auto *mg = new QGridLayout(method);
  dirctnsettingsbutton = Button(QStringLiteral("Посока :"), "dirctnsettingsbutton", method);
  DIRCTNEdit = Named(new QLineEdit(method), "DIRCTNEdit");
  DIRCTNEdit->setReadOnly(true);
  mg->addWidget(dirctnsettingsbutton, 0, 0);
  mg->addWidget(DIRCTNEdit, 0, 1, 1, 2);
  mg->addWidget(new QLabel(QStringLiteral("Итерации :"), method), 1, 0);
  Edit5 = Named(new QLineEdit(QStringLiteral("100"), method), "Edit5");
  mg->addWidget(Edit5, 1, 1, 1, 2);
  mg->addWidget(new QLabel(QStringLiteral("Метод : "), method), 2, 0);
  ComboBox1 = Named(new QComboBox(method), "ComboBox1");
  // The width follows the entries, with room for 32 characters while the list is still empty.
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ComboBox1->setMinimumContentsLength(32);
  settings = Button(QStringLiteral("..."), "settings", method);
  settings->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  mg->addWidget(ComboBox1, 2, 1);
  mg->addWidget(settings, 2, 2);
  auto *seqLabel = Named(new QLabel(QStringLiteral("Последователност :"), method), "SeqLabel");
  Edit7 = Named(new QLineEdit(method), "Edit7");
  SpeedButton1 = Button(QStringLiteral("..."), "SpeedButton1", method);
  mg->addWidget(seqLabel, 3, 0);
  mg->addWidget(Edit7, 3, 1);
  mg->addWidget(SpeedButton1, 3, 2);
  auto *dbLabel = Named(new QLabel(QStringLiteral("База с данни (файл):"), method), "DBLabel");
  DBfilename_IN_Edit = Named(new QLabel(method), "DBfilename_IN_Edit");
  SpeedButton3 = Button(QStringLiteral("..."), "SpeedButton3", method);
  UseDB = Named(new QCheckBox(QStringLiteral("Използвай данните"), method), "UseDB");
  SaveDB = Named(new QCheckBox(QStringLiteral("Запазвай данните"), method), "SaveDB");
  mg->addWidget(dbLabel, 4, 0);
  mg->addWidget(DBfilename_IN_Edit, 4, 1);
  mg->addWidget(SpeedButton3, 4, 2);
  mg->addWidget(UseDB, 5, 0, 1, 2);
  mg->addWidget(SaveDB, 5, 2);
  DBNoteLabel = Named(new QLabel(method), "DBNoteLabel");
  DBNoteLabel->setWordWrap(true);
  mg->addWidget(DBNoteLabel, 6, 0, 1, 3);
  // Hidden until the set-up knows whether databases apply to these models; ShowDatabaseControls
  // and ShowDatabaseNote decide from then on.
  for (QWidget *w : std::initializer_list<QWidget *>{dbLabel, DBfilename_IN_Edit, SpeedButton3, UseDB, SaveDB, DBNoteLabel})
    w->hide();

  auto *vars = Named(new QGroupBox(QStringLiteral(" Променливи "), page), "GroupBox2");
  auto *vg = new QGridLayout(vars);
  CheckListBox1 = Named(new QListWidget(vars), "CheckListBox1");
  vg->addWidget(CheckListBox1, 0, 0, 7, 1);
  Label6 = Named(new QLabel(vars), "Label6");
  vg->addWidget(Label6, 0, 1, 1, 2);
  // Makes a label and an edit box as one row. The label is named after the box with "Label" added
  // (Edit1 gives Edit1Label), and FillLimitBoxes uses those names to hide the two together.
  auto edit = [&](const char *name, const QString &label, int row) {
    auto *l = Named(new QLabel(label, vars), (std::string(name) + "Label").c_str());
    auto *e = Named(new QLineEdit(vars), name);
    vg->addWidget(l, row, 1);
    vg->addWidget(e, row, 2);
    return e;
  };
  Edit1 = edit("Edit1", QStringLiteral("Долна"), 1);
  Edit2 = edit("Edit2", QStringLiteral("Начална"), 2);
  StartLabel = findChild<QLabel *>(QStringLiteral("Edit2Label"));
  Edit3 = edit("Edit3", QStringLiteral("Горна"), 3);
  Edit4 = edit("Edit4", QStringLiteral("Стъпки"), 4);
  Office97Button7 = Button(QStringLiteral("Всички"), "Office97Button7", vars);
  Office97Button7->setToolTip(QStringLiteral("Всички променливи приемат долните стойности"));
  vg->addWidget(Office97Button7, 5, 1);
  Coding = Named(new QCheckBox(QStringLiteral("Кодирани"), vars), "Coding");
  Decoding = Named(new QCheckBox(QStringLiteral("Натурални"), vars), "Decoding");
  vg->addWidget(Coding, 5, 2);
  vg->addWidget(Decoding, 6, 2);
  IndepCheckBox = Named(new QCheckBox(QStringLiteral("Зависима = mixture - SUM(VARS(1..n-1))"), vars), "IndepCheckBox");
  vg->addWidget(IndepCheckBox, 7, 0, 1, 3);
  IndepCheckBox->hide();
  // The fixed upper heights of this list and of the one below leave the remaining space of the
  // page to the log.
  CheckListBox1->setMaximumHeight(150);
  ListBox1 = Named(new QListWidget(vars), "ListBox1");
  ListBox1->setMaximumHeight(110);
  vg->addWidget(ListBox1, 8, 0, 1, 3);

  Office97Button5 = Button(QStringLiteral("Оптимизирай !"), "Office97Button5", page);
  RetToApp = Button(QStringLiteral("Върни"), "RetToApp", page);
  // FormActivate shows it for certain callers, and the start button shows it for a run on a user
  // file.
  RetToApp->hide();
  StepLabel = Named(new QLabel(page), "StepLabel");
  StepCountLabel = Named(new QLabel(page), "StepCountLabel");
  StepLabel->hide();
  StepCountLabel->hide();
  ProgressBar1 = Named(new QProgressBar(page), "ProgressBar1");
  ProgressBar1->hide();  // shown while a run goes on
  auto *runRow = new QHBoxLayout;
  runRow->addWidget(Office97Button5);
  runRow->addWidget(RetToApp);
  runRow->addWidget(StepLabel);
  runRow->addWidget(StepCountLabel);
  runRow->addWidget(ProgressBar1, 1);

  // Settings panels, shown over the page one at a time.
  gasettings = Named(new QGroupBox(QStringLiteral("Генетичен алг. - Настройки "), page), "gasettings");
  {
    auto *g = new QGridLayout(gasettings);
    auto spin = [&](const char *name, const QString &label, const QString &range, int row, int lo, int hi) {
      auto *s = Named(new QSpinBox(gasettings), name);
      s->setRange(lo, hi);
      g->addWidget(new QLabel(label, gasettings), row, 0);
      g->addWidget(s, row, 1);
      g->addWidget(new QLabel(range, gasettings), row, 2);
      return s;
    };
    auto dspin = [&](const char *name, const QString &label, const QString &range, int row, double lo, double hi) {
      auto *s = Named(new QDoubleSpinBox(gasettings), name);
      s->setRange(lo, hi);
      s->setDecimals(3);
      s->setSingleStep(0.01);
      g->addWidget(new QLabel(label, gasettings), row, 0);
      g->addWidget(s, row, 1);
      g->addWidget(new QLabel(range, gasettings), row, 2);
      return s;
    };
    NumIO1 = spin("NumIO1", QStringLiteral("Размер на популация"), QStringLiteral("2 <= ga_npop <= 150"), 0, 2, 150);
    NumIO2 = spin("NumIO2", QStringLiteral("Брой генерации"), QStringLiteral("2 <= ga_gen <= 300"), 1, 2, 300);
    NumIO3 = dspin("NumIO3", QStringLiteral("Вероятност за мутация"), QStringLiteral("0 <= ga_pmut <= 1"), 2, 0, 1);
    NumIO4 = dspin("NumIO4", QStringLiteral("Вероятност за кръстосване"), QStringLiteral("0 <= ga_pcross <= 1"), 3, 0, 1);
    NumIO5 = dspin("NumIO5", QStringLiteral("Разпределение на мутацията"), QStringLiteral("0.5 <= ga_dimut <= 500"), 4, 0.5, 500);
    NumIO6 = dspin("NumIO6", QStringLiteral("Разпределение на кръстосване"), QStringLiteral("0.5 <= ga_dicross <= 100"), 5, 0.5, 100);
    OpTypeComboBox = Named(new QComboBox(gasettings), "OpTypeComboBox");
    OpTypeComboBox->addItems({QStringLiteral("Просто"), QStringLiteral("Равномерно")});
    g->addWidget(new QLabel(QStringLiteral("Кръстосване:"), gasettings), 6, 0);
    g->addWidget(OpTypeComboBox, 6, 1);
    auto *ok = Button(QStringLiteral("OK"), "ga_settings_OK", gasettings);
    g->addWidget(ok, 7, 1);
    connect(ok, &QPushButton::clicked, this, [this] { ga_settings_OKClick(); });
    // The values go in before the signals are connected, so filling the panel does not run
    // NumIO1Change.
    NumIO1->setValue(50);
    NumIO2->setValue(50);
    NumIO3->setValue(1);
    NumIO4->setValue(0.9);
    NumIO5->setValue(100);
    NumIO6->setValue(10);
    for (QSpinBox *s : {NumIO1, NumIO2}) connect(s, &QSpinBox::valueChanged, this, [this] { NumIO1Change(); });
    connect(OpTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { NumIO1Change(); });
  }
  gradsettings = Named(new QGroupBox(QStringLiteral("Градиентен алг. - Настройки "), page), "gradsettings");
  {
    auto *g = new QGridLayout(gradsettings);
    auto dspin = [&](const char *name, const QString &label, int row, double value, int decimals) {
      auto *s = Named(new QDoubleSpinBox(gradsettings), name);
      s->setRange(0, 1e9);
      s->setDecimals(decimals);
      s->setValue(value);
      g->addWidget(new QLabel(label, gradsettings), row, 0);
      g->addWidget(s, row, 1);
      return s;
    };
    // Steps and increments are entered as divisors of a variable's range xr; settingsClick turns
    // them back with range / step. For a range of 10, the entry 20 stands for a step of 0.5 and
    // 100 for an increment of 0.1.
    AdvSpinEdit1 = dspin("AdvSpinEdit1", QStringLiteral("Начална стъпка  xr/"), 0, 20, 0);
    AdvSpinEdit2 = dspin("AdvSpinEdit2", QStringLiteral("Крайна стъпка  xr/"), 1, 10000, 0);
    AdvSpinEdit3 = dspin("AdvSpinEdit3", QStringLiteral("Намаляване на стъпката"), 2, 2, 2);
    AdvSpinEdit4 = dspin("AdvSpinEdit4", QStringLiteral("Нарастъци  xr/"), 3, 100, 0);
    AdvSpinEdit5 = dspin("AdvSpinEdit5", QStringLiteral("Точност"), 4, 0.0001, 6);
    g->addWidget(new QLabel(QStringLiteral("< 0,01"), gradsettings), 4, 2);
    g->addWidget(new QLabel(QStringLiteral("xr = xmax-xmin"), gradsettings), 5, 0);
    auto *box = new QGroupBox(QStringLiteral(" Начин за изчисляване на градиента "), gradsettings);
    auto *bl = new QVBoxLayout(box);
    GradForward = Named(new QRadioButton(QStringLiteral("df/dx = (F(x+dx)-F(x))/dx"), box), "GradForward");
    GradCentralButton = Named(new QRadioButton(QStringLiteral("df/dx = (F(x+dx)-F(x-dx))/(2*dx)"), box), "GradCentral");
    GradCentralButton->setChecked(true);
    bl->addWidget(GradForward);
    bl->addWidget(GradCentralButton);
    g->addWidget(box, 6, 0, 1, 3);
    auto *ok = Button(QStringLiteral("OK"), "grad_settings_ok", gradsettings);
    g->addWidget(ok, 7, 1);
    connect(ok, &QPushButton::clicked, this, [this] { grad_settings_okClick(); });
  }
  userfilesettings = Named(new QGroupBox(QStringLiteral(" Потребителски файл "), page), "userfilesettings");
  {
    auto *g = new QHBoxLayout(userfilesettings);
    Edit8 = Named(new QLineEdit(userfilesettings), "Edit8");
    auto *browse = Button(QStringLiteral("..."), "SpeedButton2", userfilesettings);
    auto *ok = Button(QStringLiteral("OK"), "UsersettingsButton", userfilesettings);
    g->addWidget(Edit8, 1);
    g->addWidget(browse);
    g->addWidget(ok);
    connect(browse, &QPushButton::clicked, this, [this] {
      Edit8->setText(QFileDialog::getOpenFileName(this, QString(), QString()));
    });
    // Only hides the panel. The file name stays in Edit8, and it is read and checked when a run is
    // started.
    connect(ok, &QPushButton::clicked, this, [this] { userfilesettings->hide(); });
  }
  dirctnsettings = Named(new QGroupBox(QStringLiteral(" Посока "), page), "dirctnsettings");
  {
    auto *g = new QGridLayout(dirctnsettings);
    dirfuncs = Named(new QListWidget(dirctnsettings), "dirfuncs");
    auto *mm = Named(new QGroupBox(dirctnsettings), "minmaxgroup");
    auto *ml = new QHBoxLayout(mm);
    MinButton = Named(new QRadioButton(QStringLiteral("MIN"), mm), "MinButton");
    MaxButton = Named(new QRadioButton(QStringLiteral("MAX"), mm), "MaxButton");
    ml->addWidget(MinButton);
    ml->addWidget(MaxButton);
    // Disabled until a function is picked in the list, since the choice between MIN and MAX needs
    // an objective to apply to.
    mm->setEnabled(false);
    auto *ok = Button(QStringLiteral("OK"), "dirsettings_button", dirctnsettings);
    g->addWidget(dirfuncs, 0, 0, 2, 1);
    g->addWidget(mm, 0, 1);
    g->addWidget(ok, 1, 1);
    connect(dirfuncs, &QListWidget::itemClicked, this, [this] { dirfuncsClick(); });
    // clicked fires for the user's press only. dirfuncsClick can therefore show the stored
    // direction by checking a button without writing it back to the job.
    connect(MinButton, &QRadioButton::clicked, this, [this] { minmaxgroupClick(); });
    connect(MaxButton, &QRadioButton::clicked, this, [this] { minmaxgroupClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { dirsettings_buttonClick(); });
  }
  ReturnToTablesettings = Named(new QGroupBox(QStringLiteral(" Потребителски файл "), page), "ReturnToTablesettings");
  {
    auto *g = new QVBoxLayout(ReturnToTablesettings);
    RetVariables = Named(new QCheckBox(QStringLiteral("Променливи"), ReturnToTablesettings), "RetVariables");
    RetConstraints = Named(new QCheckBox(QStringLiteral("Ограничения"), ReturnToTablesettings), "RetConstraints");
    RetObjectives = Named(new QCheckBox(QStringLiteral("Целеви функции"), ReturnToTablesettings), "RetObjectives");
    RetVariables->setChecked(true);
    RetObjectives->setChecked(true);
    auto *ok = Button(QStringLiteral("OK"), "RetToAppOKButton", ReturnToTablesettings);
    for (QWidget *w : std::initializer_list<QWidget *>{RetVariables, RetConstraints, RetObjectives, ok}) g->addWidget(w);
    connect(ok, &QPushButton::clicked, this, [this] { RetToAppOKButtonClick(); });
  }
  auto *panels = new QHBoxLayout;
  // The panels share one place in the grid. They start hidden, and the code that opens one calls
  // HidePanels first.
  for (QGroupBox *b : {gasettings, gradsettings, userfilesettings, dirctnsettings, ReturnToTablesettings}) {
    b->hide();
    panels->addWidget(b);
  }

  RichEdit1 = Named(new QPlainTextEdit(page), "RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  RichEdit1->setFont(mono);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  LogPopupMenu = new QMenu(this);
  LogPopupMenu->setObjectName(QStringLiteral("LogPopupMenu"));
  LogPopupMenu->addAction(QStringLiteral("Копирай в клипборда"), this, [this] { CopyToClipBoardClick(); });
  LogPopupMenu->addAction(QStringLiteral("Избери всичко"), RichEdit1, &QPlainTextEdit::selectAll);
  LogPopupMenu->addAction(QStringLiteral("Изчисти"), RichEdit1, &QPlainTextEdit::clear);
  LogPopupMenu->addAction(QStringLiteral("Настройки (цвят, шрифт, др.)"), this, [this] { OptionsClick(); });
  LogPopupMenu->addAction(QStringLiteral("Запиши във файл"), this, [this] { SaveToFileClick(); });
  LogPopupMenu->addAction(QStringLiteral("Отпечати"), this, [this] { PrintClick(); });
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](QPoint p) { LogPopupMenu->popup(RichEdit1->mapToGlobal(p)); });
  // Replaceable like the file pickers. The font passed in is changed only when the user confirms,
  // and the result tells OptionsClick whether to apply it.
  ChooseFont = [this](QFont &font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok) font = chosen;
    return ok;
  };

  grid->addWidget(method, 0, 0);
  grid->addWidget(vars, 0, 1, 2, 1);
  grid->addLayout(panels, 1, 0);
  grid->addLayout(runRow, 2, 0, 1, 2);
  grid->addWidget(RichEdit1, 3, 0, 1, 2);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(0, 1);
  for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4}) e->setMinimumWidth(150);

  // activated reports the user's choice only, so selecting an entry from code changes nothing by
  // itself; RunSetUp calls ComboBox1Change explicitly for that reason.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(settings, &QPushButton::clicked, this, [this] { settingsClick(); });
  // The list is filled anew at each opening, so it matches the present objectives. Nothing is
  // selected, which goes with the disabled MIN/MAX box.
  connect(dirctnsettingsbutton, &QPushButton::clicked, this, [this] {
    dirfuncs->clear();
    for (size_t k = 0; k < Objectives.size(); ++k) dirfuncs->addItem(Q(Objectives[k].ModelName));
    dirfuncs->setCurrentRow(-1);
    MinButton->parentWidget()->setEnabled(false);
    HidePanels();
    dirctnsettings->show();
  });
  // textEdited ignores text set by code. RefreshIterations and NumIO1Change write into this box,
  // and with textChanged they would come back into Edit5Change.
  connect(Edit5, &QLineEdit::textEdited, this, [this] { Edit5Change(); });
  connect(CheckListBox1, &QListWidget::itemClicked, this, [this] { CheckListBox1Click(); });
  // Also catches ticks changed by code, as Edit1Exit does when the number of grid levels becomes
  // 0. Before the set-up is complete there is no job that the handler could update.
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
    if (setUpDone_) CheckListBox1Click();
  });
  // The box is passed along because Edit1Exit treats Edit4, the grid levels, differently from the
  // pair of bounds.
  for (QLineEdit *e : {Edit1, Edit3, Edit4}) {
    connect(e, &QLineEdit::editingFinished, this, [this, e] { Edit1Exit(e); });
  }
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
  connect(Office97Button7, &QPushButton::clicked, this, [this] { Office97Button7Click(); });
  connect(IndepCheckBox, &QCheckBox::clicked, this, [this] { IndepCheckBoxClick(); });
  connect(Coding, &QCheckBox::clicked, this, [this] { CodingClick(); });
  connect(Decoding, &QCheckBox::clicked, this, [this] { DecodingClick(); });
  connect(Office97Button5, &QPushButton::clicked, this, [this] { Office97Button1Click(); });
  connect(RetToApp, &QPushButton::clicked, this, [this] { RetToAppClick(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] {
    const QString name = ChooseSequenceFile(SequenceFolder());
    if (!name.isEmpty()) Edit7->setText(name);
  });
  connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(UseDB, &QCheckBox::clicked, this, [this] {
    // With no database shown yet, the file dialog comes first. Choosing a file there can change
    // the box, so the engine takes over the state it has afterwards.
    if (UseDB->isChecked() && DBfilename_IN_Edit->text().isEmpty()) SpeedButton3Click();
    engine_->UseDB = UseDB->isChecked();
  });
  connect(SaveDB, &QCheckBox::clicked, this, [this] {
    if (SaveDB->isChecked() && DBfilename_IN_Edit->text().isEmpty()) SpeedButton3Click();
    engine_->SaveDB = SaveDB->isChecked();
  });
}

// ---------------------------------------------------------------------------------------------
// Page 2: step editor

void TOptimization::BuildPage2() {
  // Two levels of editing: ListBox3 holds the sequence, one step per line of text, and ListBox2
  // the single changes of the step being composed. ChangeIndex is the row of ListBox2 that the
  // editors below write to.
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(page, QStringLiteral("Последователност"));
  auto *grid = new QGridLayout(page);
  ListBox3 = Named(new QListWidget(page), "ListBox3");
  StepsLabel = Named(new QLabel(QStringLiteral("Стъпки 0"), page), "StepsLabel");
  auto *changes = new QGroupBox(QStringLiteral(" Автоматична промяна след първата стъпка "), page);
  auto *cg = new QGridLayout(changes);
  ListBox2 = Named(new QListWidget(changes), "ListBox2");
  ChangeLabel = Named(new QLabel(QStringLiteral("Промяна 1"), changes), "ChangeLabel");
  ComboBox3 = Named(new QComboBox(changes), "ComboBox3");
  for (const std::string &k : ChangeKinds()) ComboBox3->addItem(Q(k));
  ValueLabel = Named(new QLabel(QStringLiteral("Метод :"), changes), "ValueLabel");
  Edit6 = Named(new QLineEdit(changes), "Edit6");
  StepMethodBox = Named(new QComboBox(changes), "StepMethodBox");
  StepDirectionBox = Named(new QComboBox(changes), "StepDirectionBox");
  StepDirectionBox->addItems({QStringLiteral("MIN"), QStringLiteral("MAX")});
  cg->addWidget(ChangeLabel, 0, 0);
  cg->addWidget(ComboBox3, 0, 1, 1, 2);
  cg->addWidget(ValueLabel, 1, 0);
  // Three editors share this grid cell; ComboBox3Change makes visible the one that suits the kind
  // of change.
  cg->addWidget(Edit6, 1, 1);
  cg->addWidget(StepMethodBox, 1, 1);
  cg->addWidget(StepDirectionBox, 1, 1);
  cg->addWidget(ListBox2, 2, 0, 1, 3);
  auto *newChange = Button(QStringLiteral("Нова промяна"), "NewChange", changes);
  auto *next = Button(QStringLiteral("Следваща"), "NextStep", changes);
  auto *prev = Button(QStringLiteral("Предишна"), "PrevStep", changes);
  auto *del = Button(QStringLiteral("Изтрий"), "DeleteStep", changes);
  cg->addWidget(newChange, 3, 0);
  cg->addWidget(prev, 3, 1);
  cg->addWidget(next, 3, 2);
  cg->addWidget(del, 4, 0);
  Edit6->hide();
  StepDirectionBox->hide();

  auto *add = Button(QStringLiteral("Добави"), "Office97Button2", page);
  auto *clearAll = Button(QStringLiteral("Изтрий всичко"), "Office97Button3", page);
  auto *save = Button(QStringLiteral("Запиши "), "Office97Button4", page);
  auto *load = Button(QStringLiteral("Зареди от файл"), "LoadSeq", page);
  auto *delLine = Button(QStringLiteral("Изтрий"), "Office97Button6", page);
  auto *up = Button(QStringLiteral("Нагоре"), "UpButton", page);
  auto *down = Button(QStringLiteral("Надолу"), "DownButton", page);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *b : {add, delLine, up, down, clearAll, save, load}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addWidget(changes, 0, 0, 2, 1);
  grid->addLayout(buttons, 0, 1, 2, 1);
  grid->addWidget(StepsLabel, 0, 2);
  grid->addWidget(ListBox3, 1, 2);
  grid->setColumnStretch(2, 1);

  connect(add, &QPushButton::clicked, this, [this] { AddStepClick(); });
  connect(clearAll, &QPushButton::clicked, this, [this] { ClearStepsClick(); });
  connect(delLine, &QPushButton::clicked, this, [this] { DeleteStepLineClick(); });
  connect(up, &QPushButton::clicked, this, [this] { UpButtonClick(); });
  connect(down, &QPushButton::clicked, this, [this] { DownButtonClick(); });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Запис на оптимизационна последователност"),
                                                      QString(), QStringLiteral("Оптимизационна последователност  (*.optseq)"));
    if (name.isEmpty()) return;
    // The dialog asked about the name typed; a file of the name written is replaced only when the user agrees.
    const QString file = name.endsWith(QStringLiteral(".optseq")) ? name : name + QStringLiteral(".optseq");
    if (file != name && !MayReplaceFile(file)) return;
    SaveStepsTo(file);
  });
  connect(load, &QPushButton::clicked, this, [this] {
    const QString name = ChooseSequenceFile(SequenceFolder());
    if (!name.isEmpty()) LoadStepsFrom(name);
  });
  connect(ListBox3, &QListWidget::itemClicked, this, [this] { ListBox3Click(); });
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ChangeIndex = ListBox2->currentRow(); });
  connect(newChange, &QPushButton::clicked, this, [this] { NewChangeClick(); });
  connect(next, &QPushButton::clicked, this, [this] { NextStepClick(); });
  connect(prev, &QPushButton::clicked, this, [this] { PrevStepClick(); });
  connect(del, &QPushButton::clicked, this, [this] { DeleteChangeClick(); });
  connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
  connect(StepMethodBox, &QComboBox::activated, this, [this] { ComboBox3Change(); });
  connect(StepDirectionBox, &QComboBox::activated, this, [this] { ComboBox3Change(); });
  // Typing updates the change row at once. textEdited keeps the default values that
  // ComboBox3Change puts into the box from starting a second pass.
  connect(Edit6, &QLineEdit::textEdited, this, [this] { ComboBox3Change(); });
}

// Joins the changes into one line, each followed by "; ": the rows a and b give "a; b; ", which
// ListBox3Click takes apart again. With no changes an empty step line is added. Nothing is added
// once the list has 100 lines.
void TOptimization::AddStepClick() {
  if (ListBox3->count() >= 100) return;
  std::string line;
  for (int i = 0; i < ListBox2->count(); ++i) line += S(ListBox2->item(i)->text()) + "; ";
  ListBox3->addItem(Q(line));
  ListBox3->setCurrentRow(ListBox3->count() - 1);
  StepCounter = ListBox3->count();
  StepsLabel->setText(QStringLiteral("Стъпки ") + QString::number(StepCounter));
}

// takeItem hands the item over to the caller, hence the delete. The selection then goes to the
// last line, so pressing repeatedly removes steps from the end.
void TOptimization::DeleteStepLineClick() {
  if (StepCounter == 0 || ListBox3->currentRow() < 0) return;
  delete ListBox3->takeItem(ListBox3->currentRow());
  StepCounter = ListBox3->count();
  ListBox3->setCurrentRow(std::max(0, StepCounter - 1));
  StepsLabel->setText(QStringLiteral("Стъпки ") + QString::number(StepCounter));
}

// The item is taken out before it is inserted again. The neighbour above keeps its number r - 1,
// so inserting there puts the line in front of it.
void TOptimization::UpButtonClick() {
  const int r = ListBox3->currentRow();
  if (r <= 0) return;
  ListBox3->insertItem(r - 1, ListBox3->takeItem(r));
  ListBox3->setCurrentRow(r - 1);
}

// Taking the line out moves the neighbour below up to row r, so r + 1 is the place behind it. With
// A, B, C and r = 0 the list becomes B, C for a moment and ends as B, A, C.
void TOptimization::DownButtonClick() {
  const int r = ListBox3->currentRow();
  if (r < 0 || r + 1 >= ListBox3->count()) return;
  ListBox3->insertItem(r + 1, ListBox3->takeItem(r));
  ListBox3->setCurrentRow(r + 1);
}

void TOptimization::ClearStepsClick() {
  ListBox3->clear();
  StepCounter = 0;
  StepsLabel->setText(QStringLiteral("Стъпки 0"));
}

// Writes one step per line with CR LF endings, which ReadStepFile removes again. On failure the
// user gets a message and the result is false.
bool TOptimization::SaveStepsTo(const QString &fileName) {
  std::string text;
  for (int i = 0; i < ListBox3->count(); ++i) text += S(ListBox3->item(i)->text()) + "\r\n";
  std::string reason;
  if (!oxgrid::ReplaceFile(S(fileName), text, false, reason)) {
    ShowMessage(WriteErrorMessage());
    return false;
  }
  return true;
}

namespace {
// The lines of a step file (at most 1 MiB and 100000 lines are read; the editor keeps 100).
bool ReadStepFile(const QString &fileName, std::vector<std::string> &lines) {
  QFile f(fileName);
  // A file that cannot be opened leaves the caller's lines as they were; they are cleared only
  // after the read.
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.read(1 << 20);
  lines.clear();
  // Splitting at LF leaves an empty piece after a final line break, and the loop below drops empty
  // lines at the end. Empty lines in between are kept, because an empty line is a step without
  // changes: "a", "", "b" stays three steps.
  for (const QByteArray &l : bytes.split('\n')) {
    QByteArray t = l;
    if (t.endsWith('\r')) t.chop(1);
    lines.push_back(t.toStdString());
    if (lines.size() >= 100000) break;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return true;
}
}  // namespace

// The list is replaced only after the file was read, so a failed load keeps the sequence that was
// being edited.
bool TOptimization::LoadStepsFrom(const QString &fileName) {
  std::vector<std::string> lines;
  if (!ReadStepFile(fileName, lines)) return false;
  ListBox3->clear();
  for (const std::string &l : lines) ListBox3->addItem(Q(l));
  StepCounter = ListBox3->count();
  StepsLabel->setText(QStringLiteral("Стъпки ") + QString::number(StepCounter));
  return true;
}

// Opens a step for editing: splits its text at the semicolons and lists the parts as single
// changes, with the last one selected.
void TOptimization::ListBox3Click() {
  const int r = ListBox3->currentRow();
  if (r < 0) return;
  StepsLabel->setText(QStringLiteral("Стъпки ") + QString::number(r + 1));
  const TStringsVector items = SemicolonListToStrings(S(ListBox3->item(r)->text()));
  ListBox2->clear();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].find("autolimit") != std::string::npos) {
      // Two neighbouring entries with "autolimit" form one change and share a row, and the index
      // skips the second. The entries "autolimit a", "autolimit b", "x" give the rows "autolimit
      // a; autolimit b" and "x". Since the row keeps the "; ", AddStepClick writes the pair back
      // as two entries.
      if (i + 1 < items.size() && items[i + 1].find("autolimit") != std::string::npos) {
        ListBox2->addItem(Q(items[i] + "; " + items[i + 1]));
        ++i;
        continue;
      }
    }
    ListBox2->addItem(Q(items[i]));
  }
  ChangeIndex = ListBox2->count() - 1;
  ListBox2->setCurrentRow(ChangeIndex);
  ChangeLabel->setText(QStringLiteral("Промяна ") + QString::number(ChangeIndex + 1));
}

// Starts an empty step. The first edit creates row 0, since ComboBox3Change inserts a row when the
// index lies past the end.
void TOptimization::NewChangeClick() {
  ChangeIndex = 0;
  ListBox2->clear();
  ChangeLabel->setText(QStringLiteral("Промяна 1"));
}

void TOptimization::NextStepClick() {
  const int sel = ListBox2->currentRow();
  // A single blank marks a change not filled in yet. While such a row is the last one and
  // selected, a further press does nothing, so blanks do not pile up.
  if (sel >= 0 && sel == ListBox2->count() - 1 && ListBox2->item(sel)->text() == QStringLiteral(" ")) return;
  ++ChangeIndex;
  if (ListBox2->count() <= ChangeIndex) ListBox2->addItem(QStringLiteral(" "));
  ListBox2->setCurrentRow(ChangeIndex);
  ChangeLabel->setText(QStringLiteral("Промяна ") + QString::number(ChangeIndex + 1));
}

void TOptimization::PrevStepClick() {
  if (ChangeIndex <= 0) return;
  --ChangeIndex;
  ListBox2->setCurrentRow(ChangeIndex);
  ChangeLabel->setText(QStringLiteral("Промяна ") + QString::number(ChangeIndex + 1));
}

void TOptimization::DeleteChangeClick() {
  if (ChangeIndex < 0) return;
  const int sel = ListBox2->currentRow();
  // Lowered before the row is removed, so that it points at the change before the deleted one.
  // After the first row is deleted it is -1, which ComboBox3Change raises to 0 again.
  --ChangeIndex;
  if (sel >= 0) delete ListBox2->takeItem(sel);
  if (ChangeIndex >= 0) ListBox2->setCurrentRow(ChangeIndex);
}

// Handles the kind list, both value lists and the typed value: it shows the matching editor,
// builds the text of the change and stores it in the row at ChangeIndex.
void TOptimization::ComboBox3Change() {
  const int kind = ComboBox3->currentIndex();
  // The kind is the position in the list: 0 takes a method, 2 a direction, 7 no value at all, and
  // the others a typed number.
  Edit6->setVisible(kind == 1 || (kind >= 3 && kind <= 6) || kind >= 8);
  StepMethodBox->setVisible(kind == 0);
  StepDirectionBox->setVisible(kind == 2);
  static const char *const labels[] = {"Метод :", "Макс. итерации :", "Посока :", "Процент :", "Процент :",
                                       "Процент :", "Процент :", "", "Брой стъпки :", "Размер на популация :",
                                       "Брой генерации :", "Вероятност за мутация :", "Вероятност за кръстосване :",
                                       "Разпределение на мутацията :", "Разпределение на кръстосването :"};
  ValueLabel->setText(QString::fromUtf8(labels[std::clamp(kind, 0, 14)]));
  // Defaults are filled in only when the kind itself was changed. The same function runs for each
  // typed character, and without this test it would overwrite what the user is typing.
  if (sender() == ComboBox3) {
    static const char *const defaults[] = {"", "", "", "100", "100", "100", "100", "", "5", "50", "50", "1", "0.9", "100", "10"};
    if (kind >= 3) Edit6->setText(QString::fromUtf8(defaults[std::clamp(kind, 0, 14)]));
    // The iteration limit starts from the budget shown on the first page instead of a fixed
    // number.
    if (kind == 1) Edit6->setText(Edit5->text());
  }
  const QString value = kind == 0 ? StepMethodBox->currentText() : kind == 2 ? StepDirectionBox->currentText() : Edit6->text();
  const std::string line = ChangeLine(kind, S(value));
  // An empty text means that no change could be formed from the input; the row then keeps its
  // earlier content.
  if (line.empty()) return;
  if (ChangeIndex < 0) ChangeIndex = 0;
  // An existing row is rewritten. Otherwise a new one is added, and because an index past the end
  // is appended by the list, the selection below is limited to the last row.
  if (ChangeIndex < ListBox2->count())
    ListBox2->item(ChangeIndex)->setText(Q(line));
  else
    ListBox2->insertItem(ChangeIndex, Q(line));
  ListBox2->setCurrentRow(std::min(ChangeIndex, ListBox2->count() - 1));
}

// ---------------------------------------------------------------------------------------------
// Page 3: charts

void TOptimization::BuildPage3() {
  // Vis1 plots the variables and vis2 the functions; RChart1 above Vis1 serves as a colour legend
  // and stays hidden until DrawLayerLegend has a layer to explain.
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet3"));
  PageControl1->addTab(page, QStringLiteral("Визуализация"));
  auto *grid = new QGridLayout(page);
  Vis1 = Named(new ox::chart::TRChart(page), "Vis1");
  vis2 = Named(new ox::chart::TRChart(page), "vis2");
  auto *panel = new QVBoxLayout;
  panel->addWidget(new QLabel(QStringLiteral("Файл:"), page));
  PointLogLabel = Named(new QLabel(page), "PointLogLabel");
  panel->addWidget(PointLogLabel);
  panel->addWidget(new QLabel(QStringLiteral("Променливи: "), page));
  varslistbox = Named(new QListWidget(page), "varslistbox");
  panel->addWidget(varslistbox);
  panel->addWidget(new QLabel(QStringLiteral("Функции: "), page));
  objslistbox = Named(new QListWidget(page), "objslistbox");
  panel->addWidget(objslistbox);
  Replot = Button(QStringLiteral("Изчертай !"), "Replot", page);
  DelMarkers = Button(QStringLiteral("Изтрий маркери"), "DelMarkers", page);
  PrintMarkers = Button(QStringLiteral("Отпечати маркери"), "PrintMarkers", page);
  DelMarkers->setEnabled(false);
  PrintMarkers->setEnabled(false);
  for (QPushButton *b : {Replot, DelMarkers, PrintMarkers}) panel->addWidget(b);
  StatusBar1 = Named(new QLabel(page), "StatusBar1");
  WaitPanel = Named(new QLabel(QStringLiteral("Зареждане на данни ..."), page), "WaitPanel");
  WaitPanel->hide();
  RChart1 = Named(new ox::chart::TRChart(page), "RChart1");
  RChart1->setFixedHeight(100);
  RChart1->hide();
  {
    auto &m = RChart1->Model();
    m.Scale(ox::chart::TScaleType::sctXB).caption = QStringLiteral("x1");
    m.Scale(ox::chart::TScaleType::sctXT).caption = QStringLiteral("x2");
    m.Scale(ox::chart::TScaleType::sctXT).layer = 0;
    m.Scale(ox::chart::TScaleType::sctYL).visible = false;
    m.Scale(ox::chart::TScaleType::sctYR).visible = false;
  }
  auto *left = new QVBoxLayout;
  left->addWidget(RChart1);
  left->addWidget(Vis1, 1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(panel, 0, 1);
  grid->addWidget(vis2, 0, 2);
  grid->addWidget(StatusBar1, 1, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  connect(Replot, &QPushButton::clicked, this, [this] { ReplotClick(); });
  connect(DelMarkers, &QPushButton::clicked, this, [this] { DelMarkersClick(); });
  connect(PrintMarkers, &QPushButton::clicked, this, [this] { PrintMarkersClick(); });
  for (ox::chart::TRChart *chart : {Vis1, vis2}) {
    const bool variables = chart == Vis1;
    // The charts' own mouse handling is switched off, because Ctrl and a click are used here to
    // set and remove markers.
    chart->SetMouseAction(ox::chart::TMouseAction::maNone);
    // The flag is captured by value, telling ToggleMarker which of the two charts was clicked and
    // therefore which columns of the point log the axes show.
    chart->OnMouseUp = [this, variables](Qt::MouseButton, Qt::KeyboardModifiers mods, QPoint p) {
      if (mods & Qt::ControlModifier) ToggleMarker(variables, p);
    };
    chart->OnMouseMoveInChart = [this, chart](bool in, double x, double y) {
      if (!in) {
        StatusBar1->clear();
        return;
      }
      const auto &m = chart->Model();
      StatusBar1->setText(m.Scale(ox::chart::TScaleType::sctXB).caption + QStringLiteral(" = ") + Q(F(x)) +
                          QStringLiteral("    ") + m.Scale(ox::chart::TScaleType::sctYL).caption + QStringLiteral(" = ") +
                          Q(F(y)));
    };
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](QPoint p) {
      QMenu menu(this);
      // The factor is the new half width as a share of the old full width. For a range of 0 to 28
      // and 1/2.8, the centre is 14 and the half width 10, giving 4 to 24: 1.4 times closer. With
      // 1.4/2 the half width is 19.6, giving -5.6 to 33.6: 1.4 times wider.
      auto zoom = [chart](double factor) {
        auto &m = chart->Model();
        const double cx = (m.ScaleLow(ox::chart::TScaleType::sctXB) + m.ScaleHigh(ox::chart::TScaleType::sctXB)) / 2;
        const double cy = (m.ScaleLow(ox::chart::TScaleType::sctYL) + m.ScaleHigh(ox::chart::TScaleType::sctYL)) / 2;
        const double hx = (m.ScaleHigh(ox::chart::TScaleType::sctXB) - m.ScaleLow(ox::chart::TScaleType::sctXB)) * factor;
        const double hy = (m.ScaleHigh(ox::chart::TScaleType::sctYL) - m.ScaleLow(ox::chart::TScaleType::sctYL)) * factor;
        // Each layer gets the same range, so the coloured function layers stay aligned with the
        // points.
        for (int layer = 1; layer <= m.LayerCount(); ++layer) m.SetRange(layer, cx - hx, cy - hy, cx + hx, cy + hy);
        chart->Changed();
      };
      menu.addAction(QStringLiteral("Увеличи"), this, [zoom] { zoom(1 / 2.8); });
      menu.addAction(QStringLiteral("Намали"), this, [zoom] { zoom(1.4 / 2); });
      menu.addAction(QStringLiteral("Копирай в клипборда"), this, [chart] { chart->CopyToClipboard(); });
      menu.addAction(QStringLiteral("Запиши в графичен файл (*.BMP)"), this, [this, chart] {
        const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Windows bitmap (*.BMP)"));
        if (!name.isEmpty()) chart->SaveAsBMP(name);
      });
      // The vector picture of this platform stands for the metafile.
      menu.addAction(QStringLiteral("Запиши в графичен файл (*.WMF)"), this, [this, chart] {
        const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Windows meta file (*.svg)"));
        if (!name.isEmpty()) chart->SaveAsSVG(name);
      });
      menu.addAction(QStringLiteral("Отпечати"), this, [this, chart] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) chart->Print(printer);
      });
      if (chart == Vis1) {
        QMenu *layers = menu.addMenu(QStringLiteral("Слоеве"));
        layers->addAction(QStringLiteral("Променливи"), this, [this] {
          auto &m = Vis1->Model();
          m.SetLayerVisible(1, !m.Layer(1).visible);
          Vis1->Changed();
        });
        // These menus belong to the window. addMenu does not take ownership, so they survive the
        // temporary context menu around them, and their checked entries are kept.
        layers->addMenu(LayerMenu1);
        layers->addMenu(LayerMenu2);
      }
      // exec returns only when the menu is closed, so the menu can live on the stack of this
      // handler.
      menu.exec(chart->mapToGlobal(p));
    });
  }
  LayerMenu1 = new QMenu(QStringLiteral("Функция 1"), this);
  LayerMenu2 = new QMenu(QStringLiteral("Функция 2"), this);
  // The page left, each window its own.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this, previous = 0](int index) mutable {
    // The signal reports only the new page. The lambda keeps the one left in its own captured
    // variable, which is why it is mutable; it starts at 0, the first page.
    const int left = std::exchange(previous, index);
    const QPointer<TOptimization> self(this);
    // Opening the chart page redraws from the point log, except during a run. Both processEvents
    // and the redraw let events through, hence the guarded pointer before the wait panel is
    // touched again.
    if (index == 2 && !Running) {
      WaitPanel->show();
      QCoreApplication::processEvents();
      ReplotClick();
      if (!self) return;
      WaitPanel->hide();
    }
    // Going from the charts straight to the log page writes the markers there, so the selected
    // points can be read at once.
    if (left == 2 && index == 0 && !Markers.empty()) PrintMarkersClick();
  });
}

// ---------------------------------------------------------------------------------------------
// Page 4: settings

void TOptimization::BuildPage4() {
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet4"));
  PageControl1->addTab(page, QStringLiteral("Настройки"));
  auto *g = new QGridLayout(page);
  CSLow = Named(new ox::chart::TColSel(page), "CSLow");
  CSMid = Named(new ox::chart::TColSel(page), "CSMid");
  CSHigh = Named(new ox::chart::TColSel(page), "CSHigh");
  // Entries 1, 32 and 63 stand for the low, middle and high end of the scale. The colours are set
  // before Change is connected, so the initial palette is not rebuilt from just these three.
  CSLow->SetSelColor(ContourPalette[1]);
  CSMid->SetSelColor(ContourPalette[32]);
  CSHigh->SetSelColor(ContourPalette[63]);
  for (ox::chart::TColSel *c : {CSLow, CSMid, CSHigh})
    connect(c, &ox::chart::TColSel::Change, this, [this] { ColourScaleChange(); });
  g->addWidget(new QLabel(QStringLiteral("Ниски стойности"), page), 0, 0);
  g->addWidget(CSLow, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Средни стойности"), page), 1, 0);
  g->addWidget(CSMid, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Високи стойности"), page), 2, 0);
  g->addWidget(CSHigh, 2, 1);
  OnlyBestFunction = Named(new QCheckBox(QStringLiteral("Само оптимална следа - функция"), page), "OnlyBestFunction");
  OnlyBestVariables = Named(new QCheckBox(QStringLiteral("Само оптимална следа - променливи"), page), "OnlyBestVariables");
  g->addWidget(OnlyBestFunction, 3, 0, 1, 2);
  g->addWidget(OnlyBestVariables, 4, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Изчистване на текстовия прозорец - брой итерации"), page), 5, 0);
  ResetLogIterations = Named(new QSpinBox(page), "ResetLogIterations");
  ResetLogIterations->setRange(1000, 100000000);
  ResetLogIterations->setValue(10000);
  g->addWidget(ResetLogIterations, 5, 1);
  g->setRowStretch(6, 1);
  g->setColumnStretch(2, 1);
  connect(ResetLogIterations, &QSpinBox::valueChanged, this, [this](int v) { engine_->ResetLogIterations = v; });
}

// Rebuilds the palette only. Charts already drawn keep their colours until the next redraw, which
// is given a pointer to this palette.
void TOptimization::ColourScaleChange() {
  BuildThreeColourPalette(CSLow->SelColor(), CSMid->SelColor(), CSHigh->SelColor(), ContourPalette);
}

void TOptimization::BuildMenus() {
  EditMenu = AddMenu(QStringLiteral("&Редакция"));
  auto add = [this](const QString &text, const char *name, auto handler) {
    QAction *a = EditMenu->addAction(text, this, handler);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  // The two variants of each variables command share one handler; the flag asks for natural
  // components instead of the model's own variables. The natural variants stay hidden until
  // RunSetUp finds pseudo-components.
  CopyMarkerVars = add(QStringLiteral("Копирай маркери (променливи)"), "CopyMarkerVars", [this] { CopyMarkerVarsClick(false); });
  CopyMarkerVarsNatural = add(QStringLiteral("Копирай маркери (натурални компоненти)"), "CopyMarkerVarsNatural",
                              [this] { CopyMarkerVarsClick(true); });
  add(QStringLiteral("Копирай маркери (функции)"), "CopyMarkerFunc", [this] { CopyMarkerFuncClick(); });
  CopyOptVars = add(QStringLiteral("Копирай оптимум (променливи)"), "CopyOptVars", [this] { CopyOptVarsClick(false); });
  CopyOptVarsNatural = add(QStringLiteral("Копирай оптимум (натурални компоненти)"), "CopyOptVarsNatural",
                           [this] { CopyOptVarsClick(true); });
  add(QStringLiteral("Копирай оптимум (функции)"), "CopyOptFunc", [this] { CopyOptFuncClick(); });
  CopyParetoVars = add(QStringLiteral("Копирай Парето фронт (променливи)"), "CopyParetoVars", [this] { CopyParetoVarsClick(false); });
  CopyParetoVarsNatural = add(QStringLiteral("Копирай парето фронт (натурални компоненти)"), "CopyParetoVarsNatural",
                              [this] { CopyParetoVarsClick(true); });
  add(QStringLiteral("Копирай парето фронт (функции)"), "CopyParetoFunc", [this] { CopyParetoFuncClick(); });
  for (QAction *a : {CopyMarkerVarsNatural, CopyOptVarsNatural, CopyParetoVarsNatural}) a->setVisible(false);
  EditMenu->addSeparator();
  EditMenu->addAction(QStringLiteral("Копирай текстовите резултати в клипборда"), this, [this] { CopyToClipBoardClick(); });
  EditMenu->addAction(QStringLiteral("Настройки (цвят, шрифт, .. др)"), this, [this] { OptionsClick(); });
  EditMenu->addAction(QStringLiteral("&Запиши резултатите"), this, [this] { SaveToFileClick(); });
  EditMenu->addAction(QStringLiteral("О&тпечати"), this, [this] { PrintClick(); });
  if (QAction *close = FileMenu->findChild<QAction *>(QStringLiteral("CloseItem"))) close->setText(QStringLiteral("З&атвори оптимизацията"));
  PlaceCloseBeforeExit();
}

// ---------------------------------------------------------------------------------------------
// Activation and set-up

void TOptimization::showEvent(QShowEvent *event) {
  // Each showing activates the window again, but the set-up runs only once, since FormActivate
  // checks setUpDone_.
  TAnalysisWindow::showEvent(event);
  FormActivate();
}

void TOptimization::FormActivate() {
  // Opened for this host, the window leaves the shell's shared buttons alone; otherwise it takes
  // over print, copy and save while it is active.
  if (HostTag != QStringLiteral("cont3d")) {
    TAnalysisWindow::FormActivate();
    if (IShellHost *host = ShellHost()) {
      host->DisableAllButtons();
      host->BindButton(TShellButton::Print, QStringLiteral("Отпечати резултатите"), this, [this] { PrintClick(); });
      host->BindButton(TShellButton::Copy, QStringLiteral("Копирай резултатите в клипборда"), this,
                       [this] { CopyToClipBoardClick(); });
      host->BindButton(TShellButton::Save, QStringLiteral("Запиши резултатите в текстов файл"), this,
                       [this] { SaveToFileClick(); });
    }
  }
  // The text of the button doubles as a flag: a run on a user file changes it to this caption, so
  // the button stays available when the window is activated again.
  RetToApp->setVisible(CallerTag == QStringLiteral("contbutton") || CallerTag == QStringLiteral("cont3dbutton") ||
                       RetToApp->text() == QStringLiteral("-> в таблицата ..."));
  if (Running || setUpDone_) return;
  RunSetUp();
}

// Turns the models into a job and fills the pages from it. If SetUpJob fails, the message is
// logged and setUpDone_ stays false: the start button then does nothing beyond its checks, and the
// next activation tries again.
void TOptimization::RunSetUp() {
  engine_->MainStop = MainStop;
  engine_->Interactive = Interactive;
  const std::string userFile = S(PointFileName);
  if (!PointFileName.isEmpty()) Edit8->setText(FileNameText.isEmpty() ? PointFileName : FileNameText);
  Setup = SetUpJob(Objectives, ConstraintModels, AllModels, userFile, CurrentJob, &SearchLower, &SearchUpper);
  if (!Setup.Ok) {
    Log(Setup.Message);
    return;
  }
  // Set before the widgets are filled, so signals sent while filling already count as the user's
  // edits unless they are blocked.
  setUpDone_ = true;
  // The data window writes the selected data columns to a temporary point file for this window
  // alone; it goes with the window's other temporary files.
  if (CallerTag == QStringLiteral("menu") && !PointFileName.isEmpty()) TempFiles.push_back(S(InFolder(PointFileName)));
  MethodCode = CurrentJob.omethd;
  TOptEngine &e = *engine_;
  // The engine works on its own copies of the models, so they have to be handed over before it
  // evaluates anything.
  CopyModelsToEngine();
  e.EvaluationCounter = 0;
  e.LogPointCounter = 0;
  e.ResultsRowCounter = 0;
  e.MixtureIndices = Setup.MixtureIndices;
  // Without a coding model from the caller, the first objective's own limits serve for coding and
  // decoding.
  if (CodingModel.NVars <= 0) CopyInputStructure(Objectives[0], CodingModel);
  MixtureIndices = Setup.MixtureIndices;
  MixtureStarts = Setup.MixtureStarts;
  for (QAction *a : {CopyMarkerVarsNatural, CopyOptVarsNatural, CopyParetoVarsNatural}) a->setVisible(Setup.Pseudo);
  const QString kind = Setup.Pseudo ? QStringLiteral("(псевдокомпоненти)") : QStringLiteral("(променливи)");
  CopyMarkerVars->setText(QStringLiteral("Копирай маркери ") + kind);
  CopyOptVars->setText(QStringLiteral("Копирай оптимум ") + kind);
  CopyParetoVars->setText(QStringLiteral("Копирай Парето фронт ") + kind);
  LimitsEdited = false;
  ShowDatabaseControls();
  ApplyModelDatabases();
  ComboBox1->clear();
  for (const std::string &m : Setup.Methods) ComboBox1->addItem(Q(m));
  ComboBox1->setCurrentIndex(Setup.SelectedMethod);
  ShowStepControls(Setup.ShowSequence);
  // Variables: all checked.
  CheckListBox1->blockSignals(true);
  // Signals are blocked while the list is filled. setUpDone_ is already true, so each tick would
  // otherwise run CheckListBox1Click on a half-filled list, and items not there yet could not be
  // matched with their variables. Row i - 1 belongs to variable i.
  CheckListBox1->clear();
  for (int i = 1; i <= CurrentJob.nvars; ++i) {
    auto *item = new QListWidgetItem(Q(CurrentJob.varnames[i]), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  CheckListBox1->setCurrentRow(0);
  CheckListBox1->blockSignals(false);
  ListBox1->clear();
  for (const std::string &l : Setup.ModelDisplay) ListBox1->addItem(Q(l));
  // Apply what the two hidden panels hold to the new job, so genetic and gradient settings are
  // there even if the user does not open them. Both functions also hide their panel.
  ga_settings_OKClick();
  grad_settings_okClick();
  FillLimitBoxes();
  FillOptionsBoxes();
  // Runs after the limits were filled, because it derives the budget from the complete job and
  // then refreshes the limit boxes for the selected method.
  ComboBox1Change();
  // Step editor.
  ComboBox3->setCurrentIndex(0);
  StepMethodBox->clear();
  for (const std::string &m : Setup.Methods) StepMethodBox->addItem(Q(m));
  StepDirectionBox->setCurrentIndex(0);
  ChangeLabel->setText(QStringLiteral("Промяна 1"));
  StepsLabel->setText(QStringLiteral("Стъпки 0"));
  BuildLayerMenus();
}

// Takes its decision from Setup, so it has to follow any change of Setup.ShowDatabase. The note
// below the controls reads their visibility and is refreshed after this.
void TOptimization::ShowDatabaseControls() {
  for (const char *name : {"DBLabel", "DBfilename_IN_Edit", "SpeedButton3", "UseDB", "SaveDB"})
    if (QWidget *w = findChild<QWidget *>(QString::fromLatin1(name))) w->setVisible(Setup.ShowDatabase);
}

// Copies the three lists and then fixes each to the window's count, so that after a change of
// models the engine does not keep more entries than the window has.
void TOptimization::CopyModelsToEngine() {
  TOptEngine &e = *engine_;
  CopyInputStructArray(Objectives, e.ObjectiveModels);
  e.ObjectiveModels.resize(Objectives.size());
  CopyInputStructArray(ConstraintModels, e.ConstraintModels);
  e.ConstraintModels.resize(ConstraintModels.size());
  CopyInputStructArray(AllModels, e.AllModels);
  e.AllModels.resize(AllModels.size());
}

// Asks the owner for the models as they are now, just before a run. True means that the run may
// start: nothing changed, or new models with the same variables were taken over. False means that
// they could not be read, or that the window was set up anew and the user has to look at the
// limits first.
bool TOptimization::TakeCurrentModels() {
  if (!ModelSource || !setUpDone_) return true;
  TModelSet fresh;
  std::vector<std::string> messages;
  const TModelRefresh refresh = ModelSource(fresh, messages);
  // Without changes the window's models and the engine's copies stay as they are, edited limits
  // included.
  if (refresh == TModelRefresh::Unchanged) return true;
  if (refresh == TModelRefresh::Failed || fresh.Objectives.size() != Objectives.size()) {
    for (const std::string &m : messages) Log("*** " + m);
    Log("*** Моделите не могат да бъдат прочетени отново; оптимизацията не е стартирана");
    return false;
  }
  // The set-up the new models would have, on a job of its own: the window keeps its job.
  TOptStruct job;
  const optwin::TSetupResult setup =
      SetUpJob(fresh.Objectives, fresh.Constraints, fresh.Referenced, S(PointFileName), job, &SearchLower, &SearchUpper);
  // The comparison has to come before the moves below, which empty the fresh lists. Besides the
  // variables, the offered methods and the mixture and pseudo-component state must agree, because
  // the widgets were built from them.
  const bool same = setup.Ok && SameVariables(fresh.Objectives[0], Objectives[0]) && setup.Methods == Setup.Methods &&
                    setup.Pseudo == Setup.Pseudo && setup.Mixture == Setup.Mixture;
  Objectives = std::move(fresh.Objectives);
  ConstraintModels = std::move(fresh.Constraints);
  AllModels = std::move(fresh.Referenced);
  if (!same) {
    // Lowered so that a failing set-up leaves the window marked as not ready, and a run cannot
    // start with the old job and the new models.
    setUpDone_ = false;
    // A coding model for another number of variables no longer fits. Emptied, it is replaced by
    // the first objective in RunSetUp.
    if (CodingModel.NVars != Objectives[0].NVars) CodingModel = Tinput_structure();
    RunSetUp();
    Log("*** Променливите на модела са променени след отварянето на прозореца: прозорецът е настроен "
        "отново. Проверете границите и натиснете \"Оптимизирай !\"");
    return false;
  }
  // The window's variables stay (bounds, start values, names: the user's settings).
  CopyModelsToEngine();
  // The models just read bring their own limits and start values. This writes the user's over
  // them, in the window's first objective and in the engine's copy, so it must follow
  // CopyModelsToEngine.
  SyncModelVectors();
  Setup.ShowDatabase = setup.ShowDatabase;
  ShowDatabaseControls();
  ApplyModelDatabases();
  Setup.ModelDisplay = setup.ModelDisplay;
  ListBox1->clear();
  for (const std::string &l : Setup.ModelDisplay) ListBox1->addItem(Q(l));
  Log("*** Моделите са променени след последното изчисление и са прочетени отново");
  return true;
}

// The sequence file box and the editor's tab (number 1) appear and disappear together.
void TOptimization::ShowStepControls(bool show) {
  Edit7->setVisible(show);
  SpeedButton1->setVisible(show);
  if (QWidget *l = findChild<QWidget *>(QStringLiteral("SeqLabel"))) l->setVisible(show);
  PageControl1->setTabVisible(1, show);
}

void TOptimization::BuildLayerMenus() {
  int layer = 1;
  for (QMenu *menu : {LayerMenu1, LayerMenu2}) {
    const QString prefix = QStringLiteral("layerfunction%1_f").arg(layer);
    auto *group = new QActionGroup(menu);
    // A caption already in the menu is not added twice. The object name ends in the entry's
    // running number from 1, so "layerfunction1_f1" is the entry that hides the layer;
    // LayerFunctionClick reads this number back.
    auto add = [&](const QString &caption) {
      for (QAction *a : menu->actions())
        if (a->text() == caption) return;
      QAction *a = menu->addAction(caption);
      a->setObjectName(prefix + QString::number(menu->actions().size()));
      a->setCheckable(true);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, layer, a] { LayerFunctionClick(layer, a); });
    };
    add(QStringLiteral("Скрий функция %1").arg(layer));
    menu->actions().front()->setChecked(true);
    for (const auto *list : {&Objectives, &ConstraintModels, &AllModels})
      for (const Tinput_structure &m : *list) add(Q(m.ModelName));
    ++layer;
  }
  // Column 0 of the point log holds no function, so it serves as "no layer".
  LayerColumn1 = LayerColumn2 = 0;
}

void TOptimization::LayerFunctionClick(int layer, QAction *item) {
  const QString name = item->objectName();
  // Takes the digits after the last "_f": "layerfunction1_f3" gives 3. Entry 1 hides the layer,
  // and higher numbers are translated into a column of the point log.
  const int k = name.mid(name.lastIndexOf(QStringLiteral("_f")) + 2).toInt();
  (layer == 1 ? LayerMenu1 : LayerMenu2)->setTitle(item->text().remove(QLatin1Char('&')));
  const int column = k <= 1 ? 0
                            : LayerColumn(k, CurrentJob.nvars, static_cast<int>(ConstraintModels.size()),
                                          static_cast<int>(Objectives.size()));
  (layer == 1 ? LayerColumn1 : LayerColumn2) = column;
  // A model can be listed without having a column in the point log. The user is told in the view,
  // and the redraw then shows no layer.
  if (k > 1 && column == 0) LogView("*** Този модел няма стойности в протокола на точките");
  ReplotClick();
}

// ---------------------------------------------------------------------------------------------
// Variables box

int TOptimization::Selected() const { return CheckListBox1->currentRow() + 1; }

void TOptimization::SyncModelVectors() {
  // Bounds and start values live with the first objective too, so the coding dialog and the
  // engine's copy see the user's edits. A model coded over its "lvar"/"uvar" keeps them: they
  // are its coding, and the bounds of the search only narrow where it is searched.
  if (Objectives.empty()) return;
  // Updates the window's first objective and, once the engine has models, the engine's copy too;
  // before that the second entry is null and is skipped.
  for (Tinput_structure *m : {&Objectives[0], engine_->ObjectiveModels.empty() ? nullptr : &engine_->ObjectiveModels[0]}) {
    if (!m) continue;
    if (m->Coded != "1") {
      m->LVars = CurrentJob.lvars;
      m->UVars = CurrentJob.uvars;
    }
    // Start values go over for coded models as well, since they are not part of the coding limits.
    m->Vars = CurrentJob.vars;
  }
}

// Shows the selected variable, but also writes to the job: the ticks become the constants flags,
// and a dependent variable that no longer qualifies is cleared. The start of a run calls it for
// this reason too.
void TOptimization::FillLimitBoxes() {
  TOptStruct &job = CurrentJob;
  if (job.vars.empty() || job.nvars < 1) return;
  // With no row selected, variable 1 is shown.
  const int j = std::max(1, Selected());
  bool anyChecked = false, checkedMixture = false;
  for (int i = 1; i <= job.nvars && i - 1 < CheckListBox1->count(); ++i) {
    const bool checked = CheckListBox1->item(i - 1)->checkState() == Qt::Checked;
    job.constants[i] = !checked;
    anyChecked |= checked;
    const Tinput_structure &first = Objectives[0];
    if (checked && i < static_cast<int>(first.MixtureFlags.size()) && first.MixtureFlags[i] == 1) checkedMixture = true;
  }
  const bool mixture = Setup.Mixture;
  const int dep = job.DependentVariable;
  // The dependent variable is kept only in a mixture, with at least one ticked mixture component,
  // and while it is itself ticked. A component held constant cannot make up the rest of the sum.
  if (!(dep > 0 && mixture && checkedMixture && !job.constants[dep])) {
    IndepCheckBox->hide();
    IndepCheckBox->setChecked(false);
    job.DependentVariable = 0;
  }
  // With every variable held constant the boxes keep what they showed before.
  if (!anyChecked) return;
  const bool checked = !job.constants[j];
  // A variable with a list of levels is discrete; its levels replace the bounds, so those boxes
  // are hidden and the start label gets "(D)".
  const bool levels = j - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[j - 1].empty();
  const Tinput_structure &first = Objectives[0];
  const bool mixFlag = j < static_cast<int>(first.MixtureFlags.size()) && first.MixtureFlags[j] == 1;
  if (!mixture) {
    IndepCheckBox->hide();
  } else {
    IndepCheckBox->setVisible(checked && mixFlag);
    IndepCheckBox->setChecked(j == job.DependentVariable);
  }
  Edit1->setText(Q(F(job.lvars[j])));
  Edit2->setText(Q(F(job.vars[j])));
  Edit3->setText(Q(F(job.uvars[j])));
  Edit4->setText(QString::number(j < static_cast<int>(job.nvarsteps.size()) ? job.nvarsteps[j] : 0));
  Label6->setText(Q(job.varnames[j]));
  const bool bounds = checked && !levels;
  for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Edit3, findChild<QWidget *>(QStringLiteral("Edit1Label")),
                                                    findChild<QWidget *>(QStringLiteral("Edit3Label"))})
    if (w) w->setVisible(bounds);
  // The number of grid levels matters to SCAN alone. In a mixture it is offered only where the
  // dependent box is shown and not ticked, because the dependent component follows from the
  // others.
  bool grid = bounds && job.omethd == omSCAN;
  if (mixture) grid = grid && IndepCheckBox->isVisible() && !IndepCheckBox->isChecked();
  Edit4->setVisible(grid);
  if (QWidget *l = findChild<QWidget *>(QStringLiteral("Edit4Label"))) l->setVisible(grid);
  StartLabel->setText((checked ? QStringLiteral("Начална") : QStringLiteral("Константа")) +
                      (levels ? QStringLiteral("(D)") : QString()));
  // A budget of -1 means "max" and is not shown as a number; the box keeps its text then.
  if (job.niters > 0) Edit5->setText(QString::number(job.niters));
}

void TOptimization::FillOptionsBoxes() {
  DIRCTNEdit->setText(Q(DirectionSummary(CurrentJob, Objectives)));
  Edit5->setText(QString::number(CurrentJob.niters));
}

// Works out the budget from the typed text and the job, and writes the number actually used back,
// so the box and the job agree.
void TOptimization::RefreshIterations() {
  CurrentJob.niters = Iterations(CurrentJob, S(Edit5->text()));
  Edit5->setText(QString::number(CurrentJob.niters));
}

void TOptimization::ComboBox1Change() {
  const int m = MethodNumberOfEntry(S(ComboBox1->currentText()));
  // An entry that names no known method leaves the job as it was.
  if (m == 0) return;
  CurrentJob.omethd = m;
  GetMethodName(CurrentJob, Setup.Methods);
  // A new method gets its own default budget (a typed RND budget is kept).
  if (m != omRND && m != omRANDEN) Edit5->clear();
  RefreshIterations();
  // Numbers 3 to 7 are GA, GRAD, USERFILE, STEEP and DAFLPO, the methods for which settingsClick
  // has a panel.
  settings->setVisible(m >= 3 && m <= 7);
  // This method cannot run without a file name, so its panel opens as soon as it is chosen.
  if (m == omUSERFILE) settingsClick();
  FillLimitBoxes();
}

void TOptimization::CheckListBox1Click() {
  FillLimitBoxes();
  LimitsEdited = true;
  // Number 1 is RND, whose budget is typed by the user and does not follow from the variables; for
  // the others it is worked out again after a change of ticks.
  if (CurrentJob.omethd > 1) RefreshIterations();
}

// Checks an edited box and stores it for the selected variable. Rejected input is replaced by the
// stored value and gives false; accepted input is also passed on to the models.
bool TOptimization::Edit1Exit(QLineEdit *edit) {
  const int j = Selected();
  if (j < 1 || j > CurrentJob.nvars) return false;
  if (edit == Edit4) {
    int32_t levels = 0;
    int status = 0;
    StrToIntStatus(S(Edit4->text()), levels, status);
    if (status != 0 || levels < 0 || levels > 100) {
      ShowMessage(QStringLiteral("Броя стъпки трябва да е в интервала [0, 100]"));
      Edit4->setText(QString::number(CurrentJob.nvarsteps[j]));
      return false;
    }
    CurrentJob.nvarsteps[j] = levels;
    // The grid step depends on the levels and on both bounds, so it is computed again here and
    // after a change of bounds.
    CurrentJob.varsteps[j] = GridStep(levels, CurrentJob.lvars[j], CurrentJob.uvars[j]);
    // No grid levels means that the variable is not varied. Removing its tick sends itemChanged,
    // through which FillLimitBoxes marks it as held at its start value.
    if (levels == 0) CheckListBox1->item(j - 1)->setCheckState(Qt::Unchecked);
  } else {
    double l = 0, u = 0;
    std::string message;
    // Both bounds are read whichever of the two was edited, since they are valid only as a pair.
    // On an error both boxes return to the stored values.
    if (!ReadBounds(S(Edit1->text()), S(Edit3->text()), l, u, message)) {
      ShowMessage(Q(message));
      Edit1->setText(Q(F(CurrentJob.lvars[j])));
      Edit3->setText(Q(F(CurrentJob.uvars[j])));
      return false;
    }
    CurrentJob.lvars[j] = l;
    CurrentJob.uvars[j] = u;
    CurrentJob.varsteps[j] = GridStep(CurrentJob.nvarsteps[j], l, u);
  }
  LimitsEdited = true;
  SyncModelVectors();
  if (CurrentJob.omethd > 1) RefreshIterations();
  return true;
}

void TOptimization::Edit2Exit() {
  const int j = Selected();
  if (j < 1 || j > CurrentJob.nvars) return;
  const long double v = StrToFloatAny(S(Edit2->text()));
  // Text that is not a number comes back as the missing value, which is the only error signal
  // here; the stored start value is then shown again.
  if (IsMissing(static_cast<double>(v))) {
    ShowMessage(Edit2->text() + QStringLiteral(" е некоректна числена стойност."));
    Edit2->setText(Q(F(CurrentJob.vars[j])));
    return;
  }
  std::string message;
  // Level lists are stored from row 0, one below the number of the variable. The list is empty for
  // a continuous one.
  const TDataVector &levels = CurrentJob.LevelLists[j - 1];
  // For a variable with levels the entered number may be replaced by one of them. The message then
  // explains it, the box shows the value taken, and that value is stored.
  const double value = SnapToLevel(levels, static_cast<double>(v), message);
  if (!message.empty()) {
    ShowMessage(Q(message));
    Edit2->setText(Q(F(value)));
  }
  CurrentJob.vars[j] = value;
  LimitsEdited = true;
  SyncModelVectors();
}

// Gives every variable the start value, bounds and grid of the selected one. Names, level lists
// and ticks stay each variable's own.
void TOptimization::Office97Button7Click() {
  const int j = Selected();
  if (j < 1) return;
  TOptStruct &job = CurrentJob;
  for (int i = 1; i <= job.nvars; ++i) {
    job.vars[i] = job.vars[j];
    job.lvars[i] = job.lvars[j];
    job.uvars[i] = job.uvars[j];
    job.varsteps[i] = job.varsteps[j];
    job.nvarsteps[i] = job.nvarsteps[j];
  }
  SyncModelVectors();
  FillLimitBoxes();
  if (job.omethd > 1) RefreshIterations();
}

void TOptimization::IndepCheckBoxClick() {
  // Only ticking changes the choice. Clearing the tick leaves DependentVariable as it is, and
  // FillLimitBoxes ticks the box again, so the role moves by ticking it for another component.
  if (IndepCheckBox->isChecked()) CurrentJob.DependentVariable = Selected();
  FillLimitBoxes();
}

void TOptimization::Edit5Change() {
  int32_t n = 0;
  int status = 0;
  StrToIntStatus(S(Edit5->text()), n, status);
  // While the text is not a whole number, for example empty during typing, the job keeps its last
  // budget.
  if (status == 0) {
    CurrentJob.niters = n;
    if (CurrentJob.omethd == omGA && CurrentJob.ga_popsize > 0) {
      NumIO2->blockSignals(true);
      // The panel's number of generations follows the budget: 2500 with a population of 50 gives
      // 50. The division drops the remainder, and the box limits the result to its range of 2 to
      // 300. Signals are blocked so that NumIO1Change does not rewrite the budget being typed.
      NumIO2->setValue(n / CurrentJob.ga_popsize);
      NumIO2->blockSignals(false);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Settings panels

void TOptimization::HidePanels() {
  for (QGroupBox *b : {gasettings, gradsettings, dirctnsettings, userfilesettings, ReturnToTablesettings}) b->hide();
}

// Opens the panel of the current method and loads it from the job, so that edits not confirmed
// earlier do not linger.
void TOptimization::settingsClick() {
  HidePanels();
  const TOptStruct &job = CurrentJob;
  switch (job.omethd) {
    case omGA:
      // Without blocking, setting the population would call NumIO1Change, which copies the panel's
      // old number of generations into the job before that number has been read from it.
      NumIO1->blockSignals(true);
      NumIO2->blockSignals(true);
      NumIO1->setValue(job.ga_popsize);
      NumIO2->setValue(job.ga_gen);
      NumIO1->blockSignals(false);
      NumIO2->blockSignals(false);
      NumIO3->setValue(job.ga_pmut);
      NumIO4->setValue(job.ga_pcross);
      NumIO5->setValue(job.ga_dimut);
      NumIO6->setValue(job.ga_dicross);
      OpTypeComboBox->setCurrentIndex(std::clamp(job.ga_crossovertype - 1, 0, 1));
      gasettings->show();
      break;
    case omGRAD: case omSTEEP: case omDAFLPO:
      // The job stores steps in units of the variables, the panel as divisors of the range.
      // Variable 1 stands for all of them: with a range of 10 and a step of 0.5 the box shows 20.
      // A step of 0 is shown as 0 instead of dividing by it.
      if (!job.GradStartSteps.empty() && job.nvars >= 1) {
        const double range = job.uvars[1] - job.lvars[1];
        auto ratio = [range](double v) { return v != 0 ? std::round(range / v) : 0.0; };
        AdvSpinEdit1->setValue(ratio(job.GradStartSteps[1]));
        AdvSpinEdit2->setValue(ratio(job.GradEndSteps[1]));
        AdvSpinEdit4->setValue(ratio(job.GradIncrements[1]));
        AdvSpinEdit3->setValue(job.GradReduction[1]);
        AdvSpinEdit5->setValue(job.GradAccuracy);
        (job.GradCentral ? GradCentralButton : GradForward)->setChecked(true);
      }
      gradsettings->show();
      break;
    case omUSERFILE: userfilesettings->show(); break;
    default: break;
  }
}

// Copies the genetic panel into the job. It serves the OK button and also RunSetUp, which uses it
// to apply the panel's starting values.
void TOptimization::ga_settings_OKClick() {
  TOptStruct &job = CurrentJob;
  job.ga_popsize = NumIO1->value();
  job.ga_gen = NumIO2->value();
  // The mutation probability is the real variables' and, once the user set one (a value other
  // than the panel showed, to its three decimals, or any after that), the bits' of the listed
  // variables as well; until then a bit flips with 1/(number of bits) (GaBinaryMutation 0).
  const double pmut = NumIO3->value();
  // Must come before ga_pmut is overwritten, since the old value is what the panel showed. With 1
  // shown and 0.05 entered the difference is 0.95, so the bits get 0.05 too; confirming an
  // untouched panel leaves GaBinaryMutation at 0.
  if (std::fabs(pmut - job.ga_pmut) > 0.5e-3 || job.GaBinaryMutation != 0) job.GaBinaryMutation = pmut;
  job.ga_pmut = pmut;
  job.ga_pcross = NumIO4->value();
  job.ga_dimut = NumIO5->value();
  job.ga_dicross = NumIO6->value();
  job.ga_crossovertype = OpTypeComboBox->currentIndex() + 1;
  gasettings->hide();
  if (job.omethd == omGA) RefreshIterations();
}

// Follows the boxes while they are being changed, before OK is pressed. The test for GA keeps
// these settings from overwriting the budget of another method.
void TOptimization::NumIO1Change() {
  if (CurrentJob.omethd != omGA) return;
  CurrentJob.ga_popsize = NumIO1->value();
  CurrentJob.ga_gen = NumIO2->value();
  CurrentJob.ga_crossovertype = OpTypeComboBox->currentIndex() + 1;
  CurrentJob.niters = GaBudget(CurrentJob.ga_popsize, CurrentJob.ga_gen);
  Edit5->setText(QString::number(CurrentJob.niters));
}

void TOptimization::grad_settings_okClick() {
  bool fellBack = false;
  ApplyGradientPanel(CurrentJob, AdvSpinEdit1->value(), AdvSpinEdit2->value(), AdvSpinEdit3->value(),
                     AdvSpinEdit4->value(), AdvSpinEdit5->value(), GradCentralButton->isChecked(), fellBack);
  // RunSetUp calls this with the panel hidden; a fall back to the default settings is then taken
  // over without a message.
  if (fellBack && gradsettings->isVisible())
    ShowMessage(QStringLiteral("Некоректни настройки на градиентния алгоритъм (деление на нула). "
                               "Използват се стойностите по подразбиране."));
  gradsettings->hide();
}

void TOptimization::dirfuncsClick() {
  const int k = dirfuncs->currentRow();
  if (k < 0) return;
  MinButton->parentWidget()->setEnabled(true);
  (k < static_cast<int>(CurrentJob.dirctn.size()) && CurrentJob.dirctn[k] == -1 ? MinButton : MaxButton)->setChecked(true);
}

// Stores the direction in the job at once, -1 for MIN and 1 for MAX. The OK button of the panel
// only refreshes the summary line and hides the panel.
void TOptimization::minmaxgroupClick() {
  const int k = dirfuncs->currentRow();
  if (k < 0 || k >= static_cast<int>(CurrentJob.dirctn.size())) return;
  CurrentJob.dirctn[k] = MinButton->isChecked() ? -1 : 1;
}

void TOptimization::dirsettings_buttonClick() {
  FillOptionsBoxes();
  dirctnsettings->hide();
}

void TOptimization::SpeedButton3Click() {
  const QString name = QFileDialog::getOpenFileName(this, QString(), Q(engine_->DatabaseFile));
  // A cancelled dialog returns a null string, and the present database then stays in use.
  if (!name.isNull()) ChooseDatabaseFile(name);
}

// Checks a file before it becomes the window's database. An existing one must be readable as
// numbers and wide enough; one that does not exist is accepted if its folder does.
void TOptimization::ChooseDatabaseFile(const QString &name) {
  if (name.trimmed().isEmpty()) return;
  const QString path = InFolder(name.trimmed());
  if (FileExists(path)) {
    TDataMatrix rows;
    int status = 0;
    try {
      ReadNumericLines(S(path), 0, 10, status, rows);
    } catch (const std::exception &) {
      ShowMessage(QStringLiteral("Грешка при отваряне или некоректно форматиран файл! ") + name);
      return;
    }
    // A usable row has the variables and at least one function value, hence nvars + 1 columns. The
    // first row read stands for the file.
    if (rows.empty() || static_cast<int>(rows[0].size()) < CurrentJob.nvars + 1) {
      ShowMessage(QStringLiteral("Недостатъчен брой колони във файл: ") + name);
      return;
    }
  } else if (!QFileInfo(path).absoluteDir().exists()) {
    ShowMessage(QStringLiteral("Зададеният файл не съществува:") + name);
    return;
  }
  // A file that does not exist yet is taken for saving only.
  const bool exists = FileExists(path);
  // This switches reading and saving on, so the reading switch and its box have to be set after
  // it; for a new file only saving remains on.
  SetDatabaseFile(name);
  engine_->UseDB = exists;
  UseDB->setChecked(exists);
}

// Coding and decoding exclude each other, so ticking one clears the other; that is done from code
// and does not fire the other's handler. Clearing a tick opens no dialog.
void TOptimization::CodingClick() {
  if (CurrentJob.nvars == 0) return;
  if (Coding->isChecked()) {
    Decoding->setChecked(false);
    OpenCodingDialog(QStringLiteral("Граници за кодиране на променливите"));
  }
}

void TOptimization::DecodingClick() {
  if (CurrentJob.nvars == 0) return;
  if (Decoding->isChecked()) {
    Coding->setChecked(false);
    OpenCodingDialog(QStringLiteral("Граници за декодиране на променливите"));
  }
}

// Shows the limits used for coding and takes the result over. The dialog is made once and used
// again, so the models and captions are set at each opening.
void TOptimization::OpenCodingDialog(const QString &caption) {
  if (!CoDecoding) CoDecoding = new TCoDecoding(window());
  CoDecoding->setWindowTitle(caption);
  CopyInputStructure(CodingModel, CoDecoding->Master);
  CopyInputStructure(CodingModel, CoDecoding->InputLimits);
  // The dialog is offered the search bounds next to the coding limits, so the user can choose them
  // as limits for coding.
  CoDecoding->InputLimits.LVars = CurrentJob.lvars;
  CoDecoding->InputLimits.UVars = CurrentJob.uvars;
  CoDecoding->UseInpLimits->setText(QStringLiteral("Използвай границите за изменение на променливите"));
  CoDecoding->UseLimits->setText(QStringLiteral("Използвай тези граници при оптимизацията"));
  // Lets other code handle the dialog without the modal loop.
  if (CodingDialogRunner)
    CodingDialogRunner(*CoDecoding);
  else
    CoDecoding->exec();
  // The working copy becomes the coding model however the dialog was closed. The bounds of the
  // search change only when the user asked for that in the dialog.
  CopyInputStructure(CoDecoding->Working, CodingModel);
  if (CoDecoding->UseLimits->isChecked()) {
    // Runs no further than the shorter limit vector, as a coding model need not have limits for
    // all the job's variables.
    for (int i = 1; i <= CurrentJob.nvars && i < static_cast<int>(CodingModel.LVars.size()) &&
                    i < static_cast<int>(CodingModel.UVars.size());
         ++i) {
      CurrentJob.lvars[i] = CodingModel.LVars[i];
      CurrentJob.uvars[i] = CodingModel.UVars[i];
    }
    SyncModelVectors();
    FillLimitBoxes();
    LimitsEdited = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The run

bool TOptimization::LoadSeqtoMem() {
  // Loads the sequence file named on the first page into Steps, on the basis of the current job.
  // If the file cannot be read, Steps stays empty and the run goes on with a single step.
  const QString name = Edit7->text().trimmed();
  std::vector<std::string> lines;
  if (!ReadStepFile(InFolder(name), lines)) {
    Log("*** Последователността от файл " + S(name) + " не може да бъде заредена.");
    return false;
  }
  std::string message;
  LoadStepLines(lines, CurrentJob, Steps, message);
  if (!message.empty()) Log(message);
  return true;
}

void TOptimization::Office97Button1Click() {
  // One button for start and stop. A start checks the input, reads the models again, prepares the
  // steps and runs them one after another, each seeing the result of the one before; the function
  // returns only when the run has ended.
  FillOptionsBoxes();
  HidePanels();
  TOptEngine &e = *engine_;
  // A press during a run only asks it to stop (whatever the method). The window's own flag: the
  // program's would stop other computations too and stay set after this run.
  if (Running) {
    // This press arrives through the events let through by the outer call, which is still running
    // the steps. Returning at once leaves all cleaning up to that call.
    e.Stop = true;
    return;
  }
  // A new run tries every database again (and its note of an earlier run goes).
  e.ResumeDatabases();
  if (CurrentJob.omethd == omUSERFILE) {
    const QString name = InFolder(Edit8->text());
    if (!FileExists(name)) {
      ShowMessage(QStringLiteral("Зададения потребителски файл не е намерен"));
      return;
    }
    TDataMatrix first;
    int status = 0;
    try {
      // One line is enough to compare the number of columns with the number of variables. An
      // unreadable file is treated like an empty one and gives the same message.
      ReadNumericLines(S(name), 0, 1, status, first);
    } catch (const std::exception &) {
      first.clear();
    }
    if (first.empty() || static_cast<int>(first[0].size()) != CurrentJob.nvars) {
      ShowMessage(QStringLiteral("Зададения потребителски файл трябва да има толкова колони, колкото са променливите в модела"));
      return;
    }
    CurrentJob.UserFile = S(name);
    // FormActivate recognises this caption and keeps the button visible. For this method the
    // button writes results to the table instead of closing the window.
    RetToApp->setText(QStringLiteral("-> в таблицата ..."));
    RetToApp->show();
  }
  if (!setUpDone_) return;
  // Markers are rows of the previous run's point log and would not match the new one.
  Markers.clear();
  e.EvaluationCounter = 0;
  e.LogPointCounter = 0;
  Vis1->RemoveAllItems();
  vis2->RemoveAllItems();
  if (CheckListBox1->count() == 0) return;
  // In a mixture the components have a fixed sum, so one of them must be computed from the others
  // before the search can choose points.
  if (Setup.Mixture && CurrentJob.DependentVariable == 0) {
    ShowMessage(QStringLiteral("Една от избраните променливи трябва да е отбелязана като зависима"));
    return;
  }
  // Takes the ticks over into the constants flags once more, and SyncModelVectors passes bounds
  // and start values to the models; the run then uses what the page shows.
  FillLimitBoxes();
  SyncModelVectors();
  log_->Clear();
  // From here the run computes (the models read again may tune a kriging model): the tab and the
  // table that own the window hear of it, and their closes stop it.
  QPointer<TOptimization> running(this);
  // The stop callback holds the engine instead of the window, so it can be called even when the
  // window is already gone.
  const std::shared_ptr<TOptEngine> stoppable = engine_;
  const TComputation computing(*this, [stoppable] { stoppable->Stop = true; });
  // The models as they stand now: a model column or a file it names may have changed.
  if (!TakeCurrentModels() || !running || computing.Stopped()) return;
  Steps.clear();
  if (!Edit7->text().trimmed().isEmpty() && Setup.ShowSequence) LoadSeqtoMem();
  // Without a sequence, or with one that could not be loaded, the run has one step.
  if (Steps.empty()) Steps.resize(1);
  CurrentJob.ObjectiveHistory.clear();
  CurrentJob.PointHistory.clear();
  CurrentJob.ConstraintHistory.clear();
  CurrentJob.MarginHistory.clear();
  // The first step is the job shown in the window, whatever the sequence loaded there. Its
  // histories were cleared just before, so old points are not copied along.
  Steps[0] = CurrentJob;
  const int total = static_cast<int>(Steps.size());
  StepLabel->show();
  StepCountLabel->setText(QStringLiteral("от общо ") + QString::number(total));
  StepCountLabel->show();
  if (MainStop) *MainStop = false;
  // Not simply false: the owner may have asked to stop while the models were being read, and that
  // request has to last into the step loop.
  e.Stop = computing.Stopped();
  // From here a further press stops the run, activation skips the set-up, and opening the chart
  // page does not start a redraw.
  Running = true;
  Office97Button5->setText(QStringLiteral("Стоп"));
  ParetoFront.clear();
  ResultHeader = BuildResultHeader(CurrentJob.nvars, static_cast<int>(ConstraintModels.size()),
                                   static_cast<int>(Objectives.size()));
  e.ResultHeader = ResultHeader;
  // The run works in the window's folder, whatever folder is current meanwhile.
  e.Folder = S(folder_);
  // Spreadsheet models are computed by the formula engine of the data window's grid.
  e.Formulas = DataGrid ? dynamic_cast<oxgrid::FormulaEngine *>(DataGrid->Listener()) : nullptr;
  if (!e.Host) e.Host = std::make_shared<TOptHost>();
  // Sizes the values shared with the models to this problem, one per variable and one per
  // objective and constraint, and marks them as missing so that nothing of an earlier run is read.
  e.Host->Vars.assign(CurrentJob.nvars, MissingValue);
  e.Host->Result.assign(Objectives.size() + ConstraintModels.size(), MissingValue);
  PointLogLabel->setText(PointLogFile);
  varslistbox->clear();
  for (int i = 1; i <= CurrentJob.nvars; ++i) {
    auto *item = new QListWidgetItem(Q(CurrentJob.varnames[i]), varslistbox);
    // A variable held constant is greyed out: the mask removes the enabled flag for it and leaves
    // the other flags untouched. ReplotClick skips disabled rows.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~(CurrentJob.constants[i] ? Qt::ItemIsEnabled : Qt::NoItemFlags));
    item->setCheckState(CurrentJob.constants[i] ? Qt::Unchecked : Qt::Checked);
  }
  objslistbox->clear();
  for (size_t k = 0; k < Objectives.size(); ++k) {
    auto *item = new QListWidgetItem(Q(Objectives[k].ModelName.empty() ? "OBJ" + std::to_string(k + 1) : Objectives[k].ModelName), objslistbox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A chart has two axes, so the first two objectives are ticked to begin with.
    item->setCheckState(k < 2 ? Qt::Checked : Qt::Unchecked);
  }

  // The steps run on copies: the window may be closed while a step runs (the engine then
  // stops, and nothing of the window is touched afterwards).
  const std::shared_ptr<TOptEngine> engine = engine_;
  QPointer<TOptimization> self(this);
  // Copied so that PrepareNextStep does not depend on a list that belongs to the window.
  const Tinput_structure first = Objectives[0];
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  for (int i = 0; i < total && !engine->Stopped(); ++i) {
    StepLabel->setText(QStringLiteral("Стъпка ") + QString::number(i + 1));
    TOptStruct job = Steps[i];
    QCoreApplication::processEvents();
    if (!self) return;
    // Histories describe one step alone, so a step does not start with points gathered by another.
    job.ObjectiveHistory.clear();
    job.PointHistory.clear();
    job.ConstraintHistory.clear();
    job.MarginHistory.clear();
    // The previous entry of Steps has been replaced by its evaluated job by now, so the next step
    // can start from its result. The first step has no predecessor.
    if (i > 0) PrepareNextStep(Steps[i - 1], job, first);
    GetMethodName(job, Setup.Methods);
    // An empty caption means that the method is not in the list offered for these models; the step
    // is then skipped with a remark.
    if (!job.MethodCaption.empty()) {
      // -1 stands for "max" and is replaced by the budget that the method gets with an empty box.
      // This must happen before the job is printed and run.
      if (job.niters == -1) job.niters = Iterations(job, std::string());
      if (job.omethd == omGRAD || job.omethd == omSTEEP || job.omethd == omDAFLPO) {
        if (job.GradStartSteps.empty()) TOptEngine::ApplyDefaultGradientSettings(job);
      }
      Log("*** " + PrintOptJob(job, Objectives, ConstraintModels, S(Edit8->text()), false));
      QCoreApplication::processEvents();
      if (!self) return;
      // A user file run hands over its evaluated points, which RetToAppOKButtonClick writes to the
      // table later. The lambda checks the window because the engine can report after it has been
      // closed.
      if (job.omethd == omUSERFILE)
        engine->OnUserFileEvaluated = [self](const TOptStruct &evaluated) {
          if (self) CopyOptStruct(evaluated, self->UserFileJob);
        };
      // Blocks until the step ends, but lets events through on the way. The window may be gone
      // when it returns, so only the local engine is used before the check.
      engine->Optimize(job);
      engine->OnUserFileEvaluated = nullptr;
      if (!self) return;
      log_->Flush();
      // A front of best compromises exists only with more than one objective; with a single one
      // ParetoFront stays empty.
      if (Objectives.size() > 1) ParetoFront = engine->FrontTable;
      Steps[i] = job;
    } else {
      // The step is stored although nothing was computed, so a following step still finds a
      // predecessor.
      LogView("*** Метод " + job.MethodCode + " не е приложим за тази задача");
      Steps[i] = job;
    }
    // The window carries on with the result: the copy commands, the job returned on closing and
    // the next run all read CurrentJob.
    CurrentJob = Steps[i];
  }
  StepLabel->hide();
  StepCountLabel->hide();
  ProgressBar1->hide();
  Running = false;
  Office97Button5->setText(QStringLiteral("Оптимизирай !"));
  // Read before the flag is raised again below; after that a finished run could not be told from
  // an interrupted one.
  const bool interrupted = engine->Stop || (MainStop && *MainStop);
  Log(interrupted ? "Оптимизацията е прекъсната от потребителя!" : "Оптимизацията завърши");
  engine->Stop = true;
  // Marks the final point on the variables chart, with variables 1 and 2 as its axes, so at least
  // two are needed.
  if (CurrentJob.nvars >= 2) {
    Vis1->Model().SetDataColor(Qt::black);
    Vis1->MarkAt(CurrentJob.vars[1], CurrentJob.vars[2], 24);
  }
  StatusBar1->clear();
}

// ---------------------------------------------------------------------------------------------
// Charts and markers

void TOptimization::ReplotClick() {
  // The button stops a drawing in progress: this second call comes in through the events processed
  // while drawing, and it only leaves a request for the outer one.
  if (drawing_) {
    stopDrawing_ = true;
    return;
  }
  // Returns the first two rows that are both ticked and enabled, as a chart has two axes; further
  // ticks are ignored.
  auto checked = [](QListWidget *list) {
    std::vector<int> out;
    for (int i = 0; i < list->count() && out.size() < 2; ++i)
      if (list->item(i)->checkState() == Qt::Checked && (list->item(i)->flags() & Qt::ItemIsEnabled)) out.push_back(i);
    return out;
  };
  const std::vector<int> v = checked(varslistbox), o = checked(objslistbox);
  TPlotSpec spec;
  spec.n = CurrentJob.nvars;
  spec.c = static_cast<int>(ConstraintModels.size());
  spec.m = static_cast<int>(Objectives.size());
  // -1 means that nothing is chosen. With two variables one is plotted against the other; with a
  // single one it goes on the vertical axis against the number of iterations. The functions chart
  // follows the same rule.
  spec.varX = v.size() > 0 ? v[0] : -1;
  spec.varY = v.size() > 1 ? v[1] : -1;
  spec.objX = o.size() > 0 ? o[0] : -1;
  spec.objY = o.size() > 1 ? o[1] : -1;
  spec.onlyBestFunction = OnlyBestFunction->isChecked();
  spec.onlyBestVariables = OnlyBestVariables->isChecked();
  spec.layerColumn1 = LayerColumn1;
  spec.layerColumn2 = LayerColumn2;
  spec.palette = &ContourPalette;
  // Remembered because the ticks may change after drawing, while PlotMarkers and ToggleMarker have
  // to use the axes that are on the screen.
  plotVar_[0] = spec.varX, plotVar_[1] = spec.varY, plotObj_[0] = spec.objX, plotObj_[1] = spec.objY;
  using ox::chart::TScaleType;
  auto caption = [](QListWidget *list, int i) { return i >= 0 ? list->item(i)->text() : QStringLiteral("Итерации"); };
  Vis1->Model().Scale(TScaleType::sctXB).caption = spec.varY >= 0 ? caption(varslistbox, spec.varX) : QStringLiteral("Итерации");
  Vis1->Model().Scale(TScaleType::sctYL).caption = caption(varslistbox, spec.varY >= 0 ? spec.varY : spec.varX);
  vis2->Model().Scale(TScaleType::sctXB).caption = spec.objY >= 0 ? caption(objslistbox, spec.objX) : QStringLiteral("Итерации");
  vis2->Model().Scale(TScaleType::sctYL).caption = caption(objslistbox, spec.objY >= 0 ? spec.objY : spec.objX);
  Vis1->RemoveAllItems();
  vis2->RemoveAllItems();
  if (CurrentJob.nvars < 1 || Objectives.empty()) return;
  drawing_ = true;
  stopDrawing_ = false;
  Replot->setText(QStringLiteral("Стоп"));
  // Painting is held back while items are added, so the charts are painted once, after legend and
  // markers are in place.
  Vis1->SuspendPainting();
  vis2->SuspendPainting();
  QPointer<TOptimization> self(this);
  bool gone = false;
  // Draws straight from the file, which holds all points of the run. The callback is asked along
  // the way, and true ends the drawing early.
  const TPlotProgress drawn = DrawPointLog(spec, S(InFolder(PointLogFile)), Vis1->Model(), vis2->Model(), ParetoFront, [&](int line) {
    // Events are handled once in 256 lines, often enough for the stop button and without slowing a
    // long file. If the window is destroyed meanwhile, a local flag records it, as the members can
    // no longer be read.
    if ((line & 255) == 0) {
      QCoreApplication::processEvents();
      if (!self) {
        gone = true;
        return true;
      }
    }
    if (stopDrawing_) {
      stopDrawing_ = false;
      return true;
    }
    return false;
  });
  // The window and its charts no longer exist, so not even the drawing flag may be reset.
  if (gone) return;
  drawing_ = false;
  Replot->setText(QStringLiteral("Изчертай"));
  DrawLayerLegend(drawn.lo, drawn.hi);
  // Markers were removed with all the other items, so they are drawn again on top of the points.
  PlotMarkers();
  Vis1->ResumePainting();
  vis2->ResumePainting();
}

// Shows the colour scale for the chosen function layers, with the lowest and highest values found
// while drawing. Layer 1 uses the scale below the bands and layer 2 the one above.
void TOptimization::DrawLayerLegend(const TDataVector &lo, const TDataVector &hi) {
  using ox::chart::TScaleType;
  auto range = [&](int column, double &l, double &h) {
    // No legend for column 0 (no function chosen), for a column the log does not have, or when the
    // lowest value lies above the highest, which means that no value was found.
    if (column <= 0 || column >= static_cast<int>(lo.size()) || column >= static_cast<int>(hi.size()) || lo[column] > hi[column])
      return false;
    l = lo[column], h = hi[column];
    return true;
  };
  double l1 = 0, h1 = 1, l2 = 0, h2 = 1;
  const bool on1 = range(LayerColumn1, l1, h1), on2 = range(LayerColumn2, l2, h2);
  RChart1->setVisible(on1 || on2);
  if (!on1 && !on2) return;
  auto &m = RChart1->Model();
  ox::chart::TScale &bottom = m.Scale(TScaleType::sctXB), &top = m.Scale(TScaleType::sctXT);
  bottom.visible = on1;
  bottom.caption = LayerMenu1->title().remove(QLatin1Char('&'));
  top.visible = on2;
  top.caption = LayerMenu2->title().remove(QLatin1Char('&'));
  top.layer = 0;
  if (on2) m.SetScaleRange(TScaleType::sctXT, l2, h2);
  // The bands span the plot width: on layer 1's range, or on layer 2's when only it is set.
  m.SetXRange(1, on1 ? l1 : l2, on1 ? h1 : h2);
  // The side margins are copied from the variables chart, so the bands line up with its plot area.
  // The other two are 40 where a scale is shown and 6 where there is none.
  m.SetMargins(Vis1->Model().MarginLeft(), on2 ? 40 : 6, Vis1->Model().MarginRight(), on1 ? 40 : 6);
  ox::chart::DrawColorLegendHorz(*RChart1, ContourPalette);
}

// A marker is a row of the point log: element 0, the variables from 1, the constraints from n + 1,
// one further column, and the objectives from n + c + 2. With 3 variables and 2 constraints,
// variable 2 is at index 2 and the first objective at index 7.
void TOptimization::PlotMarkers() {
  const int n = CurrentJob.nvars, c = static_cast<int>(ConstraintModels.size());
  for (ox::chart::TRChart *chart : {Vis1, vis2}) {
    auto &m = chart->Model();
    // Markers are items of class 1, so they can be replaced without touching the plotted points.
    // The default class goes back to 0 at the end, or later items would be removed with the
    // markers.
    m.RemoveItemsOfClass(1);
    m.SetClassDefault(1);
    for (size_t i = 0; i < Markers.size(); ++i) {
      const TDataVector &row = Markers[i];
      auto at = [&](int p) { return p >= 0 && p < static_cast<int>(row.size()) ? row[p] : MissingValue; };
      double x, y;
      if (chart == Vis1) {
        if (plotVar_[0] < 0) continue;
        // With a single variable or function on the chart the horizontal axis counts iterations,
        // and element 0 of the row is used for it.
        x = plotVar_[1] >= 0 ? at(plotVar_[0] + 1) : at(0);
        y = plotVar_[1] >= 0 ? at(plotVar_[1] + 1) : at(plotVar_[0] + 1);
      } else {
        if (plotObj_[0] < 0) continue;
        x = plotObj_[1] >= 0 ? at(n + c + 2 + plotObj_[0]) : at(0);
        y = plotObj_[1] >= 0 ? at(n + c + 2 + plotObj_[1]) : at(n + c + 2 + plotObj_[0]);
        if (IsMissing(y)) continue;
      }
      m.SetDataColor(QColor(0, 128, 0));
      m.MarkAt(x, y, 9);
      m.SetDataColor(Qt::black);
      // ToggleMarker reads this number back from the label to find out which marker was clicked,
      // so the text must stay a plain number from 1 after trimming.
      m.Text(x, y, 8, QStringLiteral("     ") + QString::number(i + 1));
    }
    m.SetClassDefault(0);
    chart->Changed();
  }
}

// A click close to a marker removes it; elsewhere it adds the evaluated point nearest to the
// click. The numbers of later markers move down after a removal, because PlotMarkers counts them
// anew.
void TOptimization::ToggleMarker(bool variablesChart, QPoint pixel) {
  ox::chart::TRChart *chart = variablesChart ? Vis1 : vis2;
  auto &m = chart->Model();
  double distance = 1e9;
  const int nearest = m.NearestItem(QPointF(pixel), 1, &distance);
  // Only marker items are searched, and one at a distance below 5 counts as hit.
  if (nearest >= 0 && distance < 5) {
    // The label item after the mark names the marker.
    int index = -1;
    for (int k = nearest; k < m.ItemCount(); ++k)
      if (m.Item(k).kind == ox::chart::TItemKind::Text) {
        index = m.Item(k).text.trimmed().toInt() - 1;
        break;
      }
    if (index >= 0 && index < static_cast<int>(Markers.size())) Markers.erase(Markers.begin() + index);
  } else {
    const int n = CurrentJob.nvars, c = static_cast<int>(ConstraintModels.size());
    double x = 0, y = 0;
    if (!m.PixelToData(1, pixel.x(), pixel.y(), x, y)) return;
    // The search gets the length of both axes together with the point, so that nearness can be
    // judged alike for axes of very different size. A length of 0 cannot serve for that, and the
    // click is ignored.
    const double sx = m.ScaleHigh(ox::chart::TScaleType::sctXB) - m.ScaleLow(ox::chart::TScaleType::sctXB);
    const double sy = m.ScaleHigh(ox::chart::TScaleType::sctYL) - m.ScaleLow(ox::chart::TScaleType::sctYL);
    if (sx == 0 || sy == 0) return;
    TDataVector cols(2);
    const int *sel = variablesChart ? plotVar_ : plotObj_;
    if (sel[0] < 0) return;
    // Translates a chosen row of the list into its column in the point log. With 3 variables, 2
    // constraints and only the first objective plotted, the search compares columns 0 and 7.
    auto pos = [&](int k) { return variablesChart ? k + 1 : n + c + 2 + k; };
    cols[0] = sel[1] >= 0 ? pos(sel[0]) : 0;
    cols[1] = sel[1] >= 0 ? pos(sel[1]) : pos(sel[0]);
    TDataVector row;
    int atEof = 0;
    try {
      // The file holds the complete row, so the marker also knows the values that are not on the
      // chart. If the file cannot be read, the click has no effect.
      FindNearestRowInFile(S(InFolder(PointLogFile)), -1, -1, {x, y}, cols, sx, sy, row, atEof);
    } catch (const std::exception &) {
      return;
    }
    if (row.empty()) return;
    if (Markers.empty()) Log(ResultHeader);
    Markers.push_back(row);
  }
  PlotMarkers();
  DelMarkers->setEnabled(!Markers.empty());
  PrintMarkers->setEnabled(!Markers.empty());
}

void TOptimization::DelMarkersClick() {
  if (Markers.empty()) return;
  Markers.clear();
  Log("*** Маркерите са изтрити");
  DelMarkers->setEnabled(false);
  PrintMarkers->setEnabled(false);
  ReplotClick();
}

// Converts a point from pseudo-components to natural ones. It returns the point unchanged when the
// model has no pseudo-components, when the conversion gives nothing or when it throws, so callers
// can use the result without a check.
TDataVector TOptimization::Natural(const TDataVector &point) const {
  if (!Setup.Pseudo || Objectives.empty()) return point;
  try {
    TDataVector t = TransformComponents(Objectives[0].Vertices, point, MixtureIndices);
    return t.empty() ? point : t;
  } catch (const std::exception &) {
    return point;
  }
}

void TOptimization::PrintMarkersClick() {
  if (Markers.empty()) {
    Log("*** Няма записани маркери");
    return;
  }
  // With pseudo-components each marker gives two lines: the pseudo values go to the view only, the
  // natural ones to the view and the log file. Without them the single line goes to both.
  Log(ResultHeader);
  const int n = CurrentJob.nvars, c = static_cast<int>(ConstraintModels.size()), m = static_cast<int>(Objectives.size());
  for (size_t i = 0; i < Markers.size(); ++i) {
    const std::string line = MarkerLine(Markers[i], n, c, m, static_cast<int>(i + 1), Setup.Pseudo ? "псевдокомпоненти" : "");
    if (!Setup.Pseudo) {
      Log(line);
      continue;
    }
    LogView(line);
    Log(MarkerNaturalLine(Natural(Markers[i]), n, static_cast<int>(i + 1)));
  }
}

// ---------------------------------------------------------------------------------------------
// Clipboard, save, print

void TOptimization::CopyText(const std::string &text) { QApplication::clipboard()->setText(Q(text)); }

// Picks the constraints and the objectives and leaves out the column between them. With 2
// constraints and 1 objective, first = 4 takes columns 4 and 5, skips 6 and takes 7. Both parts
// come from the same rows, so they can be joined row by row.
TDataMatrix TOptimization::FunctionColumns(const TDataMatrix &rows, int first) const {
  const int c = static_cast<int>(ConstraintModels.size()), m = static_cast<int>(Objectives.size());
  TDataMatrix out = Columns(rows, first, first + c - 1), obj = Columns(rows, first + c + 1, first + c + m);
  for (size_t r = 0; r < out.size(); ++r) out[r].insert(out[r].end(), obj[r].begin(), obj[r].end());
  return out;
}

void TOptimization::CopyMarkerVarsClick(bool natural) {
  if (Markers.empty()) {
    Log("*** Няма записани маркери");
    return;
  }
  TDataMatrix rows;
  // The rows keep element 0 in either case, so the variables are columns 1 to nvars after the
  // conversion too.
  for (const TDataVector &r : Markers) rows.push_back(natural ? Natural(r) : r);
  CopyText(RowsText(Columns(rows, 1, CurrentJob.nvars)));
}

void TOptimization::CopyMarkerFuncClick() {
  if (Markers.empty()) {
    Log("*** Няма записани маркери");
    return;
  }
  CopyText(RowsText(FunctionColumns(Markers, CurrentJob.nvars + 1)));
}

// Copies the best point of the last step, which is not necessarily the current point in vars.
void TOptimization::CopyOptVarsClick(bool natural) {
  TDataVector p = CurrentJob.BestPoint;
  if (natural) p = Natural(p);
  CopyText(RowsText(Columns({p}, 1, CurrentJob.nvars), false));
}

// Constraints come first and objectives after them, the same order as in FunctionColumns. Before
// anything was evaluated the value vectors may be shorter than the model lists, so both lengths
// are checked.
void TOptimization::CopyOptFuncClick() {
  TDataVector row;
  for (int k = 0; k < static_cast<int>(ConstraintModels.size()) && k < static_cast<int>(CurrentJob.ConstraintValues.size()); ++k)
    row.push_back(CurrentJob.ConstraintValues[k]);
  for (int k = 0; k < static_cast<int>(Objectives.size()) && k < static_cast<int>(CurrentJob.ObjectiveValues.size()); ++k)
    row.push_back(CurrentJob.ObjectiveValues[k]);
  CopyText(RowsText({row}, false));
}

void TOptimization::CopyParetoVarsClick(bool natural) {
  if (ParetoFront.empty()) {
    Log("*** Няма парето фронт");
    return;
  }
  TDataMatrix rows;
  for (const TDataVector &r : ParetoFront) {
    // Rows of the front begin with the first variable. An element is put in front so that they are
    // 1-based like the points Natural and Columns work on here.
    TDataVector p(1, 0.0);
    p.insert(p.end(), r.begin(), r.end());
    rows.push_back(natural ? Natural(p) : p);
  }
  CopyText(RowsText(Columns(rows, 1, CurrentJob.nvars)));
}

void TOptimization::CopyParetoFuncClick() {
  if (ParetoFront.empty()) {
    Log("*** Няма парето фронт");
    return;
  }
  // One less than for the markers, because rows of the front have no leading element: with 3
  // variables the constraints begin at index 3.
  CopyText(RowsText(FunctionColumns(ParetoFront, CurrentJob.nvars)));
}

// The tab export writes the evaluated points of all steps kept in Steps; otherwise the text of the
// log view is saved. True is returned only when the file was written, and a failure has been
// reported by then.
bool TOptimization::SaveToFile(const QString &fileName, bool tabExport) {
  std::string message;
  if (tabExport) {
    if (!ExportEvaluatedPoints(Steps, S(fileName), message)) {
      ShowMessage(Q(message));
      return false;
    }
    return true;
  }
  std::string reason;
  // The view separates lines with LF alone; they are turned into CR LF for the text file.
  if (!oxgrid::ReplaceFile(S(fileName), S(RichEdit1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))), false,
                           reason)) {
    ShowMessage(WriteErrorMessage());
    return false;
  }
  return true;
}

void TOptimization::SaveToFileClick() {
  QString filter;
  QString name = ChooseSaveFile ? ChooseSaveFile(filter)
                                : QFileDialog::getSaveFileName(this, QStringLiteral("Запис на оптимизацията"), QString(),
                                                               QStringLiteral("Текстов файл (*.txt);;Excel - разделени с TAB (*.xls)"),
                                                               &filter);
  if (name.isEmpty()) return;
  // The chosen file type decides the content, not the name: a name typed with another extension is
  // kept and still gets the content of the type.
  const bool tabExport = filter.contains(QStringLiteral("xls"));
  // The dialog asked about the name typed; a file of the name written is replaced only when the
  // user agrees.
  if (QFileInfo(name).suffix().isEmpty()) {
    name += tabExport ? QStringLiteral(".xls") : QStringLiteral(".txt");
    if (!MayReplaceFile(name)) return;
  }
  SaveToFile(name, tabExport);
}

// Copies the marked part of the log and then removes the marking, leaving the cursor where it was.
void TOptimization::CopyToClipBoardClick() {
  RichEdit1->copy();
  QTextCursor c = RichEdit1->textCursor();
  c.clearSelection();
  RichEdit1->setTextCursor(c);
}

void TOptimization::OptionsClick() {
  QFont font = RichEdit1->font();
  if (ChooseFont && ChooseFont(font)) RichEdit1->setFont(font);
}

void TOptimization::PrintClick() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) RichEdit1->print(&printer);
}

// ---------------------------------------------------------------------------------------------
// Return to the table and closing

void TOptimization::RetToAppClick() {
  // For every method but the user file, returning means closing, and closeEvent hands the job to
  // the caller. A user file run first asks what to write to the table.
  if (CurrentJob.omethd != omUSERFILE) {
    close();
    return;
  }
  RetConstraints->setEnabled(!ConstraintModels.empty());
  // A disabled box keeps its tick, and the write-back reads the tick, so it is cleared here when
  // there are no constraints.
  if (ConstraintModels.empty()) RetConstraints->setChecked(false);
  HidePanels();
  ReturnToTablesettings->show();
}

void TOptimization::RetToAppOKButtonClick() {
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  // Without an open data window there is nowhere to write, and the panel stays open.
  if (!target) return;
  TWriteBackRequest req;
  req.variables = RetVariables->isChecked();
  req.constraints = RetConstraints->isChecked();
  req.objectives = RetObjectives->isChecked();
  for (int i = 1; i <= CurrentJob.nvars; ++i) req.varNames.push_back(CurrentJob.varnames[i]);
  for (const Tinput_structure &m : ConstraintModels) req.constraintNames.push_back(m.ModelName);
  for (const Tinput_structure &m : Objectives) req.objectiveNames.push_back(m.ModelName);
  req.askStart = [](int a, int last) { return AskStartColumn(a, last).toStdString(); };
  std::string message;
  // Writes the points kept from the user file run, not CurrentJob. The panel closes only on
  // success, so the user can change the choice after an error and try again.
  if (!WriteBackToTable(UserFileJob, *target, req, message)) {
    ShowMessage(Q(message));
    return;
  }
  ReturnToTablesettings->hide();
}

// The list is kept, as this runs on closing and again in the destructor. The second pass catches
// files written in between, and removing one that is already gone has no effect.
void TOptimization::DeleteTempFiles() {
  for (const std::string &f : TempFiles) std::remove(f.c_str());
}

// Stops a run, removes the temporary files and hands the job to the code that opened the window.
// Steps of a run still on the stack end by themselves once they see the flag.
void TOptimization::closeEvent(QCloseEvent *event) {
  engine_->Stop = true;
  ParetoFront.clear();
  DeleteTempFiles();
  if (OnReturnJob) {
    TOptStruct copy;
    CopyOptStruct(CurrentJob, copy);
    // The callback is moved out before it is called, so closing the window again from within it
    // finds nothing left to hand back. It gets a copy, separate from the window's own job.
    const auto hand = std::move(OnReturnJob);
    OnReturnJob = nullptr;  // handed back once
    hand(copy);
  }
  TAnalysisWindow::closeEvent(event);
}

void TOptimization::resizeEvent(QResizeEvent *event) { TAnalysisWindow::resizeEvent(event); }
