// The analysis launchers of the data window: one table row per command, one launch routine.
#include "dataformlaunch.h"

#include "Dlg.h"
#include "FileHandle.h"
#include "GridText.h"
#include "Main.h"
#include "Optimization.h"
#include "SafePath.h"
#include "SysUtils.h"
#include "TempFiles.h"
#include "analysiswindows.h"
#include "colselect.h"
#include "spcwindowfactory.h"
#include "distr.h"
#include "histogram.h"
#include "stat.h"
#include "dataformunit.h"
#include "modelcolumnsource.h"
#include "modelfit.h"
#include "modelload.h"
#include "normplot.h"
#include "outil.h"
#include "oxcom.h"
#include "regr.h"

#include <QFileInfo>
#include <QLayout>
#include <QSpinBox>
#include <QTabWidget>

#include <fcntl.h>

namespace {

template <class T>
TAnalysisWindow *Make(QWidget *parent) {
  return new T(parent);
}

bool DataAtLeast1(int, int d, int) { return d >= 1; }
bool DataIs1(int, int d, int) { return d == 1; }
// Variables control charts: one data column and at most four attribute columns.
bool ConchSet(int a, int d, int) { return d == 1 && a <= 4; }
bool SubIs1(int, int, int s) { return s == 1; }
bool DataAndSub(int, int d, int s) { return d >= 1 && s >= 1; }
bool Pareto(int, int d, int s) { return std::max(d, s) >= 2; }
bool Interpol(int, int d, int s) { return d >= 1 && s == 1; }
// Basic statistics: one data column and at most four attribute columns per set.
bool StatSet(int a, int d, int) { return d == 1 && a <= 4; }
const char *const kTooManyAttributes = "Допускат се най-много 4 колони от тип Признак.";
// Regression: at most ten attribute columns.
const char *const kTooManyRegressionAttributes = "Допускат се най-много 10 колони от тип Признак.";
bool Discrete(int a, int d, int) { return (d >= 1 && a <= 1) || (d == 0 && (a == 1 || a == 2)); }

// The launcher table. The window classes fix the shape of the lists (variant, fixed, dynamic).
const TLauncher kLaunchers[] = {
    {"ANOVA", "ANOVA", "AnovaMenuItem", "AnovaButton", DataAndSub, "ANOVA", true, "ANOVA", "ANOVA", true, Make<TInterpol>},
    {"pareto", "&Парето диаграма", "ParetoMenuItem", "ParetoButton", Pareto, "Парето диаграма", true,
     "Парето диаграма", "Pareto", false, Make<Tpareto>},
    {"razsejvane", "&Диаграма на разсейване", "ScatterMenuItem", "ScatterButton", DataIs1, "Диаграма на разсейване", true,
     "Диаграма на разсейване", "Diag", true, Make<TDform>},
    {"Interpol", "Интерполация", "InterpolMenuItem", "InterpolButton", Interpol, "Интерполации ", true, "Интерполация",
     "Interpol", true, Make<TInterpol>},
    {"histogram", "&Хистограми", "HistMenuItem", "HistButton", DataAtLeast1, "Хистограма", true, "Хистограма", "Hist",
     false, Make<Thistogram>},
    {"conchc", "&Контролна карта - количествени признаци", "ConchMenuItem", "ConchButton", ConchSet,
     "Контролна карта - количествени признаци", true, "Контролна карта - количествени признаци ", "Conch", false,
     NewConchWindow},
    {"rr", "П&овтаряемост и възпроизводимост", "RRMenuItem", "RRButton", DataIs1, "Повторяемост и възпроизводимост", true,
     "Повторяемост и възпроизводимост ", "RR", true, NewRRWindow},
    {"conchp", "Контролна карта - качествени признаци", "ConchpMenuItem", "ConchpButton", SubIs1,
     "Контролна карта - качествени признаци", true, "Контролна карта - качествени признаци", "Conchp", false,
     NewConchpWindow},
    {"agreement", nullptr, nullptr, nullptr, DataAtLeast1, "Съгласуваност", false, "Agreement", "AgreementAn", true,
     Make<TAgreementAnalysis>},
    {"proportions", nullptr, nullptr, nullptr, Discrete, "Пропорции", false, "Proportions", "Propor", true,
     Make<TContingen>},
    {"contingen", nullptr, nullptr, nullptr, Discrete, "Хи-квадрат тест", false, "Contingency", "Contingen", true,
     Make<TContingen>},
    {"correlations", nullptr, nullptr, nullptr, DataAtLeast1, "Корелации", false, "Корелации", "Correlations", true,
     Make<TCorrelations>},
    {"stat", nullptr, nullptr, nullptr, StatSet, "Базов статистически анализ", true, "Базов статистически анализ", "Stat",
     true, Make<TStati>},
    {"regression", "&Регресионен анализ", "RegrMenuItem", "RegrButton", DataAtLeast1, "Регресия", true, "Регресия", "Regr",
     true, Make<TRegres>},
    {"normalplots", "&Нормални диаграми", "NormMenuItem", "NormButton", DataIs1, "Нормални диаграми", true,
     "Нормални и полунормални диаграми", "normpl", true, Make<TNormalPlot>},
    {"timeser", "&Времеви ред", "TimeSerMenuItem", "TimeSerButton", DataIs1, "Времеви ред", true, "Времеви ред", "normpl",
     true, Make<TNormalPlot>},
    {"krig", "Кригинг", "KrigMenuItem", "KrigButton", DataAndSub, "Кригинг", true, "Кригинг", "Krig", true,
     Make<TKrigGui>},
};

// The number of the tab just made ("Page" and a number).
int TabNumber(QWidget *tab) { return tab->objectName().mid(4).toInt(); }

void SetLists(TAnalysisWindow *w, const ox::TColumnLists &lists, int na, int nd, int ns) {
  w->AttributeCount = na;
  w->DataCount = nd;
  w->SubgroupCount = ns;
  if (auto *v = dynamic_cast<TVariantListWindow *>(w)) {
    // Entries 1..count; entry 0 unused.
    auto fill = [](QVariantList &out, const std::vector<int> &in, int n) {
      out = QVariantList{QVariant()};
      for (int i = 0; i < n && i < static_cast<int>(in.size()); ++i) out.append(in[i]);
    };
    fill(v->AttributeColumns, lists.Attribute, na);
    fill(v->DataColumns, lists.Data, nd);
    fill(v->SubgroupColumns, lists.Subgroup, ns);
  } else if (auto *f = dynamic_cast<TFixedListWindow *>(w)) {
    // From index 0, at most the capacity.
    auto fill = [](std::array<int, 200> &out, const std::vector<int> &in, int n) {
      out.fill(0);
      for (int i = 0; i < n && i < static_cast<int>(in.size()) && i < 200; ++i) out[i] = in[i];
    };
    fill(f->AttributeColumns, lists.Attribute, na);
    fill(f->DataColumns, lists.Data, nd);
    fill(f->SubgroupColumns, lists.Subgroup, ns);
  } else if (auto *d = dynamic_cast<TDynamicListWindow *>(w)) {
    // count + 1 entries, used from index 1.
    auto fill = [](std::vector<int> &out, const std::vector<int> &in, int n) {
      out.assign(1, 0);
      for (int i = 0; i < n && i < static_cast<int>(in.size()); ++i) out.push_back(in[i]);
    };
    fill(d->AttributeColumns, lists.Attribute, na);
    fill(d->DataColumns, lists.Data, nd);
    fill(d->SubgroupColumns, lists.Subgroup, ns);
  }
}

// The counts, cut to the list lengths (a selection never reports more than it returns).
void Cut(std::vector<int> &list, int &n) {
  n = std::max(0, std::min(n, static_cast<int>(list.size())));
  list.resize(static_cast<size_t>(n));
}

} // namespace

