#include "kriggui.h"

#include "krigdata.h"

#include "fieldtext.h"
#include "modeltextlines.h"

#include "Dlg.h"
#include "SysUtils.h"
#include "msgbox.h"
#include "outil.h"
#include "reportfile.h"
#include "shellhost.h"
#include "StdText.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

using vcl::Q;
using vcl::S;

const char *kTuneText = "Изчисли !";
const char *kStopText = "Спри !";

}  // namespace

TKrigGui::TKrigGui(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Кригинг")) {
  setObjectName(QStringLiteral("Krig"));
  HelpPageName = QStringLiteral("data-kriging.htm");
  auto *root = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  root->addLayout(top, 1);

  auto *left = new QVBoxLayout;
  top->addLayout(left, 1);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  CheckListBox1->setToolTip(QStringLiteral("Параметри на кригинг-модела. Можете да изберете кои да бъдат настройвани и кои "
                                           "да останат непроменени."));
  left->addWidget(CheckListBox1);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto *g = new QGridLayout(GroupBox1);
  LowerLabel = new QLabel(QStringLiteral("Долна"), GroupBox1);
  UpperLabel = new QLabel(QStringLiteral("Горна"), GroupBox1);
  ValueLabel = new QLabel(QStringLiteral("Стойност"), GroupBox1);
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit3 = new QLineEdit(GroupBox1);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit2 = new QLineEdit(GroupBox1);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  ApplyValues = new QPushButton(QStringLiteral("Използвай тези стойности"), GroupBox1);
  ApplyValues->setObjectName(QStringLiteral("ApplyValues"));
  g->addWidget(LowerLabel, 0, 0);
  g->addWidget(Edit1, 0, 1);
  g->addWidget(UpperLabel, 1, 0);
  g->addWidget(Edit3, 1, 1);
  g->addWidget(ValueLabel, 2, 0);
  g->addWidget(Edit2, 2, 1);
  g->addWidget(ApplyValues, 3, 0, 1, 2);
  GroupBox1->hide();
  left->addWidget(GroupBox1);

  auto *mid = new QGridLayout;
  top->addLayout(mid, 1);
  mid->addWidget(new QLabel(QStringLiteral("Избери параметрите с най-добра CLF след"), this), 0, 0);
  TuneCycles = new QSpinBox(this);
  TuneCycles->setObjectName(QStringLiteral("TuneCycles"));
  TuneCycles->setRange(1, 20);
  TuneCycles->setValue(1);
  mid->addWidget(TuneCycles, 0, 1);
  mid->addWidget(new QLabel(QStringLiteral("изчислителни цикъла."), this), 0, 2);
  mid->addWidget(new QLabel(QStringLiteral("Максимален брой опити за настройка на параметрите"), this), 1, 0, 1, 2);
  MAX_RSM_SIZE = new QSpinBox(this);
  MAX_RSM_SIZE->setObjectName(QStringLiteral("MAX_RSM_SIZE"));
  MAX_RSM_SIZE->setRange(5, 900);
  MAX_RSM_SIZE->setValue(50);
  mid->addWidget(MAX_RSM_SIZE, 1, 2);
  mid->addWidget(new QLabel(QStringLiteral(" Повторни наблюдения "), this), 2, 0);
  RepeatingRuns = new QComboBox(this);
  RepeatingRuns->setObjectName(QStringLiteral("RepeatingRuns"));
  RepeatingRuns->addItems({QStringLiteral("изключи"), QStringLiteral("осредни")});
  RepeatingRuns->setCurrentIndex(1);
  mid->addWidget(RepeatingRuns, 2, 1, 1, 2);
  mid->addWidget(new QLabel(QStringLiteral(" Посока представляваща интерес "), this), 3, 0);
  Direction = new QComboBox(this);
  Direction->setObjectName(QStringLiteral("Direction"));
  Direction->addItems({QStringLiteral("минимум"), QStringLiteral("максимум")});
  mid->addWidget(Direction, 3, 1, 1, 2);
  TuneButton = new QPushButton(QString::fromUtf8(kTuneText), this);
  TuneButton->setObjectName(QStringLiteral("TuneButton"));
  TuneButton->setToolTip(QStringLiteral("Натиснете тук зада започнете/спрете настройката."));
  mid->addWidget(TuneButton, 4, 0);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  mid->addWidget(ProgressBar1, 4, 1, 1, 2);

  auto *right = new QVBoxLayout;
  top->addLayout(right, 1);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setToolTip(QStringLiteral("Текущ кригинг модел. Използвайте 'Пренеси в таблицата' зада го прехвърлите в "
                                      "таблицата с данни."));
  right->addWidget(ListBox1);
  Office97Button1 = new QPushButton(QStringLiteral("Пренеси в таблицата"), this);
  Office97Button1->setObjectName(QStringLiteral("Office97Button1"));
  Office97Button1->setToolTip(QStringLiteral("Пренасяне на текущя модел в таблицата"));
  auto *kinds = new QMenu(Office97Button1);
  KrigModelMenu = kinds->addAction(QStringLiteral("Кригинг модел"));
  ModelRSMEMenu = kinds->addAction(QStringLiteral("Модел на грешката на предсказване"));
  ModelEIMenu = kinds->addAction(QStringLiteral("Модел на очакваното подобрение"));
  for (QAction *a : {KrigModelMenu, ModelRSMEMenu, ModelEIMenu}) {
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a] { ChooseKind(a); });
  }
  KrigModelMenu->setChecked(true);
  right->addWidget(Office97Button1);
  auto *kindButton = new QPushButton(QStringLiteral("..."), this);
  kindButton->setObjectName(QStringLiteral("ModelKindButton"));
  kindButton->setMenu(kinds);
  right->addWidget(kindButton);

  re = new QTextEdit(this);
  re->setObjectName(QStringLiteral("re"));
  re->setReadOnly(true);
  re->setLineWrapMode(QTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  re->setFont(mono);
  root->addWidget(re);

  ChooseSaveFile = [this](const QString &title, const QString &filter, const QString &ext) {
    return AskSaveFileName(this, title, filter, ext);
  };
  ChoosePrinter = [this](QPrinter &printer) { return AskPrinter(this, printer); };
  ChooseFont = [this](QFont &font) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, this);
    if (ok) font = f;
    return ok;
  };
  BuildMenus();

  connect(CheckListBox1, &QListWidget::itemClicked, this, [this] { CheckListBox1Click(); });
  connect(ApplyValues, &QPushButton::clicked, this, &TKrigGui::ApplyValuesClick);
  connect(TuneButton, &QPushButton::clicked, this, &TKrigGui::TuneButtonClick);
  connect(Office97Button1, &QPushButton::clicked, this, &TKrigGui::SaveListToTable);
}

