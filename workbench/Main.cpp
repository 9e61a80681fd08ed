#include "Main.h"

#include "About.h"
#include "CommonBlock.h"
#include "Cp1251.h"
#include "DBusService.h"
#include "Dlg.h"
#include "FunctionList.h"
#include "IniFiles.h"
#include "Registry.h"
#include "buildstamp.h"
#include "SetUnit.h"
#include "Shell.h"
#include "SafePath.h"
#include "SysUtils.h"
#include "TempFiles.h"
#include "analysiswindows.h"
#include "celledit.h"
#include "dataformunit.h"
#include "initform.h"
#include "modelhandoff.h"
#include "msgbox.h"
#include "EvalDatabase.h"
#include "outil.h"
#include "oxcom.h"
#include "modelfit.h"
#include "Optimization.h"
#include "recentfiles.h"
#include "WebUpdate.h"
#include "oxmat.h"
#include "scripteditor.h"
#include "TawScriptControl.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDBusConnection>
#include <QSplitter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

QPointer<TMainForm> MainForm;

TAutomationHold::TAutomationHold() : service_(MainForm ? MainForm->OxService.get() : nullptr) {
  if (service_) service_->Hold();
}

TAutomationHold::~TAutomationHold() {
  if (service_) service_->Resume();
}

namespace {

int transitionHolders = 0;

struct TAfterTransition {
  QPointer<QObject> context;
  std::function<void()> work;
};

std::vector<TAfterTransition> &WorkAfterTransition() {
  static std::vector<TAfterTransition> work;
  return work;
}

} // namespace

TDocumentTransition::TDocumentTransition() { ++transitionHolders; }

TDocumentTransition::~TDocumentTransition() {
  if (--transitionHolders > 0) return;
  // The work that waited runs from the event loop, once the open that held it has returned; the
  // automation calls follow (the hold ends after this).
  std::vector<TAfterTransition> due;
  due.swap(WorkAfterTransition());
  for (TAfterTransition &w : due)
    if (w.context)
      QTimer::singleShot(0, w.context.data(), [context = w.context, work = std::move(w.work)] {
        if (context) AfterTransition(context.data(), work);
      });
}

bool TDocumentTransition::Held() { return transitionHolders > 0; }

void TDocumentTransition::AfterTransition(QObject *context, std::function<void()> work) {
  if (!Held()) {
    work();
    return;
  }
  WorkAfterTransition().push_back({context, std::move(work)});
}

#ifndef OX_FILE_VERSION
#define OX_FILE_VERSION "6.0.0.0"
#endif

namespace {

// The toolbar buttons in toolbar order: name, caption, hint, reset by DisableAllButtons.
struct ButtonDesc {
  const char *name;
  const char *caption;
  const char *hint;
  bool reset;
};
constexpr ButtonDesc kButtons[] = {
    {"NewButton", "Нова", "", false},
    {"OpenButton", "Отвори", "", false},
    {"SaveButton", "Запис", "", true},
    {"PrintButton", "Печат", "", true},
    {"ColPropEditButton", "Колона", "", true},
    {"UndoButton", "Undo", "Стъпка назад", false},
    {"CutButton", "Изрежи", "", true},
    {"CopyButton", "Копирай", "", true},
    {"PasteButton", "Вмъкни", "", true},
    {"FunctionButton", "f(x)", "", true},
    {"ScatterButton", "Разсейване", "", true},
    {"ParetoButton", "Парето", "", true},
    {"HistButton", "Хистограма", "", true},
    {"ConchButton", "Conch", "", true},
    {"ConchpButton", "Conchp", "", true},
    {"StatButton", "Статистика", "", true},
    {"RRButton", "R&R", "", true},
    {"RegrButton", "Регресия", "", true},
    {"ContourButton", "Контури", "", true},
    {"Cont3dButton", "3D", "", true},
    {"OptimButton", "Оптимизация", "", true},
    {"DistButton", "Разпределения", "", false},
    {"RandButton", "Случайни", "", true},
    {"NormButton", "Норм", "", true},
    {"TimeSerButton", "Времеви ред", "", true},
    {"AnovaButton", "ANOVA", "", true},
    {"ModPropButton", "Модел", "", true},
    {"InterpolButton", "Интерполация", "", true},
    {"ScriptButton", "Скрипт", "Скриптов редактор", true},
    {"FindButton", "Търсене", "Търсене", true},
    {"ReplaceButton", "Заместване", "Заместване", true},
    {"SettingsButton", "Настройки", "", false},
    {"DOEButton", "DOE", "", true},
    {"FilterButton", "Филтър", "Филтър", true},
    {"SortingButton", "Сортиране", "", true},
    {"KrigButton", "Krig", "", true},
    {"HelpButton", "HELP", "Справка", false},
    {"TrianglePlotBarButton", "Tri", "", true},
    {"StabButton", "ProcDyn", "", true},
};

// The tab row of the page control. With more tabs than fit, the row scrolls (scroll buttons)
// after the captions have been shortened in the middle (the number at their end stays). A close
// button shows only while its whole tab is in view: a tab cut at the edge of the row never shows
// a close button apart from its caption, where a stray click would close it unseen.
class TPageControlBar : public QTabBar {
public:
  explicit TPageControlBar(QWidget *parent) : QTabBar(parent) {
    setElideMode(Qt::ElideMiddle);
    setUsesScrollButtons(true);
  }

protected:
  // Shortened, a caption keeps its first three letters and its number (the text after its last
  // " - "), so tabs stay told apart.
  QSize minimumTabSizeHint(int index) const override {
    const QString text = tabText(index);
    const int dash = text.lastIndexOf(QStringLiteral(" - "));
    const QString least = text.left(3) + QChar(0x2026) + (dash >= 0 ? text.mid(dash + 3) : text.right(2));
    const QSize full = tabSizeHint(index);
    const QFontMetrics metrics = fontMetrics();
    const int width = full.width() - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(least);
    return QSize(std::clamp(width, QTabBar::minimumTabSizeHint(index).width(), full.width()), full.height());
  }

  void paintEvent(QPaintEvent *event) override {
    // The scroll buttons cover the row's end; the tabs are seen between them and the other end.
    QRect seen = rect();
    for (QToolButton *b : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
      if (b->arrowType() == Qt::NoArrow || !b->isVisible()) continue;
      if (b->geometry().center().x() > seen.center().x())
        seen.setRight(std::min(seen.right(), b->geometry().left() - 1));
      else
        seen.setLeft(std::max(seen.left(), b->geometry().right() + 1));
    }
    for (int i = 0; i < count(); ++i)
      if (QWidget *close = tabButton(i, QTabBar::RightSide)) {
        const bool whole = isTabVisible(i) && seen.contains(tabRect(i));
        if (close->isVisibleTo(this) != whole) close->setVisible(whole);
      }
    QTabBar::paintEvent(event);
  }
};

// The page control with that tab row.
class TPageControl : public QTabWidget {
public:
  explicit TPageControl(QWidget *parent) : QTabWidget(parent) { setTabBar(new TPageControlBar(this)); }
};

QString NowText() { return QString::fromStdString(vcl::FormatDateTime("dd/mm/yyyy hh:nn:ss", vcl::Now())); }

QString WithSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

bool IsDataWindow(QObject *o) { return dynamic_cast<IDataWindow *>(o) != nullptr; }

// The first data window among the direct children of a tab page.
IDataWindow *DataWindowOf(QWidget *tab) {
  if (!tab) return nullptr;
  for (QObject *child : tab->children())
    if (auto *w = dynamic_cast<IDataWindow *>(child)) return w;
  return nullptr;
}

} // namespace