const TLauncher *FindLauncher(const std::string &key) {
  for (const TLauncher &l : kLaunchers)
    if (key == l.Key) return &l;
  return nullptr;
}

std::span<const TLauncher> Launchers() { return kLaunchers; }

// ---- TDataform ------------------------------------------------------------------------------

namespace {

// The column selection of a command, each count cut to the length of its list.
void SelectAndCut(TDataform &form, const std::string &key, std::vector<int> &a, std::vector<int> &b, std::vector<int> &c,
                  int &na, int &nd, int &ns) {
  form.SelectColumnsHook(key, form.Table(), a, b, c, na, nd, ns);
  Cut(a, na);
  Cut(b, nd);
  Cut(c, ns);
}

// The tab of a launch, owned by the data window; the window goes onto it.
QWidget *NewAnalysisTab(TDataform &form, const QString &title) {
  if (!MainForm) return nullptr;
  QWidget *tab = MainForm->AddNewTab(title, &form);
  form.AdoptAnalysisTab(tab);
  return tab;
}

void Place(TDataform &form, QWidget *tab, TAnalysisWindow *w, const QString &caption, const QString &name) {
  // The window's computations count as the table's: the table's close stops them and waits.
  w->OwnerWork = form.Table().WorkHandle();
  if (tab->layout()) tab->layout()->addWidget(w);
  w->setWindowTitle(caption);
  w->setObjectName(name);
  w->show();
}

// The end of every tab launch: counter, the last page active and the menu merged.
void Finish(TDataform &form, const std::string &key) {
  form.Counters.Increment(key);
  if (!MainForm) return;
  QTabWidget *pages = MainForm->MainPageControl;
  pages->setCurrentIndex(pages->count() - 1);
  MainForm->MainPageControlChange();
}

QString Title(TDataform &form, const std::string &key, const char *title, bool withPrefix) {
  return QString::fromStdString(
      ox::AnalysisTabTitle(form.DocumentName().toStdString(), title, form.Counters.Value(key), withPrefix));
}

} // namespace