void TKrigGui::BuildMenus() {
  auto named = [this](const char *name) {
    for (QAction *a : FileMenu->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return static_cast<QAction *>(nullptr);
  };
  const std::pair<const char *, const char *> captions[] = {{"FileNewItem", "&Нова таблица"},
                                                            {"CloseItem", "За&твори кригинг-а"},
                                                            {"PrintSetup1", "На&стройка на принтера ..."},
                                                            {"FileExitItem", "&Изход от Orvexia"}};
  for (const auto &[name, text] : captions)
    if (QAction *a = named(name)) a->setText(QString::fromUtf8(text));
  auto act = [this](QMenu *menu, QAction *before, const char *text, const char *name, auto handler) {
    auto *a = new QAction(QString::fromUtf8(text), menu);
    if (name) a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    menu->insertAction(before, a);
    return a;
  };
  QAction *close = named("CloseItem");
  act(FileMenu, close, "З&апиши текстовите резултати", "N45", [this] { N45Click(); });
  act(FileMenu, close, "От&печати текстовите резултати", "N47", [this] { N47Click(); });
  PlaceCloseBeforeExit();
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
  act(edit, nullptr, "Настройки на текстовите резултати (цвят, шрифт)", "N34", [this] { N34Click(); });
  act(edit, nullptr, "Копирай текстовите резултати", "N41", [this] { N41Click(); });

  ReportMenu = new QMenu(this);
  ReportMenu->setObjectName(QStringLiteral("ReportMenu"));
  act(ReportMenu, nullptr, "Избери всичко", "SelAll", [this] { re->selectAll(); });
  act(ReportMenu, nullptr, "Копирай в клипборда", nullptr, [this] { re->copy(); });
  act(ReportMenu, nullptr, "Запиши в текстов файл", nullptr, [this] { N45Click(); });
  act(ReportMenu, nullptr, "Отпечати!", nullptr, [this] { N47Click(); });
  act(ReportMenu, nullptr, "Шрифт", nullptr, [this] { N34Click(); });
  re->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(re, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { ReportMenu->popup(re->viewport()->mapToGlobal(pos)); });
}

void TKrigGui::N45Click() {
  const QString f = ChooseSaveFile ? ChooseSaveFile(QStringLiteral("Запиши резултатите в текстов файл"),
                                                    QStringLiteral("Всички файлове (*.*)"), QStringLiteral("txt"))
                                   : QString();
  if (f.isEmpty()) return;
  if (!SaveReportLines(f, re->toPlainText().split(QLatin1Char('\n'))))
    ShowMessage(WriteErrorMessage());
}

void TKrigGui::N47Click() {
  QPrinter printer;
  printer.setDocName(QStringLiteral("Info"));
  if (ChoosePrinter && ChoosePrinter(printer)) re->document()->print(&printer);
}

void TKrigGui::N34Click() {
  QFont f = re->font();
  if (ChooseFont && ChooseFont(f)) re->setFont(f);
}

void TKrigGui::N41Click() {
  re->selectAll();
  re->copy();
  QTextCursor c = re->textCursor();
  c.movePosition(QTextCursor::End);
  re->setTextCursor(c);
}

void TKrigGui::FormResize() {
  // The tab page when the window sits in one, else the window itself.
  const QWidget *page = parentWidget() ? parentWidget() : this;
  re->setFixedHeight(std::max(kMinReportHeight, page->height() - kControlsHeight));
}

void TKrigGui::resizeEvent(QResizeEvent *event) {
  TDynamicListWindow::resizeEvent(event);
  FormResize();
}

TKrigGui::~TKrigGui() {
  // A tuning still running stops at its next poll (which finds the window gone).
  ownStop_ = true;
}

void TKrigGui::Report(const QString &line) { re->append(line); }

void TKrigGui::Start() {
  re->clear();
  CheckListBox1->clear();
  ListBox1->clear();
  const int k = SubgroupCount, a = AttributeCount;
  if (DataCount != 1 || k < 1 || a > 10 || !AnalysisGrid || static_cast<int>(SubgroupColumns.size()) <= k ||
      static_cast<int>(DataColumns.size()) < 2) {
    ShowMessage(QStringLiteral("Необходими са поне една входна колона и точно една изходна колона"));
    deleteLater();
    return;
  }
  k_ = k;
  const oxgrid::GridData &g = *AnalysisGrid;
  const int out = DataColumns[1];
  auto name = [&](int col) {
    const std::string d = g.Cell(col, 0);
    const size_t semi = d.find(';');
    return semi == std::string::npos ? d : d.substr(0, semi);
  };
  Names.assign(static_cast<size_t>(k) + 2, std::string());
  for (int i = 1; i <= k; ++i) Names[i] = name(SubgroupColumns[i]);
  Names[k + 1] = name(out);
  // Rows down to the first empty output cell; a row with an empty or non-numeric cell is left
  // out (no value is made up for it).
  std::vector<int> inputs;
  for (int i = 1; i <= k; ++i) inputs.push_back(SubgroupColumns[i]);
  Observations = ReadKrigObservations(g, inputs, out);
  Rows = static_cast<int>(Observations.X.size());
  // The report counts those rows and the output's texts below its first empty cell.
  const std::string leftOut =
      LeftOutRowsNotice(Names[k + 1], Observations.Dropped, CellsLeftBelow(out, Observations.LastRow));
  if (Rows == 0) {
    ShowMessage(QStringLiteral("Недостатъчно данни"));
    return;
  }
  const TDataMatrix &x = Observations.X, &y = Observations.Y;
  InitKrigingModel(x, y, KrigModel);
  // The window shows, fixes, bounds and hands on each theta in the units of the model text.
  KrigThetaToDataUnits(x, KrigModel);
  SyncModelValues();
  Report(QStringLiteral("Променливи:  %1").arg(k));
  for (int i = 1; i <= k; ++i) Report(Q(Names[i]));
  Report(QStringLiteral("Изходни величини: ") + Q(Names[k + 1]));
  FillHPBox();
  FillListBox1();
  QString attributes;
  for (int i = 1; i <= a && i < static_cast<int>(AttributeColumns.size()); ++i) {
    attributes += Q(name(AttributeColumns[i])) + QStringLiteral(": ");
    Report(attributes);
  }
  Report(QStringLiteral("Брой опити: %1").arg(Rows));
  if (!leftOut.empty()) Report(Q(leftOut));
}

void TKrigGui::FillHPBox() {
  CheckListBox1->clear();
  const int k = k_;
  auto add = [this](const QString &text, bool checked) {
    auto *item = new QListWidgetItem(text, CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  };
  for (int i = 1; i <= k; ++i) add(QStringLiteral("Theta%1 (%2)").arg(i).arg(Q(Names[i])), true);
  for (int i = 1; i <= k; ++i) add(QStringLiteral("P%1 (%2)").arg(i).arg(Q(Names[i])), k <= 8);
  add(QStringLiteral("Lambda"), true);
  if (k > 8) Report(QStringLiteral("*** Препоръчва се параметрите Р да останат фиксирани, за този брой променливи"));
}

void TKrigGui::CheckListBox1Click() {
  const int i = CheckListBox1->currentRow() + 1;
  if (i < 1 || i >= static_cast<int>(KrigModel.Vars.size())) return;
  QListWidgetItem *item = CheckListBox1->item(i - 1);
  GroupBox1->setTitle(item->text());
  GroupBox1->show();
  Edit1->setText(Q(FieldNumberText(KrigModel.LVars[i])));
  Edit3->setText(Q(FieldNumberText(KrigModel.UVars[i])));
  Edit2->setText(Q(FieldNumberText(KrigModel.Vars[i])));
  shownFields_ = {Edit1->text(), Edit3->text(), Edit2->text()};
  const bool tuned = item->checkState() == Qt::Checked;
  for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Edit3, LowerLabel, UpperLabel}) w->setVisible(tuned);
  for (QWidget *w : std::initializer_list<QWidget *>{Edit2, ValueLabel}) w->setVisible(!tuned);
}