std::function<void(TMainForm &)> &TMainForm::ScriptHostSetup() {
  static std::function<void(TMainForm &)> setup = [](TMainForm &main) { main.SetupScriptHost(); };
  return setup;
}

std::function<IDataWindow *(QWidget *)> &TMainForm::DataWindowFactory() {
  static std::function<IDataWindow *(QWidget *)> factory = CreateDataWindow;
  return factory;
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  resize(1024, 700);
  setAcceptDrops(true);
  ExeFileName = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("orvexia");
  InstallDir = WithSlash(QDir::currentPath());
  LogFileName = InstallDir + QStringLiteral("oxlog.txt");
  adpMRU1 = std::make_unique<TRecentFiles>();
  // The check of the update component; a new version replaces the program and restarts it. The
  // check the user asked for runs from the event loop (NewVersionclick), and its restart follows
  // from the event loop too. The check at start runs before any window is shown, and restarts at
  // once. The progress window goes when the check has ended, whatever its outcome.
  UpdateCheck = [this] {
    SetupWebUpdate();
    // The progress window says what is waited for ("Откажи" ends the check): at start no other
    // window shows yet, and the check takes at most its time limit. Without the maker's key no
    // server is asked, and nothing is shown.
    if (QFileInfo::exists(UpdatePublicKeyFile)) ShowUpdateProgress(QStringLiteral("Проверка за нова версия ..."));
    const oxupdate::TWebUpdate::Result result = WebUpdate2->DoUpdate();
    HideUpdateProgress();
    if (result != oxupdate::TWebUpdate::Result::Updated || !WebUpdate2->RestartAllowed() || !RestartProgram) return;
    if (ManualUpdateCheck)
      QTimer::singleShot(0, this, [this] {
        if (RestartProgram) RestartProgram();
      });
    else
      RestartProgram();
  };

  tmm = new QMenuBar(this);
  tmm->setObjectName(QStringLiteral("tmm"));
  setMenuBar(tmm);

  AdvToolBar1 = new QToolBar(this);
  AdvToolBar1->setObjectName(QStringLiteral("AdvToolBar1"));
  AdvToolBar1->setMovable(false);
  addToolBar(AdvToolBar1);
  for (const ButtonDesc &d : kButtons) {
    auto *b = new QToolButton(AdvToolBar1);
    b->setObjectName(QString::fromLatin1(d.name));
    b->setText(QString::fromUtf8(d.caption));
    b->setToolTip(QString::fromUtf8(d.hint));
    b->setProperty("Reset", d.reset);
    QAction *slot = AdvToolBar1->addWidget(b);
    slot->setObjectName(b->objectName() + QStringLiteral("Action"));
    buttons_[b->objectName()] = b;
  }
  // The Undo button: a click undoes the newest step of the current data window, its arrow
  // lists the steps (the data window's undo list) to undo back to one of them. Enabled while
  // that window has steps.
  Button(QStringLiteral("UndoButton"))->setPopupMode(QToolButton::MenuButtonPopup);
  Button(QStringLiteral("ScriptButton"))->setCheckable(true);
  connect(Button(QStringLiteral("ScriptButton")), &QToolButton::clicked, this, &TMainForm::ScriptButtonClick);
  StatPopMenu = new QMenu(this);
  StatPopMenu->setObjectName(QStringLiteral("StatPopMenu"));
  for (const char *item : {"Базов статистически анализ", "Корелации", "Дискретни величини: Хи-квадрат тест",
                           "Дискретни величини: Пропорции и доверителни интервали",
                           "Дискретни величини : Анализ за съгласуваност (Kappa)"})
    StatPopMenu->addAction(QString::fromUtf8(item));
  Button(QStringLiteral("StatButton"))->setMenu(StatPopMenu);
  Button(QStringLiteral("StatButton"))->setPopupMode(QToolButton::InstantPopup);

  connect(Button(QStringLiteral("NewButton")), &QToolButton::clicked, this, &TMainForm::FileNewClick);
  connect(Button(QStringLiteral("OpenButton")), &QToolButton::clicked, this, &TMainForm::OpenFileToolbarClick);
  connect(Button(QStringLiteral("SettingsButton")), &QToolButton::clicked, this, &TMainForm::SettingsButtonClick);
  connect(Button(QStringLiteral("DOEButton")), &QToolButton::clicked, this, &TMainForm::DOEButtonClick);
  connect(Button(QStringLiteral("HelpButton")), &QToolButton::clicked, this, &TMainForm::HelpButtonClick);
  // Every other button does something only once a window binds it (BindButton): until then it
  // is disabled.
  for (auto &[name, b] : buttons_)
    if (!QStringList{"NewButton", "OpenButton", "SettingsButton", "DOEButton", "HelpButton"}.contains(name))
      b->setEnabled(false);

  MainPanel = new QWidget(this);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto *layout = new QVBoxLayout(MainPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  ScriptPanel = new QWidget(MainPanel);
  ScriptPanel->setObjectName(QStringLiteral("ScriptPanel"));
  ScriptPanel->hide();
  MainPageControl = new TPageControl(MainPanel);
  MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
  MainPageControl->setTabsClosable(true);
  AdvTabSheet1 = new QWidget;
  AdvTabSheet1->setObjectName(QStringLiteral("AdvTabSheet1"));
  MainPageControl->addTab(AdvTabSheet1, QString());
  MainPageControl->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
  dfprogress = new QProgressBar(MainPanel);
  dfprogress->setObjectName(QStringLiteral("dfprogress"));
  dfprogress->hide();
  // The script editor's panel above the tabs, 368 pixels high, resized with the splitter.
  ScriptSplitter = new QSplitter(Qt::Vertical, MainPanel);
  ScriptSplitter->setObjectName(QStringLiteral("ScriptSplitter"));
  ScriptPanel->setParent(ScriptSplitter);
  ScriptPanel->setLayout(new QVBoxLayout);
  ScriptPanel->layout()->setContentsMargins(0, 0, 0, 0);
  ScriptSplitter->addWidget(ScriptPanel);
  ScriptSplitter->addWidget(MainPageControl);
  ScriptSplitter->setStretchFactor(1, 1);
  ScriptSplitter->setSizes({368, 400});
  ScriptSplitter->setChildrenCollapsible(false);
  layout->addWidget(ScriptSplitter, 1);
  layout->addWidget(dfprogress);
  setCentralWidget(MainPanel);
  connect(MainPageControl, &QTabWidget::tabCloseRequested, this, &TMainForm::TabCloseRequested);
  connect(MainPageControl, &QTabWidget::currentChanged, this, [this] { MainPageControlChange(); });

  auto makeTimer = [this](const char *name, void (TMainForm::*handler)()) {
    auto *t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setSingleShot(true);
    connect(t, &QTimer::timeout, this, handler);
    return t;
  };
  TimerMenuUpdate = makeTimer("TimerMenuUpdate", &TMainForm::MenuUpdate);
  TabCloseTimer = makeTimer("TabCloseTimer", &TMainForm::TabCloseTimerTimer);
  CloseTimer = new QTimer(this);
  CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
  CloseTimer->setSingleShot(true);
  connect(CloseTimer, &QTimer::timeout, this, &QWidget::close);

  if (!MainForm) MainForm = this;
  if (!ShellHost()) SetShellHost(this);
  // Every batch evaluation of the program (the optimisation windows, the design window's
  // searches, MODEL) takes its block size from "Брой паралелни процеси".
  SetParallelJobsSource([] { return MainForm ? MainForm->ParallelJobs : 1; });
  // Every evaluation engine of the program runs its script models with the one automation object
  // "ox" (its cells of the table among its members), as the script editor does.
  SetScriptHostSource([]() -> std::shared_ptr<TOptHost> { return MainForm ? MainForm->Ox : nullptr; });
}

TMainForm::~TMainForm() {
  OxService.reset();
  // Tabs first, so that windows on them still find the main window while they go.
  while (MainPageControl->count() > 1) delete MainPageControl->widget(MainPageControl->count() - 1);
  if (Ox) {
    Ox->DataWindow = nullptr;
    Ox->Message = nullptr;
    Ox->ClearMessages = nullptr;
  }
  if (ShellHost() == this) SetShellHost(nullptr);
}

QToolButton *TMainForm::Button(const QString &name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

// ---- Log -------------------------------------------------------------------------------------

void TMainForm::LogLine(const QString &text) { AppendLine(LogFileName.toStdString(), (NowText() + QLatin1Char(':') + text).toStdString()); }

void TMainForm::LogFailure(const QString &text, const QString &detail) {
  LogLine(text);
  LogLine(detail);
}

// ---- Start-up --------------------------------------------------------------------------------

void TMainForm::Init() {
  UpdateOnStartup = true;
  FileVersionText = QStringLiteral(OX_FILE_VERSION);
  // The build: when the program was built (a copy or an installation of its file changes nothing).
  const QDateTime stamp = ox::ProgramBuildTime(ExeFileName);
  BuildStamp = stamp.toString(QStringLiteral("yyyyMMdd.HHmmss"));
  BuildYear = stamp.toString(QStringLiteral("yyyy"));
  ProductName = QStringLiteral("Orvexia");
  EditionCode = QStringLiteral("RX");
  MajorVersion = FileVersionText.section(QLatin1Char('.'), 0, 0);
  DisplayName = ProductName + EditionCode + MajorVersion;
  ProductKeyPath = ProductName + QLatin1Char('\\') + EditionCode + MajorVersion;

  InstallDir = WithSlash(QDir::currentPath());
  LogFileName = InstallDir + QStringLiteral("oxlog.txt");

  const std::string key = "\\SOFTWARE\\" + ProductKeyPath.toStdString();
  const QString reinstall = QStringLiteral(" не е инсталиран правилно. Решение: Преинсталирай ") + ProductName + EditionCode;
  std::string instDir;
  // The update's state that an earlier version left under HKEY_LOCAL_MACHINE made a key there
  // that is no installation: it goes first.
  MoveUpdateStateOutOfMachineKey();
  try {
    // A machine-wide installation is taken when its key names the folder; otherwise the key of
    // the user (where the run command's installation step records it), created empty where the
    // user may create it. The machine's key is never created.
    reg::TRegistry machine(reg::KEY_READ);
    machine.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    reg::TRegistry user(reg::KEY_ALL_ACCESS);
    user.SetRootKey(reg::HKEY_CURRENT_USER);
    reg::TRegistry *opened = nullptr;
    if (machine.OpenKey(key, false) && machine.ValueExists("InstDir"))
      opened = &machine;
    else if (user.OpenKey(key, true))
      opened = &user;
    if (!opened) {
      ShowMessage(DisplayName + reinstall);
      return;
    }
    if (!opened->ValueExists("InstDir")) {
      ShowMessage(ProductName + EditionCode + reinstall);
      return;
    }
    instDir = opened->ReadString("InstDir");
    opened->CloseKey();
  } catch (const std::exception &e) {
    LogFailure(QStringLiteral(" error: Init registry;"), QString::fromUtf8(e.what()));
    ShowMessage(DisplayName + reinstall);
    return;
  }
  InstallDir = QString::fromStdString(instDir) + QLatin1Char('/');
  LogFileName = InstallDir + QStringLiteral("oxlog.txt");
  // An update that was interrupted (the program killed while its files moved in) is rolled back
  // or completed before the installation is used.
  {
    QString recovered;
    if (!oxupdate::RecoverInterruptedUpdate(InstallDir, recovered)) {
      LogFailure(QStringLiteral(" error: RecoverInterruptedUpdate;"), recovered);
      // The program goes on with the installation as it is: the user has to know.
      ShowMessage(recovered + QStringLiteral("\nИнсталацията може да съдържа файлове и от двете версии; "
                                             "ще бъде опитано отново при следващото стартиране."));
    } else if (!recovered.isEmpty())
      LogFailure(QStringLiteral(" RecoverInterruptedUpdate;"), recovered);
  }

  WorkDir = QString::fromStdString(GetMyDocumentsDir()) + QLatin1Char('/');

  // The ini file beside a probe file that must be writable.
  const QString base = QFileInfo(ExeFileName).completeBaseName().isEmpty() ? QStringLiteral("orvexia")
                                                                          : QFileInfo(ExeFileName).completeBaseName();
  const QString iniName = WorkDir + base + QStringLiteral(".ini");
  const QString probeName = WorkDir + base + QStringLiteral(".ttt");
  // Made, written and removed in the folder the walk checked; it is never kept, so it needs no
  // durable save.
  std::string refusal;
  vcl::TWritePlace probePlace;
  bool writable = false;
  if (const vcl::TFileHandle probe(vcl::OpenForWrite(probeName.toStdString(), O_WRONLY | O_CREAT, 0666, refusal, &probePlace)); probe.ok()) {
    writable = vcl::WriteAll(probe.fd(), "test\n") == 0;
    ::unlinkat(probePlace.Folder.fd(), probePlace.Name.c_str(), 0);
  }
  OIniFile.reset();
  if (writable) {
    try {
      OIniFile = std::make_unique<vcl::TIniFile>(iniName.toStdString());
      OIniFile->WriteString("General", "Build", BuildStamp.toStdString());
      OIniFile->WriteString("General", "Version", FileVersionText.toStdString());
    } catch (const std::exception &e) {
      OIniFile.reset();
      LogFailure(QStringLiteral(" error: OIniFile:=nil;"), QString::fromUtf8(e.what()));
    }
  }

  // "Path" always holds the examples folder.
  const QString examples = InstallDir + QStringLiteral("primeri");
  PathList = OIniFile ? QString::fromStdString(OIniFile->ReadString("General", "Path", examples.toStdString()))
                      : QDir::currentPath();
  if (!PathList.contains(examples)) {
    PathList = PathList.trimmed();
    if (PathList.isEmpty())
      PathList = examples;
    else if (PathList.endsWith(QLatin1Char(';')))
      PathList += examples;
    else
      PathList += QLatin1Char(';') + examples;
  }
  if (OIniFile) {
    try {
      OIniFile->WriteString("General", "Path", PathList.toStdString());
    } catch (const std::exception &e) {
      LogFailure(QStringLiteral(" error: if OIniFile<>nil then OiniFile.WriteString(General,Path,curdir);"),
                 QString::fromUtf8(e.what()));
    }
  }

  if (OIniFile) {
    const QString defaultDir = QString::fromStdString(OIniFile->ReadString("General", "DefaultDir", ""));
    if (!defaultDir.isEmpty() && QFileInfo(defaultDir).isDir()) WorkDir = WithSlash(defaultDir);
  }
  if (QFileInfo(WorkDir).isDir()) {
    QDir::setCurrent(WorkDir);
    if (OIniFile) {
      try {
        OIniFile->WriteString("General", "DefaultDir", WorkDir.toStdString());
      } catch (const std::exception &) {
        // The working folder is written again when the window closes.
      }
    }
  }
  ReadFromOIniFile();
}

void TMainForm::StartupUpdateCheck(const QString &exeDir) {
  if (!UpdateOnStartup) return;
  const QString remembered = QDir::currentPath();
  ManualUpdateCheck = false;
  QDir::setCurrent(exeDir);
  try {
    if (UpdateCheck) UpdateCheck();
  } catch (const std::exception &e) {
    LogFailure(QStringLiteral(" error: Mainform.WebUpdate2.DoUpdate;"), QString::fromUtf8(e.what()));
  }
  QDir::setCurrent(remembered);
}

void TMainForm::FormStart() {
  SharedModels = std::make_shared<TSharedMem>();
  MainPageControl->setTabVisible(0, false);
  InitialForm = new TInitialForm(this, AdvTabSheet1);
  auto *layout = new QVBoxLayout(AdvTabSheet1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(InitialForm);
  InitialForm->show();
  TabCounter = 0;
  FirstActivation = true;
  Button(QStringLiteral("NewButton"))->setToolTip(QStringLiteral("Нова таблица"));
  Button(QStringLiteral("OpenButton"))->setToolTip(QStringLiteral("Отвори файл"));
  LoadTableFuncDescriptions();
  adpMRU1->Key = "\\software\\Orvexia\\" + EditionCode.toStdString() + "\\MRU";
  PruneRecentFiles();
  setAcceptDrops(true);
  if (ScriptHostSetup()) {
    try {
      ScriptHostSetup()(*this);
    } catch (const std::exception &e) {
      const QString text = QStringLiteral("Възникна грешка при инициализиране на поддръжката за скриптове");
      ShowMessage(text);
      LogFailure(QStringLiteral(" error: ShowMessage(") + text + QStringLiteral(");"), QString::fromUtf8(e.what()));
    }
  }
  DeleteScriptButtonClick();
}

void TMainForm::SetupScriptHost() {
  Ox = std::make_shared<Tox>();
  Ox->SharedModels = SharedModels ? SharedModels : std::make_shared<TSharedMem>();
  Ox->DataWindow = [this] { return dynamic_cast<TDataform *>(CurrentDataform()); };
  script = std::make_shared<oxscript::TawScriptControl>();
  script->AddObject(QStringLiteral("ox"), Ox, true);
  ScriptEditor = new TScriptEditor(*this, script, Ox, ScriptPanel);
  ScriptPanel->layout()->addWidget(ScriptEditor);
  connect(ScriptEditor, &TScriptEditor::RunFinished, this, &TMainForm::WorkEnded);
  QPointer<TScriptEditor> editor(ScriptEditor);
  Ox->Message = [editor](const std::string &line) {
    if (editor) editor->Print(QString::fromStdString(line));
  };
  Ox->ClearMessages = [editor] {
    if (editor) editor->Memo2->clear();
  };
  // Other programs reach the same object on the session bus.
  OxService = std::make_unique<oxauto::TDBusService>(Ox, oxauto::IoxTable());
  std::weak_ptr<Tox> ox = Ox;
  OxService->BeforeCall = [ox] {
    if (auto o = ox.lock()) o->BeginWriteSession("автоматизация");
  };
  OxService->AfterCall = [ox] {
    if (auto o = ox.lock()) o->EndWriteSession();
  };
  QString report;
  if (OxService->Start(QDBusConnection::sessionBus(), report)) {
    LogLine(QLatin1Char(' ') + report);
  } else {
    LogLine(QStringLiteral(" error: automation on the session bus;"));
    LogLine(report);
    OxService.reset();
  }
}

void TMainForm::DeleteScriptButtonClick() {
  if (ScriptEditor) ScriptEditor->DeleteScriptButtonClick();
}

void TMainForm::ScriptButtonClick() {
  const bool show = Button(QStringLiteral("ScriptButton"))->isChecked();
  ScriptPanel->setVisible(show);
  if (IDataWindow *w = CurrentDataform())
    if (auto *menu = w->Widget()->findChild<QMenuBar *>(QStringLiteral("MainMenu1")))
      for (QAction *a : menu->findChildren<QAction *>())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Скриптов редактор")) {
          a->setCheckable(true);
          a->setChecked(show);
        }
  if (show) {
    if (ScriptEditor) ScriptEditor->Memo2->clear();
    SetHelpPage(QStringLiteral("data-scripts.htm"));
  } else {
    SetHelpPage(QStringLiteral("dataform1.html"));
  }
}

void TMainForm::LoadTableFuncDescriptions() {
  QFile file(InstallDir + QStringLiteral("f") + EditionCode + QStringLiteral(".txt"));
  // Without the file the lists stay as they are.
  if (!file.open(QIODevice::ReadOnly)) return;
  const oxgrid::TableFunctionList list = oxgrid::ParseTableFunctionList(file.readAll().toStdString());
  FunctionNames.clear();
  FunctionDescriptions.clear();
  for (size_t i = 0; i < list.Names.size(); ++i) {
    FunctionNames << QString::fromStdString(list.Names[i]);
    FunctionDescriptions << QString::fromStdString(list.Descriptions[i]);
  }
}

void TMainForm::FormActivate() {
  // ModelEvalBusy belongs to the evaluation of MODEL that set it (and a document in transition
  // to its TDocumentTransition): an activation, which may come in a nested event loop of either,
  // leaves both alone.
  LastDataTabClosing = false;
  // The title of the tab shown: an activation after a dialog (a chart saved, a file chosen) once
  // put the program's bare title in place of the tab's name.
  ShowTitleOf(MainPageControl->currentWidget());
  DisableAllButtons();
  // The window of the active tab binds the toolbar again: a data window, or an analysis window
  // (whose Save, Print and Copy would otherwise stay disabled after any dialog closed).
  if (QWidget *tab = MainPageControl->currentWidget()) {
    if (IDataWindow *w = DataWindowOf(tab))
      w->FormActivate();
    else if (auto *analysis = tab->findChild<TAnalysisWindow *>(QString(), Qt::FindDirectChildrenOnly))
      analysis->FormActivate();
  }
  if (!FirstActivation) return;
  FirstActivation = false;
  ReadFromOIniFile();
  SetHelpPage(QStringLiteral("dataform1.html"));
  if (!CommandLine.isEmpty()) {
    QString name;
    for (const QString &p : CommandLine) name += p + QLatin1Char(' ');
    while (name.endsWith(QLatin1Char(' '))) name.chop(1);
    // A relative name is the user's, given in the folder the program was started from.
    if (!name.isEmpty() && QFileInfo(name).isRelative() && !CommandLineFolder.isEmpty())
      name = QDir::cleanPath(QDir(CommandLineFolder).absoluteFilePath(name));
    OpenDocumentInNewTab(name);
  }
  if (MainPageControl->count() == 1)
    if (IDataWindow *w = OpenNewClick()) w->FormResize();
}

// ---- Settings --------------------------------------------------------------------------------

void TMainForm::ReadFromOIniFile() {
  if (!OIniFile) return;
  const double step = StrToFloatAny(OIniFile->ReadString("Computational", "TaylorDifSteps", "0,01"));
  if (!IsMissing(step)) TaylorDifSteps = step;
  UpdateOnStartup = OIniFile->ReadInteger("General", "UpdateOnStartup", 1) == 1;
  ParallelJobs = OIniFile->ReadInteger("Computational", "ParallelJobs", 1);
}

void TMainForm::WriteToOIniFile() {
  if (!OIniFile) return;
  vcl::TIniFile &ini = *OIniFile;
  ini.WriteString("General", "DefaultDir", WorkDir.toStdString());
  ini.WriteInteger("General", "ChangeDefDirOnFileOpen", ini.ReadInteger("General", "ChangeDefDirOnFileOpen", 1));
  ini.WriteInteger("General", "UpdateOnStartup", ini.ReadInteger("General", "UpdateOnStartup", 1));
  ini.WriteInteger("Computational", "ParallelJobs", ini.ReadInteger("Computational", "ParallelJobs", 1));
  ini.WriteString("Computational", "TaylorDifSteps", ini.ReadString("Computational", "TaylorDifSteps", "0,01"));
}

// ---- Tabs ------------------------------------------------------------------------------------

QWidget *TMainForm::AddNewTab(const QString &caption, QObject *owner) {
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("Page") + QString::number(TabCounter));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  const int index = MainPageControl->addTab(page, caption);
  MainPageControl->tabBar()->setTabTextColor(index, QColor(82, 123, 198));
  MainPageControl->setCurrentIndex(index);
  // A tab owned by a data window goes with it.
  if (owner && owner != MainPageControl) {
    QPointer<QWidget> guard(page);
    connect(owner, &QObject::destroyed, page, [guard] { delete guard.data(); });
  }
  ++TabCounter;
  return page;
}

IDataWindow *TMainForm::CurrentDataform() const {
  return currentDataform_ ? dynamic_cast<IDataWindow *>(currentDataform_.data()) : nullptr;
}

int TMainForm::FindMaxPageComponent(const std::function<bool(QObject *)> &matches) const {
  int result = 0;
  for (int i = 0; i < MainPageControl->count(); ++i) {
    QWidget *tab = MainPageControl->widget(i);
    bool holds = false;
    for (QObject *child : tab->children()) holds = holds || matches(child);
    if (!holds) continue;
    const QString caption = MainPageControl->tabText(i);
    const int at = caption.indexOf(QStringLiteral(" - "));
    int32_t n = 0;
    int status = 3;
    if (at >= 0) StrToIntStatus(caption.mid(at + 3).toStdString(), n, status);
    if (status == 0 && n > result) result = n;
  }
  return result;
}

IDataWindow *TMainForm::OpenNewClick() {
  LastDataTabClosing = false;
  const int n = FindMaxPageComponent(IsDataWindow) + 1;
  const QString caption = QStringLiteral("Таблица - ") + QString::number(n);
  QWidget *tab = nullptr;
  try {
    tab = AddNewTab(caption, MainPageControl);
  } catch (const std::exception &e) {
    LogFailure(QStringLiteral(" error:ts:=AddNewTab("), QString::fromUtf8(e.what()));
    return nullptr;
  }
  IDataWindow *window = nullptr;
  try {
    SetApplicationTitle(caption);
    window = DataWindowFactory()(tab);
    tab->layout()->addWidget(window->Widget());
    currentDataform_ = window->Widget();
    window->Widget()->setWindowTitle(caption);
    window->SetDocumentName(caption);
    MainPageControl->setCurrentWidget(tab);
    MainPageControlChange();
  } catch (const std::exception &e) {
    LogFailure(QStringLiteral(" error: Later"), QString::fromUtf8(e.what()));
  }
  return window;
}

IDataWindow *TMainForm::OpenDocumentInNewTab(const QString &fileName) {
  QString message;
  IDataWindow *w = OpenDocumentIn(nullptr, fileName, MainPageControl->currentWidget(), message);
  QPointer<QWidget> opened = w ? w->Widget() : nullptr;
  if (!message.isEmpty()) ShowMessage(message);
  return opened ? w : nullptr;
}

IDataWindow *TMainForm::OpenDocumentIn(IDataWindow *window, const QString &fileName, QWidget *returnTo, QString &message) {
  const QPointer<QWidget> back(returnTo);
  // From the new tab to the captions of the opened document: one transition.
  TDocumentTransition transition;
  // A document open in a tab already is shown there, not opened a second time: the saves of two
  // copies would write over each other's edits. A new tab made for the open goes.
  for (int i = 1; i < MainPageControl->count(); ++i) {
    IDataWindow *open = DataWindowOf(MainPageControl->widget(i));
    if (!open || open == window || !open->HoldsFile(fileName)) continue;
    QWidget *tab = MainPageControl->widget(i);
    message = QStringLiteral("Файлът \"%1\" вече е отворен в раздел \"%2\".").arg(fileName, MainPageControl->tabText(i));
    if (window) {
      DropDataTab(window, tab);
    } else {
      ShowTab(tab);
      MenuUpdate();
      TimerMenuUpdate->stop();
    }
    return open;
  }
  if (!window) window = OpenNewClick();
  if (!window) return nullptr;
  if (!window->OpenDataFile(fileName, message)) {
    DropDataTab(window, back);
    return nullptr;
  }
  window->FormResize();
  return window;
}

void TMainForm::DropDataTab(IDataWindow *window, QWidget *returnTo) {
  const QPointer<QWidget> back(returnTo);
  const int index = MainPageControl->indexOf(window->Widget()->parentWidget());
  if (index > 0) TabCloseRequested(index);
  const int at = back ? MainPageControl->indexOf(back) : -1;
  if (at < 0) return;
  MainPageControl->setCurrentIndex(at);
  if (IDataWindow *w = DataWindowOf(back)) currentDataform_ = w->Widget();
  // Merged at once: the captions and the title (which the open's message box carries) are the
  // returned tab's, not those of the tab just dropped. The delayed merge the tab change asked for
  // has nothing left to do.
  MenuUpdate();
  TimerMenuUpdate->stop();
}

bool TMainForm::AdvTabSheet1CanClose(QWidget *tab) {
  LastDataTabClosing = false;
  // A window that is computing (a data window whose table is computed or that a script works on,
  // an analysis window with the property "Busy") keeps its tab for now: it is asked to close,
  // which stops what can be stopped, and it closes its tab itself once the work has returned.
  auto keepForNow = [&] {
    // Once each (the user may ask again while the work runs); tabs gone meanwhile are forgotten.
    std::erase_if(busyTabsClosing_, [](const QPointer<QWidget> &t) { return t.isNull(); });
    if (std::find(busyTabsClosing_.begin(), busyTabsClosing_.end(), tab) == busyTabsClosing_.end())
      busyTabsClosing_.emplace_back(tab);
    return false;
  };
  if (IDataWindow *data = DataWindowOf(tab); data && data->Busy()) {
    data->CloseAfterWork();
    return keepForNow();
  }
  for (QWidget *child : tab->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (child->property("Busy").toBool()) {
      child->close();
      return keepForNow();
    }
  IDataWindow *w = DataWindowOf(tab);
  if (!w) return true;
  if (!w->CanClose()) return false;
  if (MainPageControl->count() == 2) LastDataTabClosing = true;
  return true;
}

int TMainForm::NeighbourTab(int index) const {
  // The next visible tab to the right; for the rightmost tab the nearest one to its left (not
  // the first tab of the row, which wrapping round would give).
  for (int j = index + 1; j < MainPageControl->count(); ++j)
    if (MainPageControl->isTabVisible(j)) return j;
  for (int j = index - 1; j >= 0; --j)
    if (MainPageControl->isTabVisible(j)) return j;
  return -1;
}

void TMainForm::TabCloseRequested(int index) {
  QWidget *tab = MainPageControl->widget(index);
  if (!tab || tab == AdvTabSheet1) return;
  if (!AdvTabSheet1CanClose(tab)) return;
  if (MainPageControl->currentWidget() == tab) {
    // Activate the neighbour first, as the timer does.
    const int next = NeighbourTab(index);
    MainPageControl->setCurrentIndex(next >= 0 ? next : 0);
  }
  delete tab;
  MainPageControlChange();
}

void TMainForm::TabCloseTimerTimer() {
  TabCloseTimer->stop();
  const int active = MainPageControl->currentIndex();
  QWidget *tab = MainPageControl->currentWidget();
  if (!tab || tab == AdvTabSheet1) return;
  int next = NeighbourTab(active);
  if (!AdvTabSheet1CanClose(tab)) return;
  // A busy window that was asked to close shows its tab and closes it once its work has
  // returned: the user goes back to the tab they were on, not to that tab's neighbour.
  const auto closing = std::find(busyTabsClosing_.begin(), busyTabsClosing_.end(), tab);
  if (closing != busyTabsClosing_.end()) {
    busyTabsClosing_.erase(closing);
    const int back = tabBeforeBusyClose_ ? MainPageControl->indexOf(tabBeforeBusyClose_) : -1;
    if (back >= 0 && back != active) next = back;
    tabBeforeBusyClose_ = nullptr;
  }
  MainPageControl->setCurrentIndex(next >= 0 ? next : 0);
  MainPageControlChange();
  delete tab;
  MainPageControlChange();
}

// ---- Menus and toolbar -----------------------------------------------------------------------

void TMainForm::MainPageControlChange() { TimerMenuUpdate->start(150); }

void TMainForm::DisableAllButtons() {
  for (auto &[name, b] : buttons_) {
    if (!b->property("Reset").toBool()) continue;
    b->setEnabled(false);
  }
}

void TMainForm::BindButton(QToolButton *button, bool enabled, const QString &hint, QObject *context,
                           std::function<void()> handler) {
  if (!button) return;
  auto it = bindings_.find(button);
  if (it != bindings_.end()) disconnect(it->second);
  // A toolbar button leaves the focus where it is: a cell still in edit is taken over first, so
  // that the command (save, an analysis, a copy) works on what the cell shows.
  bindings_[button] = connect(button, &QToolButton::clicked, context ? context : this, [handler = std::move(handler)] {
    CommitFocusedCellEditor();
    handler();
  });
  button->setEnabled(enabled);
  button->setToolTip(hint);
  // A button whose window is gone does nothing any more: it is disabled until bound again.
  const quint64 serial = ++bindingSerial_;
  bindingSerials_[button] = serial;
  if (context && context != this) {
    QPointer<QToolButton> guard(button);
    connect(context, &QObject::destroyed, this, [this, guard, serial] {
      if (guard && bindingSerials_[guard.data()] == serial) guard->setEnabled(false);
    });
  }
}

void TMainForm::BindButton(TShellButton button, const QString &hint, QObject *context, std::function<void()> handler) {
  const char *name = button == TShellButton::Save ? "SaveButton" : button == TShellButton::Print ? "PrintButton" : "CopyButton";
  BindButton(Button(QString::fromLatin1(name)), true, hint, context, std::move(handler));
}

void TMainForm::SetHelpPage(const QString &pageName) {
  HelpPage = pageName.isEmpty() ? QString() : InstallDir + QStringLiteral("HTML") + EditionCode + QLatin1Char('/') + pageName;
}

void TMainForm::CloseActiveTab(int delayMs) { TabCloseTimer->start(delayMs); }

void TMainForm::RunCommand(TShellCommand command) {
  switch (command) {
  case TShellCommand::New: FileNewClick(); break;
  case TShellCommand::Open: OpenFileToolbarClick(); break;
  case TShellCommand::PrinterSetup: PrintSetup1Click(); break;
  case TShellCommand::About: HelpAboutItemClick(); break;
  case TShellCommand::Update: NewVersionclick(); break;
  case TShellCommand::Exit: FileExitItemClick(); break;
  }
}

QWidget *TMainForm::AddOwnTab(const QString &caption) { return AddNewTab(caption, MainPageControl); }

void TMainForm::ShowTab(QWidget *page) {
  for (QWidget *w = page; w; w = w->parentWidget())
    if (const int i = MainPageControl->indexOf(w); i >= 0) {
      if (std::find(busyTabsClosing_.begin(), busyTabsClosing_.end(), w) != busyTabsClosing_.end() &&
          MainPageControl->currentWidget() != w)
        tabBeforeBusyClose_ = MainPageControl->currentWidget();
      MainPageControl->setCurrentIndex(i);
      break;
    }
  MainPageControlChange();
}

IDataWriteTarget *TMainForm::CurrentDataWindow() {
  return currentDataform_ ? dynamic_cast<IDataWriteTarget *>(currentDataform_.data()) : nullptr;
}

void TMainForm::PrepareModelParse(TModelParseContext &ctx) { ctx = ox::WorkbenchParseContext(); }

void TMainForm::SetEvaluationDatabaseName(const std::string &name) {
  if (Ox) Ox->ScriptDB = name;
}

bool TMainForm::HandOffModel(const std::vector<std::string> &lines) {
  ox::TModelHandoffQueue::Instance().Post(lines);
  return true;
}

void TMainForm::ShowTitleOf(QWidget *tab) {
  const QString tabCaption = tab ? MainPageControl->tabText(MainPageControl->indexOf(tab)) : QString();
  const QString suffix = QStringLiteral(" : ") + ProductName + QLatin1Char(' ') + MajorVersion + QStringLiteral(" - ") + BuildYear;
  if (IDataWindow *data = tab ? DataWindowOf(tab) : nullptr) {
    const QString name = data->DocumentName().isEmpty() ? tabCaption : data->DocumentName();
    setWindowTitle(name + suffix);
    SetApplicationTitle((data->DocumentName().isEmpty() ? tabCaption : QFileInfo(name).fileName()) +
                        QStringLiteral(" - ") + ProductName);
  } else if (tabCaption.isEmpty()) {
    // The start tab has no caption: the program's own caption and title.
    setWindowTitle(ProductName + QStringLiteral("- ") + MajorVersion + QStringLiteral(" - ") + BuildYear);
    SetApplicationTitle(ProductName);
  } else {
    setWindowTitle(tabCaption + suffix);
    SetApplicationTitle(tabCaption + QStringLiteral(" - ") + ProductName);
  }
}

void TMainForm::MenuUpdate() {
  TimerMenuUpdate->stop();
  QWidget *tab = LastDataTabClosing ? AdvTabSheet1 : MainPageControl->currentWidget();
  if (!tab) return;
  if (tab == AdvTabSheet1) MainPageControl->setCurrentIndex(0);
  for (QObject *child : tab->children()) {
    auto *form = qobject_cast<QWidget *>(child);
    if (!form) continue;
    if (form != InitialForm) {
      try {
        if (auto *analysis = qobject_cast<TAnalysisWindow *>(form))
          analysis->FormActivate();
        else if (auto *data = dynamic_cast<IDataWindow *>(form))
          data->FormActivate();
      } catch (const std::exception &e) {
        LogFailure(QStringLiteral(" error: TForm(ts.Components[i]).onActivate(Self);"), QString::fromUtf8(e.what()));
      }
    }
    try {
      if (auto *menu = form->findChild<QMenuBar *>(QStringLiteral("MainMenu1"), Qt::FindDirectChildrenOnly)) {
        tmm->clear();
        for (QAction *a : menu->actions()) tmm->addAction(a);
        if (auto *reopen = menu->findChild<QAction *>(QStringLiteral("Reopen"))) BindRecentFilesMenu(reopen->menu());
      }
    } catch (const std::exception &e) {
      LogFailure(QStringLiteral(" error: tmm.Menu := Pointer (tcm );"), QString::fromUtf8(e.what()));
    }
    if (dynamic_cast<IDataWindow *>(form)) {
      try {
        currentDataform_ = form;
        // The Undo button follows the data window's steps (its activation set it).
        Button(QStringLiteral("FilterButton"))->setEnabled(true);
        ShowTitleOf(tab);
      } catch (const std::exception &e) {
        LogFailure(QStringLiteral(" error: third try block in UpdateMenu;"), QString::fromUtf8(e.what()));
      }
    } else {
      try {
        ShowTitleOf(tab);
        for (const char *name : {"UndoButton", "FilterButton"}) Button(QString::fromLatin1(name))->setEnabled(false);
      } catch (const std::exception &e) {
        LogFailure(QStringLiteral(" error: fourth try block in UpdateMenu;"), QString::fromUtf8(e.what()));
      }
    }
  }
}

// ---- Commands --------------------------------------------------------------------------------

void TMainForm::FileNewClick() {
  if (IDataWindow *w = OpenNewClick()) w->FormResize();
}

void TMainForm::OpenFileToolbarClick() {
  const QPointer<QWidget> previous = MainPageControl->currentWidget();
  IDataWindow *w = OpenNewClick();
  if (!w) return;
  const QPointer<QWidget> fresh = w->Widget();
  // The new tab is activated while the dialog is up: a model handed off meanwhile is imported
  // into its table, and another program may write there.
  const QString name = w->ChooseDocumentToOpen();
  QString message;
  if (!fresh) {
    // The window went while the dialog was up (its tab was closed): nothing to open into.
  } else if (name.isEmpty()) {
    // A cancelled dialog leaves the new, empty table.
    w->FormResize();
  } else if (w->Changed()) {
    // What the new table took in meanwhile is nobody's saved work: the document goes into a tab
    // of its own, and this one stays (the current one again should the open fail).
    OpenDocumentIn(nullptr, name, fresh, message);
  } else {
    // A document that cannot be opened leaves no tab, and the tab the user was on is current.
    OpenDocumentIn(w, name, previous, message);
  }
  // Whatever happened, no model's evaluation database is named until a model is parsed again.
  ox::SetEvaluationDatabaseName({});
  if (!message.isEmpty()) ShowMessage(message);
}

// Chosen from the File menu of a tab's window: closing deletes that window with its menu, which
// is still handling the click, so the close waits until the event has returned.
void TMainForm::FileExitItemClick() {
  QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::HelpAboutItemClick() {
  auto *box = new TAboutBox(this);
  box->FromMenu();
}

void TMainForm::PrintSetup1Click() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.exec();
}

void TMainForm::NewVersionclick() {
  // Asked from a window's menu: the check and its download let events through for as long as
  // they take, and a close of that window's tab meanwhile would free the menu under its own
  // handler. The check runs from the event loop, once the handler has returned, as the main
  // window's own work (a close of the program cancels it and waits for it, StopWorkForClose).
  if (updateCheckDue_) return;
  updateCheckDue_ = true;
  QTimer::singleShot(0, this, [this] {
    updateCheckDue_ = false;
    if (WebUpdate2 && WebUpdate2->Busy()) return;
    ManualUpdateCheck = true;
    try {
      if (UpdateCheck) UpdateCheck();
    } catch (const std::exception &e) {
      LogFailure(QStringLiteral(" error: WebUpdate2.DoUpdate;"), QString::fromUtf8(e.what()));
      ShowMessage(QString::fromUtf8(e.what()));
    }
    WorkEnded();
  });
}

void TMainForm::SettingsButtonClick() {
  if (SettingsForm) SettingsForm->exec();
}

void TMainForm::DOEButtonClick() {
  if (!DoeForm) DoeForm = new TDoeForm(nullptr);
  DoeForm->InstallDir = InstallDir.toStdString();
  DoeForm->NewDOEClick();
  DoeForm->exec();
}

void TMainForm::HelpButtonClick() {
  if (HelpPage.isEmpty()) {
    ShowMessage(QStringLiteral("За този прозорец няма страница в справката."));
  } else if (!QFileInfo(HelpPage).isFile()) {
    ShowMessage(QStringLiteral("Страницата от справката липсва: ") + QDir::toNativeSeparators(HelpPage) +
                QStringLiteral("\nРешение: Преинсталирай ") + ProductName + EditionCode);
  } else {
    // The desktop's opener may start and then find no program for web pages: that is said too.
    const QString message = QStringLiteral("Справката не може да бъде показана: няма програма за уеб страници. Страницата е ") +
                            QDir::toNativeSeparators(HelpPage);
    if (!sys::OpenFileReported(HelpPage.toStdString(), [message] { ShowMessage(message); })) ShowMessage(message);
  }
}

void TMainForm::HandleDroppedFiles(const QStringList &files) {
  if (files.size() >= 2) {
    ShowMessage(QStringLiteral("Изберете само един файл!"));
    return;
  }
  if (files.isEmpty()) return;
  const QString name = files.first().left(260);
  const QString suffix = QFileInfo(name).suffix();
  if (!suffix.isEmpty() && QStringLiteral(".txt .csv .oxl .oxt .xls").contains(QLatin1Char('.') + suffix, Qt::CaseSensitive)) {
    OpenDocumentInNewTab(name);
  } else {
    ShowMessage(name + QStringLiteral(" е от непознат за Orvexia тип"));
  }
}

void TMainForm::ODialog_old(const QString &caption, const QString &line1, const QString &line2, const QString &button1,
                            const QString &button2, const QString &button3, const QString &line3, QString &editText,
                            QString &answer) {
  if (!Dialog) Dialog = new TDialog(nullptr);
  Dialog->setWindowTitle(caption);
  Dialog->Line1 = line1;
  Dialog->Line2 = line2;
  Dialog->Line3 = line3;
  Dialog->EditText = editText;
  Dialog->Button1->setText(button1);
  Dialog->Button2->setText(button2);
  Dialog->Button3->setText(button3);
  Dialog->DesignLayout();
  Dialog->exec();
  editText = Dialog->Edit1->text();
  answer = Dialog->Answer;
}

// ---- Events ----------------------------------------------------------------------------------

bool TMainForm::FormCloseQuery() {
  bool canClose = true;
  ClosingDown = true;
  // The window stays where it is while its tabs close: hidden and shown again for a data
  // window's save question, it would come back wherever the window manager puts it.
  for (int i = MainPageControl->count() - 1; i >= 1; --i) {
    QWidget *tab = MainPageControl->widget(i);
    if (!tab) continue;
    // The question lets events through: a tab gone meanwhile is passed over.
    const QPointer<QWidget> guard(tab);
    MainPageControl->setCurrentIndex(i);
    if (IDataWindow *w = DataWindowOf(tab)) {
      if (!w->CanClose()) {
        canClose = false;
        i = std::min(i, MainPageControl->count());
        continue;
      }
    }
    // Analysis tabs owned by a data window go with it.
    if (guard) delete guard.data();
    i = std::min(i, MainPageControl->count());
  }
  if (canClose && OIniFile) {
    try {
      WriteToOIniFile();
    } catch (const std::exception &e) {
      LogFailure(QStringLiteral(" error: WriteToOIniFile;"), QString::fromUtf8(e.what()));
    }
    OIniFile.reset();
  }
  ClosingDown = false;
  return canClose;
}

bool TMainForm::StopWorkForClose() {
  bool running = false;
  if (ScriptEditor && ScriptEditor->Running()) {
    ScriptEditor->StopButtonClick();
    running = true;
  }
  // The design window (a window of its own) stops a design it builds and closes once it has.
  if (DoeForm && DoeForm->property("Busy").toBool()) {
    DoeForm->installEventFilter(this);
    DoeForm->close();
    running = true;
  }
  // An update's check or download is cancelled; the close is made once it has returned.
  if (WebUpdate2 && WebUpdate2->Busy()) {
    WebUpdate2->Cancel();
    running = true;
  }
  for (int i = 1; i < MainPageControl->count(); ++i) {
    QWidget *tab = MainPageControl->widget(i);
    if (IDataWindow *data = DataWindowOf(tab); data && data->Busy()) {
      // What computes for the table and can stop (MODEL, a fit, a launched window's run) stops.
      data->StopWork();
      running = true;
    }
    for (QWidget *child : tab->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (child->property("Busy").toBool()) {
        // The window says when its work has returned by clearing the property.
        child->installEventFilter(this);
        child->close();
        running = true;
      }
  }
  // The fits, tunings and searches that poll the main stop flag end at their next step.
  if (running) AbortRequested = true;
  return running;
}

void TMainForm::WorkEnded() {
  if (!closeAfterWork_) return;
  QTimer::singleShot(0, this, [this] {
    if (closeAfterWork_) close();
  });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "Busy" && !watched->property("Busy").toBool())
    WorkEnded();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent *event) {
  // Whatever is computing is stopped, or waited for where it cannot be (a table read or saved); the
  // window closes once the last of it has returned (WorkEnded), asking then what any close asks.
  if (StopWorkForClose()) {
    closeAfterWork_ = true;
    event->ignore();
    return;
  }
  const bool waited = std::exchange(closeAfterWork_, false);
  if (!FormCloseQuery()) {
    event->ignore();
    // The program stays: what it stopped for the close may run again, and an update's restart
    // waits for the next start.
    if (waited) AbortRequested = false;
    restartAfterClose_ = false;
    return;
  }
  // Rows kept for databases that another process keeps locked go in now, before anything is
  // torn down; those that still cannot are named.
  evaldb::CloseBacklogs();
  if (const QString note = QString::fromStdString(evaldb::TakeUnstoredMessage()); !note.isEmpty()) {
    LogLine(note);
    ShowMessage(note);
  }
  event->accept();
  // The design window (a window of its own, shown over this one) goes with the program.
  if (DoeForm && DoeForm->isVisible()) DoeForm->reject();
  if (restartAfterClose_) StartNewVersion();
}

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // The first activation also runs when the window system does not activate the window.
  if (FirstActivation) QTimer::singleShot(0, this, [this] { if (FirstActivation) FormActivate(); });
}

void TMainForm::resizeEvent(QResizeEvent *event) {
  if (width() < 470) resize(470, height());
  QMainWindow::resizeEvent(event);
  const int collection = IndexOfTabSheetByName(MainPageControl, QStringLiteral("collection"));
  if (collection >= 0) LayoutDrawPanel(MainPageControl->widget(collection), 3);
  if (IDataWindow *w = CurrentDataform())
    if (!w->Closing()) w->FormResize();
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event) {
  QStringList files;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  HandleDroppedFiles(files);
}