TAnalysisWindow *TDataform::LaunchAnalysis(const std::string &key) {
  // The launch lets events through (the column selection, the window's first computation): the
  // table works until it has returned, so that a close waits for it.
  const ox::TTableWork work(table_);
  const TLauncher *l = FindLauncher(key);
  if (!l) return nullptr;
  ox::TColumnLists lists;
  int na = 0, nd = 0, ns = 0;
  SelectColumnsHook(key, table_, lists.Attribute, lists.Data, lists.Subgroup, na, nd, ns);
  int rowsPerPart = 0;
  if (key == "agreement") {
    // The dialog returns the rows of one rater column in place of the attribute count.
    rowsPerPart = na;
    lists.Attribute.clear();
    na = 0;
  }
  if (key == "krig") {
    lists.Attribute.clear();
    na = 0;
  }
  Cut(lists.Attribute, na);
  Cut(lists.Data, nd);
  Cut(lists.Subgroup, ns);
  QString datain, response;
  if (key == "krig") {
    for (size_t i = 1; i < lists.Subgroup.size(); ++i)
      if (std::abs(lists.Subgroup[i] - lists.Subgroup[i - 1]) > 1) {
        ShowMessage("Входните данни трябва да са разположени в съседни колони, така че да образуват матрица");
        return nullptr;
      }
    if (nd >= 1 && ns >= 1) {
      const int out = lists.Data[0];
      int r = ox::TDataTable::kFixedRows;
      while (r < table_.Odata.RowCount() && !ox::TrimText(table_.Odata.Cell(out, r)).empty()) ++r;
      const QString m = QString::number(r - ox::TDataTable::kFixedRows);
      auto letter = [](int col) { return QString::fromStdString(oxgrid::ColumnLetters(col - 1)); };
      datain = QStringLiteral("datain = ") + letter(lists.Subgroup.front()) + QStringLiteral("1:") +
               letter(lists.Subgroup.back()) + m;
      response = QStringLiteral("response = ") + letter(out) + QStringLiteral("1:") + letter(out) + m;
    }
  }
  const bool noAttribute = key == "rr" && na == 0;
  std::shared_ptr<oxgrid::GridData> hidden = ox::BuildAnalysisGrid(table_, lists);
  LastAnalysisGrid = hidden;
  if (key == "stat" && nd == 1 && na > 4) ShowMessage(kTooManyAttributes);
  if (key == "regression" && na > 10) {
    ShowMessage(kTooManyRegressionAttributes);
    return nullptr;
  }
  if (!l->Condition(na, nd, ns)) return nullptr;
  // The attribute chart's selection lists the defect column among the subgroup columns and the
  // subgroup sizes among the data columns; the window reads the defects as its data column and
  // the sizes as its subgroup column.
  if (key == "conchp") {
    std::swap(lists.Data, lists.Subgroup);
    std::swap(nd, ns);
  }

  // Basic statistics: an optional second data set.
  std::shared_ptr<oxgrid::GridData> second;
  ox::TColumnLists secondLists;
  int na2 = 0, nd2 = 0, ns2 = 0;
  if (key == "stat") {
    if (AskQuestion(QStringLiteral("Въпрос"), QStringLiteral("Желаете ли да изберете втори комплект данни?"), QString(),
                    QStringLiteral("Да"), QStringLiteral("Не")) == QStringLiteral("Да")) {
      SelectAndCut(*this, "stat", secondLists.Attribute, secondLists.Data, secondLists.Subgroup, na2, nd2, ns2);
      if (nd2 == 1 && na2 > 4) ShowMessage(kTooManyAttributes);
      if (StatSet(na2, nd2, ns2)) second = ox::BuildAnalysisGrid(table_, secondLists);
    }
  }

  QWidget *tab = NewAnalysisTab(*this, Title(*this, key, l->Title, l->WithPrefix));
  if (!tab) return nullptr;
  TAnalysisWindow *w = l->Create(tab);
  auto *pareto = qobject_cast<Tpareto *>(w);
  if (pareto) pareto->ActiveChart = 1251;
  w->AnalysisGrid = hidden;
  w->CellsBelowBlank = lists.BelowBlank;
  SetLists(w, lists, na, nd, ns);
  if (noAttribute)
    if (auto *v = dynamic_cast<TVariantListWindow *>(w)) v->AttributeColumns = QVariantList{QVariant(), -1};
  if (auto *a = qobject_cast<TAgreementAnalysis *>(w)) a->RowsPerPart = rowsPerPart;
  if (auto *k = qobject_cast<TKrigGui *>(w)) {
    k->DataRange = datain;
    k->ResponseRange = response;
    k->MainStop = MainForm ? &MainForm->AbortRequested : nullptr;
  }
  if (auto *s = qobject_cast<TStati *>(w); s && second) {
    s->HasSecondSet = true;
    s->SecondAnalysisGrid = second;
    s->SecondCellsBelowBlank = secondLists.BelowBlank;
    s->SecondAttributeCount = na2;
    s->SecondDataCount = nd2;
    s->SecondSubgroupCount = ns2;
    auto fill = [](std::array<int, 200> &out, const std::vector<int> &in) {
      for (size_t i = 0; i < in.size() && i < 200; ++i) out[i] = in[i];
    };
    fill(s->SecondAttributeColumns, secondLists.Attribute);
    fill(s->SecondDataColumns, secondLists.Data);
    fill(s->SecondSubgroupColumns, secondLists.Subgroup);
  }
  const QString name = QString::fromUtf8(l->Name) + (l->NameWithTab ? QString::number(TabNumber(tab)) : QString());
  Place(*this, tab, w, QString::fromUtf8(l->Caption), name);
  if (pareto) pareto->ActiveChart = 1;
  QPointer<TAnalysisWindow> guard(w);
  w->Start();
  Finish(*this, key);
  return guard.data();
}