void TKrigGui::ApplyValuesClick() {
  const int i = CheckListBox1->currentRow() + 1;
  if (i < 1 || i >= static_cast<int>(KrigModel.Vars.size())) return;
  const bool tuned = CheckListBox1->item(i - 1)->checkState() == Qt::Checked;
  // A field left as it was shown keeps the very value behind it (the field shows 15 digits).
  auto read = [](const QLineEdit *field, const QString &shown, double value) {
    return field->text() == shown ? value : static_cast<double>(StrToFloatAny(S(field->text())));
  };
  const double lo = read(Edit1, shownFields_[0], KrigModel.LVars[i]);
  const double hi = read(Edit3, shownFields_[1], KrigModel.UVars[i]);
  const double v = read(Edit2, shownFields_[2], KrigModel.Vars[i]);
  const bool ok = tuned ? (!IsMissing(lo) && !IsMissing(hi) && lo <= hi) : !IsMissing(v);
  if (!ok) {
    ShowMessage(QStringLiteral("Некоректно зададени стойности ... "));
    return;
  }
  if (tuned) {
    KrigModel.LVars[i] = lo;
    KrigModel.UVars[i] = hi;
    if (KrigModel.Vars[i] < lo || KrigModel.Vars[i] > hi) KrigModel.Vars[i] = lo + (hi - lo) / 2;
  } else {
    KrigModel.Vars[i] = v;
  }
  SyncModelValues();
  FillListBox1();
}