TAnalysisWindow *TDataform::OptimButtonClick() {
  const ox::TTableWork work(table_);
  PlotKind.clear();
  std::vector<int> a, b, c;
  int na = 0, data = 0, ns = 0;
  SelectAndCut(*this, "optim", a, b, c, na, data, ns);
  if (na < 1) return nullptr;
  // The models' data are loaded and surrogate models fitted; tuned values are offered afterwards.
  // The window reads the columns again before each run (they may change while it is open).
  auto source = std::make_shared<ox::TModelColumnSource>(*this, a, c, std::string());
  ox::TInpStrResult models = source->Load();
  // The window works in the document's folder: its point file, logs and databases are there.
  const QString folder = QString::fromStdString(table_.DocumentFolder);
  QString pointFile;
  if (data > 0 && !models.Objectives.empty()) {
    const int nvars = models.Objectives.front().NVars;
    if (nvars != data) {
      ShowMessage("Избраните модели имат " + std::to_string(nvars) +
                  " променливи. Ако желаете да използвате потребителски данни, моля изберете същия брой колони от тип данни");
      return nullptr;
    }
    const std::string name = MakeTempFileName(table_.DocumentFolder);
    std::string text;
    for (int r = ox::TDataTable::kFixedRows; r < table_.Odata.RowCount(); ++r) {
      if (ox::TrimText(table_.Odata.Cell(b[0], r)).empty()) break;
      for (int col : b) text += vcl::Format("%30s", table_.Odata.Cell(col, r)) + "\t";
      text += "\r\n";
    }
    // MakeTempFileName made the file new for this process (never one that was there, never
    // through a link); it is written as it was made.
    std::string reason;
    const vcl::TFileHandle out(vcl::OpenForWrite(name, O_WRONLY | O_APPEND, 0666, reason));
    const int err = out.ok() ? vcl::WriteAll(out.fd(), text) : 0;
    if (!out.ok() || err != 0) {
      ShowMessage("Грешка при записването на файла " + name + ": " + (out.ok() ? vcl::SystemErrorReason(err) : reason));
      return nullptr;
    }
    pointFile = QFileInfo(QString::fromStdString(name)).fileName();
  }
  if (models.Error || models.Objectives.empty()) {
    for (const auto &m : models.Messages) ShowMessage(m);
    ShowMessage("Неправилно зададен модел");
    return nullptr;
  }
  QWidget *tab = NewAnalysisTab(*this, Title(*this, "optim", "Оптимизация", true));
  if (!tab) return nullptr;
  auto *w = new TOptimization(tab);
  w->SetFolder(folder);
  w->CallerTag = QStringLiteral("menu");
  w->PointFileName = pointFile;
  w->FileNameText = pointFile;
  w->MethodCode = 5;
  CopyInputStructArray(models.Objectives, w->Objectives);
  CopyInputStructArray(models.Constraints, w->ConstraintModels);
  CopyInputStructArray(models.Referenced, w->AllModels);
  w->AttributeCount = static_cast<int>(models.Objectives.size());
  w->SubgroupCount = static_cast<int>(models.Constraints.size());
  w->DataCount = static_cast<int>(models.Referenced.size());
  w->DataGrid = &table_.Odata;
  w->Interactive = true;
  w->ModelSource = [source](TModelSet &m, std::vector<std::string> &messages) { return source->Refresh(m, messages); };
  if (MainForm) {
    w->MainStop = &MainForm->AbortRequested;
  }
  // Each model's own evaluation database ("dbfile"), shown with the database switches.
  w->ApplyModelDatabases();
  Place(*this, tab, w, QStringLiteral("Оптимизация"), QStringLiteral("Optim") + QString::number(TabNumber(tab)));
  Finish(*this, "optim");
  return w;
}

TAnalysisWindow *TDataform::SurfaceLaunch(const QString &senderName) {
  const ox::TTableWork work(table_);
  std::vector<int> a, b, c;
  int na = 0, nd = 0, ns = 0;
  SelectAndCut(*this, "contplots3d", a, b, c, na, nd, ns);
  if (na < 1) return nullptr;
  // Only the first model column is used.
  na = 1;
  a.resize(1);
  PlotKind.clear();
  QString callerTag = QStringLiteral("3dbutton");
  if (senderName == QLatin1String("ContourButton") || senderName == QLatin1String("ContFormMenuItem"))
    callerTag = QStringLiteral("2dbutton");
  else if (senderName == QLatin1String("TrianglePlotBarButton") || senderName == QLatin1String("TriangleMenuItem"))
    callerTag = QStringLiteral("tributton");
  PlotKind = callerTag;
  // The models are parsed and every message of the parse is shown before the window and its tab
  // exist: nothing computes behind a message box, and a refused model leaves no tab behind.
  auto source = std::make_shared<ox::TModelColumnSource>(*this, a, c, PlotKind.toStdString());
  ox::TInpStrResult models = source->Load();
  bool error = models.Error || models.Objectives.empty();
  for (const auto &m : models.Messages) ShowMessage(m);
  if (!error && models.Objectives.front().NVars < 2) {
    ShowMessage("Необходим е модел с поне 2 променливи");
    error = true;
  }
  if (error) {
    ShowMessage("Неправилно зададен модел");
    return nullptr;
  }
  QWidget *tab = NewAnalysisTab(*this, Title(*this, "contplots3d", "Повърхности", true));
  if (!tab) return nullptr;
  auto *w = new TContPlots3d(tab);
  w->CallerTag = callerTag;
  if (callerTag == QLatin1String("2dbutton")) {
    w->TwoDMode = true;
  } else if (callerTag == QLatin1String("tributton")) {
    w->MixtureMode = true;
    w->MaxxEdit->setValue(100);
    w->MaxyEdit->setValue(100);
  } else {
    w->ThreeDMode = true;
  }
  // Only the first model is plotted; each model keeps its own evaluation database ("dbfile").
  w->PlotFunctions.resize(1);
  CopyInputStructure(models.Objectives.front(), w->PlotFunctions.front());
  CopyInputStructArray(models.Constraints, w->ConstraintModels);
  CopyInputStructArray(models.Referenced, w->OtherModels);
  for (auto &m : w->OtherModels) m.Constraints.reset();
  // Each recomputation reads the column again (it may change while the window is open).
  w->ModelSource = [source](TModelSet &m, std::vector<std::string> &messages) {
    const TModelRefresh refresh = source->Refresh(m, messages);
    for (auto &r : m.Referenced) r.Constraints.reset();
    return refresh;
  };
  w->FitRbf = ox::SurrogateRoutines().FitRbfModel;
  w->AttributeCount = 1;
  w->SubgroupCount = static_cast<int>(models.Constraints.size());
  w->DataCount = static_cast<int>(models.Referenced.size());
  w->DataGrid = &table_.Odata;
  w->Folder = QString::fromStdString(table_.DocumentFolder);
  Place(*this, tab, w, QStringLiteral("Повърхности"), QStringLiteral("Cont3d") + QString::number(TabNumber(tab)));
  Finish(*this, "contplots3d");
  return w;
}