void TKrigGui::SyncModelValues() {
  const int k = k_;
  if (static_cast<int>(KrigModel.Vars.size()) <= 2 * k + 1) return;
  KrigModel.KrigTheta.assign(static_cast<size_t>(k) + 1, MissingValue);
  KrigModel.KrigP.assign(static_cast<size_t>(k) + 1, MissingValue);
  for (int i = 1; i <= k; ++i) {
    KrigModel.KrigTheta[i] = KrigModel.Vars[i];
    KrigModel.KrigP[i] = KrigModel.Vars[k + i];
  }
  KrigModel.KrigLambda = KrigModel.Vars[2 * k + 1];
}

std::vector<std::string> TKrigGui::ModelLines() const {
  const int k = k_;
  const std::string type = ModelEIMenu->isChecked()     ? "type = kriging_ei"
                           : ModelRSMEMenu->isChecked() ? "type = kriging_mse"
                                                        : "type = kriging";
  // The model's variables: the inputs over the span of the rows fitted.
  Tinput_structure m;
  m.NVars = k;
  m.Minimise = Direction->currentIndex() != 1;
  m.VarNames.assign(static_cast<size_t>(k) + 1, std::string());
  m.LVars.assign(static_cast<size_t>(k) + 1, MissingValue);
  m.UVars = m.Vars = m.LVars;
  const TDataMatrix &x = *KrigModel.DataIn;
  for (int i = 1; i <= k; ++i) {
    double lo = x[0][i - 1], hi = lo;
    for (const auto &row : x) lo = std::min(lo, row[i - 1]), hi = std::max(hi, row[i - 1]);
    m.VarNames[i] = Names[i];
    m.LVars[i] = lo;
    m.UVars[i] = hi;
    m.Vars[i] = lo + (hi - lo) / 2;
  }
  // The ranges span the rows the fit used, from the first observation to the last; the
  // hyper-parameters are the window's, in the units it shows them.
  const int first = Observations.Rows.empty() ? 1 : Observations.Rows.front();
  const int last = Observations.Rows.empty() ? 1 : Observations.Rows.back();
  std::vector<std::string> kind{RangeWithRows(S(DataRange), first, last), RangeWithRows(S(ResponseRange), first, last)};
  for (int i = 1; i <= k; ++i) kind.push_back("krig_theta" + std::to_string(i) + "=" + ox::ModelNumberText(KrigModel.Vars[i]));
  for (int i = 1; i <= k; ++i) kind.push_back("krig_p" + std::to_string(i) + "=" + ox::ModelNumberText(KrigModel.Vars[k + i]));
  kind.push_back("krig_lambda=" + ox::ModelNumberText(KrigModel.Vars[2 * k + 1]));
  return ox::ModelTextLines(type, m, kind);
}