void TDataform::StabButtonClick() {
  const ox::TTableWork work(table_);
  std::vector<int> a, b, c;
  int na = 0, nd = 0, ns = 0;
  SelectAndCut(*this, "procdyn", a, b, c, na, nd, ns);
  auto *w = new TProcessDynamics(MainForm ? static_cast<QWidget *>(MainForm.data()) : nullptr);
  auto dynamic = [](const std::vector<int> &in) {
    std::vector<int> out(1, 0);
    out.insert(out.end(), in.begin(), in.end());
    return out;
  };
  w->AttributeColumns = dynamic(a);
  w->DataColumns = dynamic(b);
  w->SubgroupColumns = dynamic(c);
  w->AttributeCount = na;
  w->DataCount = nd;
  w->SubgroupCount = ns;
  w->DataGrid = &table_.Odata;
  w->Folder = table_.DocumentFolder;
  w->BuildModel();
  // Without a main window nothing owns the builder.
  if (!MainForm) w->deleteLater();
}

void TDataform::DistButtonClick() {
  if (!Dist) Dist = new TDist(nullptr);
  ShowModal(Dist);
}

void TDataform::RandButtonClick() {
  const ox::TTableWork work(table_);
  if (!fRandom) fRandom = new TfRandom(nullptr);
  ShowModal(fRandom);
}