void TKrigGui::FillListBox1() {
  ListBox1->clear();
  if (!KrigModel.DataIn || KrigModel.DataIn->empty()) return;
  for (const std::string &l : ModelLines()) ListBox1->addItem(Q(l));
}

void TKrigGui::ChooseKind(QAction *chosen) {
  for (QAction *a : {KrigModelMenu, ModelRSMEMenu, ModelEIMenu}) a->setChecked(a == chosen);
  FillListBox1();
}

void TKrigGui::TuneButtonClick() {
  if (Computing() || ProgressBar1->isVisible() || TuneButton->text() != QString::fromUtf8(kTuneText)) {
    ownStop_ = true;
    TuneButton->setText(QString::fromUtf8(kTuneText));
    return;
  }
  if (!KrigModel.DataIn || KrigModel.DataIn->empty()) return;
  TKrigTuneOptions o;
  o.ThetaInDataUnits = true;
  o.Fixed.assign(KrigModel.Vars.size(), false);
  for (int i = 1; i < static_cast<int>(KrigModel.Vars.size()) && i <= CheckListBox1->count(); ++i) {
    o.Fixed[i] = CheckListBox1->item(i - 1)->checkState() != Qt::Checked;
    KrigModel.VarNames[i] = S(CheckListBox1->item(i - 1)->text());
  }
  // The window's own stop: the program's flag is only looked at (a tuning never clears it).
  ownStop_ = false;
  re->clear();
  TuneButton->setText(QString::fromUtf8(kStopText));
  Office97Button1->setEnabled(false);
  o.Mode = RepeatingRuns->currentIndex();
  o.SubsampleSize = MAX_RSM_SIZE->value();
  o.Cycles = TuneCycles->value();
  o.DataMinimise = Direction->currentIndex() != 1;
  QPointer<TKrigGui> self(this);
  o.Log = [self](const std::string &l) {
    if (self) self->Report(Q(l));
  };
  o.Progress = [self](int position, int maximum) {
    if (!self) return;
    self->ProgressBar1->setVisible(position < maximum);
    self->ProgressBar1->setMaximum(maximum);
    self->ProgressBar1->setValue(position);
  };
  // The tuning works on a copy: the window's record takes the result once the tuning has returned.
  auto stop = std::make_shared<bool>(false);
  o.ProcessMessages = [self, stop, main = MainStop] {
    QCoreApplication::processEvents();
    if (!self || self->ownStop_ || (main && *main)) *stop = true;
  };
  o.MainStop = stop.get();
  Tinput_structure tuned;
  CopyInputStructure(KrigModel, tuned);
  {
    // The tab and the table that own the window hear of the tuning: their closes stop it.
    const TComputation computing(*this, [this] { ownStop_ = true; });
    TuneKrigingModel(o, tuned);
    if (!self) return;
  }
  KrigModel = std::move(tuned);
  ProgressBar1->hide();
  TuneButton->setText(QString::fromUtf8(kTuneText));
  Office97Button1->setEnabled(true);
  FillListBox1();
  Analyze();
}

void TKrigGui::Analyze() {
  if (!KrigModel.DataIn || KrigModel.KrigTheta.size() < 2) return;
  const TDataMatrix &x = *KrigModel.DataIn, &y = *KrigModel.Response;
  const int N = static_cast<int>(x.size());
  Report(QString());
  Report(Q(vcl::Format("%14s  %14s  %14s  %14s  %14s", "измерена", "предсказана", "остатък", "грешка", "оч.подобрение")));
  Report(QString(84, QLatin1Char('-')));
  const bool minimise = Direction->currentIndex() != 1;
  std::vector<TKrigLooRow> loo;
  if (!KrigingLeaveOneOut(x, y, KrigModel.KrigTheta, KrigModel.KrigP, KrigModel.KrigLambda, minimise, loo)) {
    Report(QStringLiteral("*** Моделът не може да бъде построен с тези параметри"));
    return;
  }
  double sumSq = 0, sumErr = 0;
  for (int i = 0; i < N; ++i) {
    const TKrigLooRow &r = loo[i];
    const double res = y[i][0] - r.Prediction;
    sumSq += res * res;
    sumErr += r.Error;
    Report(Q(vcl::Format("%14.8g  %14.8g  %14.8g  %14.8g  %14.8g", y[i][0], r.Prediction, res, r.Error, r.Improvement)));
  }
  Report(QStringLiteral("Общ остатък: ") + Q(vcl::Format("%g", std::sqrt(sumSq))));
  Report(QStringLiteral("Обща грешка: ") + Q(vcl::Format("%g", sumErr)));
}

void TKrigGui::SaveListToTable() {
  if (ListBox1->count() == 0) return;
  // A row left out for a text between the observations would be read by the model's ranges.
  if (const std::string refusal = KrigHandoffRefusal(Observations, Names); !refusal.empty()) {
    ShowMessage(Q(refusal));
    return;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < ListBox1->count(); ++i) lines.push_back(S(ListBox1->item(i)->text()));
  lines.insert(lines.begin(), lines.front());
  IShellHost *host = ShellHost();
  if (!host || !host->HandOffModel(lines))
    ShowMessage(QStringLiteral("Моделът не може да бъде пренесен в таблицата: няма отворена таблица."));
}

void TKrigGui::FormActivate() {
  TDynamicListWindow::FormActivate();
  if (IShellHost *host = ShellHost()) {
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши резултатите в текстов файл"), this, [this] { N45Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати резултатите"), this, [this] { N47Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай резултатите в клипборда"), this, [this] { N41Click(); });
  }
}

TKrigProgress::TKrigProgress(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("KrigProgress"));
  setCursor(Qt::WaitCursor);
  resize(500, 98);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Настройка на кригинг параметри"), this));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  CancelButton = new QPushButton(QStringLiteral("Откажи"), this);
  CancelButton->setObjectName(QStringLiteral("AdvGlowButton1"));
  layout->addWidget(ProgressBar1);
  layout->addWidget(CancelButton);
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (StopFlag) *StopFlag = true;
    close();
  });
}
