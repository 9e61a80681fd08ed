#include "regr.h"

#include "ImageFile.h"
#include "GridRegrTable.h"
#include "RegrModelFile.h"
#include "RegrReport.h"
#include "SysUtils.h"
#include "modelterms.h"
#include "Dlg.h"
#include "msgbox.h"
#include "outil.h"
#include "reportview.h"
#include "reportfile.h"
#include "shellhost.h"
#include "StdText.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using vcl::Q;
using vcl::S;

// A Delphi filter "caption|pattern|caption|pattern" as a Qt filter.
QString QtFilter(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  return out.join(QStringLiteral(";;"));
}

const char *const kResultCaption = "Резултат от Автоматичния подбор:";

// The status bar's text for a step of the fit (the engine names its steps "Multiply", "Copy",
// "Invert" and "Done"); the user reads them in the window's language.
QString StatusText(const std::string &step) {
  static const std::pair<const char *, const char *> kSteps[] = {
      {"Multiply", "Умножение на матриците"},
      {"Copy", "Копиране на матрицата"},
      {"Invert", "Обръщане на матрицата"},
      {"Done", "Готово"},
  };
  for (const auto &[word, text] : kSteps)
    if (step == word) return QString::fromUtf8(text);
  return Q(step);
}

struct OrderItem {
  const char *name, *caption;
  int order;
  bool interactionsOnly;
};
constexpr OrderItem kOrderItems[] = {
    {"ord_01", "1ва степен + b0", 1, false},
    {"ord_02", "1ва и 2ра степен + b0", 2, false},
    {"ord_03", "1ва, 2ра, 3та степен + b0", 3, false},
    {"ord_04", "1ва, 2ра, 3та, 4та степен + b0", 4, false},
    {"ords02", "Главни ефекти и двойни взаимодействия", 2, true},
    {"ords03", "Главни ефекти, двойни и тройни взаимодействия", 3, true},
    {"ords04", "Главни ефекти, двойни, тройни, четворни взаимодействия", 4, true},
};

} // namespace

void TRegrImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, Picture);
}

TRegres::TRegres(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Регресия")) {
  setObjectName(QStringLiteral("Regres"));
  HelpPageName = QStringLiteral("data-regression.htm");
  setMinimumSize(350, 350);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC4, 0xDA, 0xFA));  // colour 16440004 (BGR)
  setPalette(pal);
  setAutoFillBackground(true);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  BuildControls();
  BuildMenus();
  ChooseSaveFile = [this](const QString &title, const QString &filter, const QString &ext, const QString &name) {
    return AskSaveFileName(this, title, QtFilter(filter), ext, name);
  };
  ChooseOpenFile = [this](const QString &title, const QString &filter) {
    return QFileDialog::getOpenFileName(this, title, QString(), QtFilter(filter));
  };
  ChoosePrinter = [this](QPrinter &printer) {
    QPrintDialog d(&printer, this);
    return d.exec() == QDialog::Accepted;
  };
  ChooseColor = [this](const QColor &c) { return QColorDialog::getColor(c, this); };
  ChooseFont = [this](QFont &f) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, this);
    if (ok) f = chosen;
    return ok;
  };
}

TRegres::~TRegres() { StopRequest = QStringLiteral("stop"); }

// ---- Controls ----------------------------------------------------------------------------------

void TRegres::BuildControls() {
  auto named = [](auto *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *body = new QHBoxLayout;
  outer->addLayout(body, 1);
  PageControl2 = named(new QTabWidget(this), "PageControl2");
  body->addWidget(PageControl2, 1);
  auto *treeBox = new QVBoxLayout;
  Label14 = named(new QLabel(QStringLiteral("Признаци"), this), "Label14");
  TreeView1 = named(new QTreeWidget(this), "TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setFixedWidth(111);
  treeBox->addWidget(Label14);
  treeBox->addWidget(TreeView1, 1);
  body->addLayout(treeBox);
  StatusBar1 = named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setMinimumWidth(250);
  StatusPanel->setAutoFillBackground(true);
  StatusBar1->addWidget(StatusPanel);
  StatusBar1->installEventFilter(this);
  StatusPanel->installEventFilter(this);
  outer->addWidget(StatusBar1);
  ProgressBar2 = named(new QProgressBar(this), "ProgressBar2");
  ProgressBar2->hide();

  // Page "Регресионен анализ".
  TabSheet5 = named(new QWidget, "TabSheet5");
  PageControl2->addTab(TabSheet5, QStringLiteral("Регресионен анализ"));
  auto *p5 = new QVBoxLayout(TabSheet5);
  auto *lists = new QGridLayout;
  p5->addLayout(lists);
  Label7 = named(new QLabel(QStringLiteral("Избрани коефициенти")), "Label7");
  Label8 = named(new QLabel(QStringLiteral("Коефициенти")), "Label8");
  ListBox3 = named(new QListWidget, "ListBox3");
  ListBox2 = named(new QListWidget, "ListBox2");
  for (QListWidget *l : {ListBox3, ListBox2}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    l->setMinimumHeight(120);
  }
  auto button = [&](const char *text, const char *name) {
    auto *b = named(new QPushButton(QString::fromUtf8(text)), name);
    return b;
  };
  Button4 = button("< -- Избери", "Button4");
  Button5 = button("Изтрий", "Button5");
  Button2 = button("< -- Всички", "Button2");
  Button3 = button("Изтрий всичко", "Button3");
  Button1 = button("Изчисли !", "Button1");
  Button6 = button("Стоп !", "Button6");
  SpeedButton1 = button("Запиши във файл", "SpeedButton1");
  SpeedButton2 = button("Шаблон от файл", "SpeedButton2");
  SaveToTable = button("Пренеси в таблицата", "SaveToTable");
  Button6->hide();
  for (QPushButton *b : {Button4, Button2}) b->setContextMenuPolicy(Qt::CustomContextMenu);
  auto *mid = new QVBoxLayout;
  for (QPushButton *b : {Button4, Button5, Button2, Button3, Button1, Button6}) mid->addWidget(b);
  mid->addStretch(1);
  lists->addWidget(Label7, 0, 0);
  lists->addWidget(ListBox3, 1, 0);
  lists->addLayout(mid, 1, 1);
  lists->addWidget(Label8, 0, 2);
  lists->addWidget(ListBox2, 1, 2);
  auto *right = new QVBoxLayout;
  for (QPushButton *b : {SpeedButton1, SpeedButton2, SaveToTable}) right->addWidget(b);
  AutoSelResults = named(new QToolButton, "AutoSelResults");
  AutoSelResults->setPopupMode(QToolButton::MenuButtonPopup);
  AutoSelResults->hide();
  MixturesCheckBox = named(new QCheckBox(QStringLiteral("Смеси")), "MixturesCheckBox");
  right->addWidget(MixturesCheckBox);
  Label16 = named(new QLabel(QStringLiteral("Линейно зависими променливи")), "Label16");
  CheckListEdit1 = named(new QListWidget, "CheckListEdit1");
  CheckListEdit1->setToolTip(QStringLiteral("Смесеви променливи"));
  CheckListEdit1->setMaximumHeight(90);
  Label16->hide();
  CheckListEdit1->hide();
  right->addWidget(Label16);
  right->addWidget(CheckListEdit1);
  right->addStretch(1);
  lists->addLayout(right, 1, 3);
  // The result button's long caption gets a row of its own under the lists.
  auto *result = new QHBoxLayout;
  result->addWidget(AutoSelResults);
  result->addStretch(1);
  p5->addLayout(result);
  memo2 = named(new TReportView, "memo2");
  memo2->setFont(QFont(QStringLiteral("Courier New"), 9));
  memo2->setContextMenuPolicy(Qt::CustomContextMenu);
  p5->addWidget(memo2, 1);

  // Page "Графичен анализ".
  TabSheet6 = named(new QWidget, "TabSheet6");
  PageControl2->addTab(TabSheet6, QStringLiteral("Графичен анализ"));
  auto *p6 = new QVBoxLayout(TabSheet6);
  Image1 = named(new TRegrImage, "Image1");
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  Image1->setMinimumSize(200, 150);
  p6->addWidget(Image1, 1);
  auto *choice = new QHBoxLayout;
  ComboBox4 = named(new QComboBox, "ComboBox4");
  ComboBox4->setPlaceholderText(QStringLiteral("Изберете графичен метод"));
  ShowStRes = named(new QCheckBox(QStringLiteral("Стандартизирани остатъци")), "ShowStRes");
  choice->addWidget(ComboBox4, 1);
  choice->addWidget(ShowStRes);
  p6->addLayout(choice);

  // Page "Настройки".
  TabSheet7 = named(new QWidget, "TabSheet7");
  PageControl2->addTab(TabSheet7, QStringLiteral("Настройки"));
  auto *p7 = new QHBoxLayout(TabSheet7);
  GroupBox2 = named(new QGroupBox, "GroupBox2");
  auto *g2 = new QGridLayout(GroupBox2);
  auto edit = [&](const char *text, const char *name) {
    auto *e = named(new QLineEdit(QString::fromUtf8(text)), name);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
    e->setMaximumWidth(90);
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
    return e;
  };
  auto check = [&](const char *text, const char *name, bool on) {
    auto *c = named(new QCheckBox(QString::fromUtf8(text)), name);
    c->setChecked(on);
    return c;
  };
  Edit2 = edit("0.05", "Edit2");
  Edit3 = edit("0.05", "Edit3");
  Edit6 = edit("7", "Edit6");
  ComboBox1 = named(new QComboBox, "ComboBox1");
  ComboBox1->addItems({QStringLiteral("0 : Не показвай ANOVA"), QStringLiteral("1 : Покажи само сборните"),
                       QStringLiteral("2 : Покажи сборните с разбивка по тип на коеф."),
                       QStringLiteral("3 : Покажи всичко и за всички коефициенти")});
  CalcPress = check("Изчисли предсказвания, остатъци и PRESS", "CalcPress", true);
  CalcSeqSS = check("Изчисли последователните суми (SeqSS)", "CalcSeqSS", false);
  AutoRegSelection = check("Автоматичен подбор на регресори", "AutoRegSelection", false);
  Multicolinearity =
      check("При мултиколинеарност - автоматичен подбор до достигане на добра обусловеност", "Multicolinearity", false);
  Label13 = named(new QLabel(QStringLiteral("Мултиколинеарност при VIF по-голямо или равно на ")), "Label13");
  ZeroValueDelete = check("Изключвай от модела коефициентите с нулеви стойности", "ZeroValueDelete", true);
  RegularizationfactorCheckbox = check("Регуляризация", "RegularizationfactorCheckbox", false);
  Regularizationfactor = edit("0", "Regularizationfactor");
  Regularizationfactor->hide();
  Standartization = check("Стандартизация на променливите", "Standartization", false);
  Normalization = check("Нормиране на променливите", "Normalization", false);
  InstCalc = check("Изчислявай веднага след всяка промяна", "InstCalc", true);
  int r = 0;
  g2->addWidget(new QLabel(QStringLiteral("Alpha T")), r, 0);
  g2->addWidget(Edit2, r++, 1);
  g2->addWidget(new QLabel(QStringLiteral("Alpha F")), r, 0);
  g2->addWidget(Edit3, r++, 1);
  g2->addWidget(new QLabel(QStringLiteral("Детайлност на Дисп. Анализ (ANOVA)")), r++, 0, 1, 2);
  g2->addWidget(ComboBox1, r++, 0, 1, 2);
  for (QCheckBox *c : {CalcPress, CalcSeqSS, AutoRegSelection, Multicolinearity}) g2->addWidget(c, r++, 0, 1, 2);
  g2->addWidget(Label13, r, 0);
  g2->addWidget(Edit6, r++, 1);
  g2->addWidget(ZeroValueDelete, r++, 0, 1, 2);
  g2->addWidget(RegularizationfactorCheckbox, r, 0);
  g2->addWidget(Regularizationfactor, r++, 1);
  for (QCheckBox *c : {Standartization, Normalization, InstCalc}) g2->addWidget(c, r++, 0, 1, 2);
  g2->setRowStretch(r, 1);
  p7->addWidget(GroupBox2, 1);

  GroupBox3 = named(new QGroupBox(QStringLiteral(" Автоматичен подбор на регресори ")), "GroupBox3");
  auto *g3 = new QGridLayout(GroupBox3);
  CheckListBox1 = named(new QListWidget, "CheckListBox1");
  ComboBox2 = named(new QComboBox, "ComboBox2");
  ComboBox2->addItems({QStringLiteral("Стъпкова регресия"), QStringLiteral("Прав подбор"),
                       QStringLiteral("Обратна елиминация")});
  AlphaInLabel = named(new QLabel(QStringLiteral("Alpha вкл.")), "AlphaInLabel");
  AlphaOutLabel = named(new QLabel(QStringLiteral("Alpha изкл.")), "AlphaOutLabel");
  Edit4 = edit("0.15", "Edit4");
  Edit5 = edit("0.15", "Edit5");
  ComboBox3 = named(new QComboBox, "ComboBox3");
  ComboBox3->addItems({QStringLiteral("Подробно"), QStringLiteral("Накратко"), QStringLiteral("Само крайния резултат")});
  AutoRegCalcPress = check("Изчисли предсказвания, остатъци и PRESS", "AutoRegCalcPress", true);
  r = 0;
  g3->addWidget(CheckListBox1, r++, 0, 1, 2);
  g3->addWidget(ComboBox2, r++, 0, 1, 2);
  g3->addWidget(AlphaInLabel, r, 0);
  g3->addWidget(Edit4, r++, 1);
  g3->addWidget(AlphaOutLabel, r, 0);
  g3->addWidget(Edit5, r++, 1);
  g3->addWidget(new QLabel(QStringLiteral("Детайлност на резултатите:")), r++, 0, 1, 2);
  g3->addWidget(ComboBox3, r++, 0, 1, 2);
  g3->addWidget(AutoRegCalcPress, r++, 0, 1, 2);
  p7->addWidget(GroupBox3, 1);
  GroupBox3->hide();
  GroupBox4 = named(new QGroupBox(QStringLiteral(" Графика ")), "GroupBox4");
  auto *g4 = new QVBoxLayout(GroupBox4);
  g4->addWidget(check("Нормализирана ординатна ос за нормалната графика на остатъците", "NormScale", true));
  g4->addWidget(check("Мрежа при графиката", "Grid", true));
  g4->addWidget(check("Нормална крива", "NormDistrCurve", false));
  p7->addWidget(GroupBox4);
  GroupBox4->hide();

  // Wiring.
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SaveToTable, &QPushButton::clicked, this, [this] { SaveToTableClick(); });
  connect(AutoSelResults, &QToolButton::clicked, this, [this] { AutoSelResultsClick(); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Button4Click(); });
  connect(ListBox3, &QListWidget::itemDoubleClicked, this, [this] { Button5Click(); });
  connect(MixturesCheckBox, &QCheckBox::clicked, this, [this] { MixturesCheckBoxClick(); });
  connect(CheckListEdit1, &QListWidget::itemChanged, this, [this] { FillRegressors(); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    const int row = CheckListBox1->row(item);
    if (row < 0 || row >= static_cast<int>(CandidateStates.size())) return;
    const Qt::CheckState s = item->checkState();
    CandidateStates[static_cast<size_t>(row)] = s == Qt::Checked ? kTermAlways : s == Qt::PartiallyChecked ? kTermCandidate : kTermExcluded;
    const QSignalBlocker block(CheckListBox1);
    item->setText(Q(CheckListItemText(Model.names[static_cast<size_t>(row)], CandidateStates[static_cast<size_t>(row)])));
  });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  connect(ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
  connect(ShowStRes, &QCheckBox::clicked, this, [this] { ComboBox4Change(); });
  connect(RegularizationfactorCheckbox, &QCheckBox::clicked, this, [this](bool on) {
    Regularizationfactor->setVisible(on);
    Regularizationfactor->setText(on ? QStringLiteral("0.000001") : QStringLiteral("0"));
  });
  connect(Standartization, &QCheckBox::clicked, this, [this](bool on) {
    if (on) Normalization->setChecked(false);
  });
  connect(Normalization, &QCheckBox::clicked, this, [this](bool on) {
    if (on) Standartization->setChecked(false);
  });
  connect(Multicolinearity, &QCheckBox::toggled, this, [this] {
    // The threshold is shown with the box ticked (and at start).
    Label13->setVisible(Multicolinearity->isChecked());
    Edit6->setVisible(Multicolinearity->isChecked());
  });
  connect(AutoRegSelection, &QCheckBox::toggled, this, [this](bool on) { GroupBox3->setVisible(on); });
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    if (!treeGuard_) TreeView1Click(item);
  });
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
    if (pageGuard_) return;
    const int from = previousPage_;
    if (from == 2 && index != 2) {
      pageGuard_ = true;
      PageControl2->setCurrentIndex(2);
      const bool allowed = PageControl2Changing();
      PageControl2->setCurrentIndex(allowed ? index : 2);
      pageGuard_ = false;
      if (!allowed) return;
    }
    previousPage_ = index;
    PageControl2Change();
  });
  Image1->installEventFilter(this);
}

void TRegres::BuildMenus() {
  auto act = [this](QMenu *menu, const QString &text, const char *name, auto handler) {
    QAction *a = menu->addAction(text);
    if (name) a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The base's File menu with this window's captions and its output commands.
  auto rename = [this](const char *name, const char *text) {
    if (auto *a = FileMenu->findChild<QAction *>(QString::fromLatin1(name))) a->setText(QString::fromUtf8(text));
    for (QAction *a : FileMenu->actions())
      if (a->objectName() == QLatin1String(name)) a->setText(QString::fromUtf8(text));
  };
  rename("FileNewItem", "&Нова таблица");
  rename("CloseItem", "За&твори регресионния анализ");
  rename("PrintSetup1", "На&стройка на принтера ...");
  rename("FileExitItem", "&Изход от Orvexia");
  QAction *closeItem = nullptr;
  for (QAction *a : FileMenu->actions())
    if (a->objectName() == QLatin1String("CloseItem")) closeItem = a;
  QMenu out;
  const std::pair<const char *, std::function<void()>> outputs[] = {
      {"&Запиши графичните резултати", [this] { SaveChart(); }},
      {"З&апиши текстовите резултати", [this] { SavetotextfileClick(); }},
      {"&Отпечати графичните резултати", [this] { PrintChart(); }},
      {"От&печати текстовите резултати", [this] { ReportPrint(); }}};
  for (const auto &[text, handler] : outputs) {
    auto *a = new QAction(QString::fromUtf8(text), FileMenu);
    connect(a, &QAction::triggered, this, handler);
    FileMenu->insertAction(closeItem, a);
  }
  PlaceCloseBeforeExit();

  // Looks of the graph: one menu, shown in the window's Edit menu and on the image.
  LookMenu = new QMenu(QStringLiteral("Цвят/шрифт на диаграмата"), this);
  auto colour = [this](QColor &c) {
    const QColor chosen = ChooseColor(c);
    if (chosen.isValid()) {
      c = chosen;
      RedrawLook();
    }
  };
  auto font = [this](QFont &f) {
    if (ChooseFont(f)) RedrawLook();
  };
  auto step = [this](int &v, int d, int low) {
    v = std::max(low, v + d);
    RedrawLook();
  };
  QMenu *data = LookMenu->addMenu(QStringLiteral("Данни"));
  act(data, QStringLiteral("Очертания"), nullptr, [=, this] { colour(Look.pointOutline); });
  act(data, QStringLiteral("Запълване"), nullptr, [=, this] { colour(Look.pointFill); });
  act(data, QStringLiteral("Текст"), nullptr, [=, this] { font(Look.labelFont); });
  act(data, QStringLiteral("Увеличи дебелина"), nullptr, [=, this] { step(Look.pointWidth, 1, 1); });
  act(data, QStringLiteral("Намали дебелина"), nullptr, [=, this] { step(Look.pointWidth, -1, 1); });
  act(data, QStringLiteral("Увеличи размера на точката"), nullptr, [=, this] { step(Look.markerSize, 2, 4); });
  act(data, QStringLiteral("Намали размера на точката"), nullptr, [=, this] { step(Look.markerSize, -2, 4); });
  QMenu *marker = LookMenu->addMenu(QStringLiteral("Символ за точката"));
  const char *const markers[] = {"Кръг", "Триъгълник нагоре", "Квадрат", "Триъгълник надолу", "Звезда"};
  for (int i = 0; i < 5; ++i) {
    QAction *a = act(marker, QString::fromUtf8(markers[i]), nullptr, [this, i] {
      Look.markerType = i + 1;
      for (size_t j = 0; j < MarkerItems.size(); ++j) MarkerItems[j]->setChecked(static_cast<int>(j) == i);
      RedrawLook();
    });
    a->setCheckable(true);
    a->setChecked(i == 0);
    MarkerItems.push_back(a);
  }
  QMenu *axes = LookMenu->addMenu(QStringLiteral("Координатни оси"));
  act(axes, QStringLiteral("Цвят"), nullptr, [=, this] { colour(Look.axesColor); });
  act(axes, QStringLiteral("Шрифт на числата"), nullptr, [=, this] { font(Look.numbersFont); });
  act(axes, QStringLiteral("Шрифт на имената"), nullptr, [=, this] { font(Look.captionFont); });
  act(axes, QStringLiteral("Увеличи дебелина"), nullptr, [=, this] { step(Look.axesWidth, 1, 1); });
  act(axes, QStringLiteral("Намали дебелина"), nullptr, [=, this] { step(Look.axesWidth, -1, 1); });
  QMenu *ref = LookMenu->addMenu(QStringLiteral("Централна линия"));
  act(ref, QStringLiteral("Цвят"), nullptr, [=, this] { colour(Look.refColor); });
  act(ref, QStringLiteral("Увеличи дебелина"), nullptr, [=, this] { step(Look.refWidth, 1, 1); });
  act(ref, QStringLiteral("Намали дебелина"), nullptr, [=, this] { step(Look.refWidth, -1, 1); });
  act(LookMenu, QStringLiteral("Заглавие"), nullptr, [=, this] { font(Look.titleFont); });

  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
  act(edit, QStringLiteral("&Копирай диаграмата в клипборда"), nullptr, [this] { CopyChart(); });
  edit->addMenu(LookMenu);
  edit->addSeparator();
  edit->addAction(QStringLiteral("Настройки на текстовите резултати (цвят, шрифт)"));
  act(edit, QStringLiteral("Шрифт - поле 'Регресионен анализ'"), nullptr, [this] { ReportFont(); });
  act(edit, QStringLiteral("Копирай текстовите резултати"), nullptr, [this] { memo2->copy(); });

  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  act(ImageMenu, QStringLiteral("Копирай в клипборда"), nullptr, [this] { CopyChart(); });
  act(ImageMenu, QStringLiteral("Запиши диаграмата във файл"), nullptr, [this] { SaveChart(); });
  act(ImageMenu, QStringLiteral("Отпечати диаграмата"), nullptr, [this] { PrintChart(); });
  ImageMenu->addSeparator();
  for (QAction *a : LookMenu->actions()) ImageMenu->addAction(a);
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { ImageMenu->popup(Image1->mapToGlobal(p)); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  act(PopupMenu1, QStringLiteral("Избери всичко"), "SelAll", [this] { memo2->selectAll(); });
  act(PopupMenu1, QStringLiteral("Копирай в клипборда"), "CopyClp", [this] { memo2->copy(); });
  act(PopupMenu1, QStringLiteral("Запиши в текстов файл"), "Savetotextfile", [this] { SavetotextfileClick(); });
  act(PopupMenu1, QStringLiteral("Отпечати!"), "N16", [this] { ReportPrint(); });
  act(PopupMenu1, QStringLiteral("Шрифт"), "N18", [this] { ReportFont(); });
  connect(memo2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu1->popup(memo2->mapToGlobal(p)); });

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  auto *group = new QActionGroup(PopupMenu2);
  auto radio = [&](const char *text, const char *name) {
    QAction *a = PopupMenu2->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] {
      AutoSelResults->setText(QString::fromUtf8(kResultCaption) + a->text());
    });
    return a;
  };
  N38 = radio("Запиши в 'Максимален модел'", "N38");
  N39 = radio("Запиши във файл", "N39");
  N40 = radio("Запиши в таблицата", "N40");
  N38->setChecked(true);
  AutoSelResults->setMenu(PopupMenu2);
  AutoSelResults->setText(QString::fromUtf8(kResultCaption) + N38->text());

  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
  for (const OrderItem &o : kOrderItems) {
    QAction *a = act(PopupMenu3, QString::fromUtf8(o.caption), o.name,
                     [this, o] { OrderClick(o.order, o.interactionsOnly); });
    OrderItems.push_back(a);
  }
  for (QWidget *w : std::initializer_list<QWidget *>{ListBox2, ListBox3, Button4, Button2})
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &p) { PopupMenu3->popup(w->mapToGlobal(p)); });
}

// ---- Start and runs ----------------------------------------------------------------------------

void TRegres::Start() {
  if (DataCount != 1 || SubgroupCount < 1 || AttributeCount > 10 || !AnalysisGrid ||
      static_cast<int>(DataColumns.size()) < 2 || static_cast<int>(SubgroupColumns.size()) <= SubgroupCount) {
    deleteLater();
    return;
  }
  Columns = RegrSelection();
  Columns.responseColumn = DataColumns[1];
  for (int i = 1; i <= SubgroupCount; ++i) Columns.inputColumns.push_back(SubgroupColumns[static_cast<size_t>(i)]);
  for (int i = 1; i <= AttributeCount && i < static_cast<int>(AttributeColumns.size()); ++i)
    Columns.attributeColumns.push_back(AttributeColumns[static_cast<size_t>(i)]);
  const GridRegrTable table(*AnalysisGrid);
  ComboBox1->setCurrentIndex(1);
  ComboBox2->setCurrentIndex(0);
  AutoRegSelection->setChecked(false);
  GroupBox3->hide();
  ComboBox3->setCurrentIndex(1);
  ComboBox2Change();
  // Rows of the response column down to its first empty cell.
  GridRowCount = 0;
  for (int r = table.FixedRows(); r < table.RowCount() && !vcl::Trim(table.Cell(Columns.responseColumn, r)).empty(); ++r)
    ++GridRowCount;
  Columns.gridRowCount = GridRowCount;
  InstCalc->setChecked(GridRowCount < 800);
  // The attribute tree: a root per column, a checked child per level.
  {
    treeGuard_ = true;
    TreeView1->clear();
    for (size_t a = 0; a < Columns.attributeColumns.size(); ++a) {
      const int col = Columns.attributeColumns[a];
      auto *root = new QTreeWidgetItem(TreeView1, {Q(RegrColumnProperty(table, col, 1))});
      const int fields = std::stoi(RegrColumnProperty(table, col, 0));
      std::vector<bool> excluded;
      for (int f = 4; f <= fields; ++f) {
        auto *level = new QTreeWidgetItem(root, {Q(RegrColumnProperty(table, col, f))});
        level->setFlags(level->flags() | Qt::ItemIsUserCheckable);
        level->setCheckState(0, Qt::Checked);
        level->setData(0, Qt::UserRole, static_cast<int>(a));
        level->setData(0, Qt::UserRole + 1, f - 4);
        excluded.push_back(false);
      }
      Columns.levelExcluded.push_back(excluded);
      root->setExpanded(true);
    }
    treeGuard_ = false;
  }
  // The graph choices: the six fixed ones and one per input.
  GraphNames.clear();
  for (const char *g : kRegrGraphNames) GraphNames << QString::fromUtf8(g);
  for (int col : Columns.inputColumns) GraphNames << QStringLiteral("Остатъци - ") + Q(RegrColumnProperty(table, col, 1));
  ComboBox4->clear();
  ComboBox4->addItems(GraphNames);
  ComboBox4->setCurrentIndex(0);
  ExtractData();
  const bool attributes = !Columns.attributeColumns.empty();
  TreeView1->setVisible(attributes);
  Label14->setVisible(attributes);
  PageControl2->setCurrentIndex(0);
  Ready = true;
  Regression();
  FillRegressors();
}

RegrSettings TRegres::Settings() const {
  RegrSettings s;
  s.standartization = Standartization->isChecked();
  s.normalization = Normalization->isChecked();
  s.regularization = RegularizationfactorCheckbox->isChecked();
  s.regularizationFactor = S(Regularizationfactor->text());
  auto num = [](const QLineEdit *e, double fallback) {
    const double v = StrToFloatAny(S(e->text()));
    return IsMissing(v) ? fallback : v;
  };
  s.alphaT = num(Edit2, 0.05);
  s.alphaF = num(Edit3, 0.05);
  s.anovaDetail = ComboBox1->currentIndex();
  s.multicolinearity = Multicolinearity->isChecked();
  s.vifThreshold = num(Edit6, 7);
  s.zeroValueDelete = ZeroValueDelete->isChecked();
  s.calcPress = CalcPress->isChecked();
  s.calcSeqSS = CalcSeqSS->isChecked();
  if (MixturesCheckBox->isChecked()) s.mixtureVariables = MixtureVariables();
  return s;
}

TSelectionSettings TRegres::SelectionSettings() const {
  TSelectionSettings s;
  s.method = static_cast<TSelectionMethod>(std::clamp(ComboBox2->currentIndex(), 0, 2));
  const double in = StrToFloatAny(S(Edit4->text())), out = StrToFloatAny(S(Edit5->text()));
  s.alphaIn = IsMissing(in) ? 0.15 : in;
  s.alphaOut = IsMissing(out) ? 0.15 : out;
  s.detail = std::clamp(ComboBox3->currentIndex(), 0, 2);
  s.calcPress = AutoRegCalcPress->isChecked();
  return s;
}

void TRegres::ExtractData() {
  if (!AnalysisGrid) return;
  RegrData d = RegressionEngine::ExtractData(GridRegrTable(*AnalysisGrid), Columns, Settings());
  // The response column of the data window goes on below the analysis grid's end.
  if (static_cast<size_t>(Columns.responseColumn) < CellsBelowBlank.size())
    d.belowBlank += CellsBelowBlank[static_cast<size_t>(Columns.responseColumn)];
  Data = std::make_shared<const RegrData>(std::move(d));
}

void TRegres::Stratification() {
  ExtractData();
  Regression();
}

void TRegres::Regression() {
  if (Running) {
    RunPending = true;
    return;
  }
  Running = true;
  StopRequest = QStringLiteral("go");
  ProgressBar2->setToolTip(StopRequest);
  QPointer<TRegres> self(this);
  RestoreGraphChoices(true);
  Label7->setText(QStringLiteral("Избрани коефициенти"));
  AutoSelResults->hide();
  HasSelection = false;
  Button6->show();
  const RegrSettings settings = Settings();
  const TSelectionSettings selSettings = SelectionSettings();
  const std::vector<std::string> names = Model.names;
  const std::vector<int> states = CandidateStates;
  const int editsAtStart = edits_;
  RegressionEngine engine;
  engine.status = [this](const std::string &s) {
    StatusPanel->setText(StatusText(s));
    StatusPanel->repaint();
  };
  engine.stopRequested = [self] { return !self || self->StopRequest == QLatin1String("stop"); };
  RegrRunResult run = engine.Regression(Data, names, settings);
  std::vector<std::string> report = RegressionReport(run, settings);

  const bool fitted = run.status == RegrStatus::Ok;
  // A list changed while the run let events through keeps the user's terms; the queued run fits them.
  const bool edited = edits_ != editsAtStart;
  if (!edited && (fitted || run.status == RegrStatus::Singular)) {
    std::vector<std::string> finalNames;
    for (const RegrTerm &t : run.terms) finalNames.push_back(t.name);
    if (run.status == RegrStatus::Ok && !run.modelTooLarge)
      Model.Assign(finalNames, run.b);
    else
      Model.Assign(finalNames);
    if (run.structureChanged) {
      Warning(QStringLiteral("Структурата на модела е променена"));
      CheckListStale = true;
    } else {
      StatusPanel->setText(StatusText("Done"));
      StatusPanel->setStyleSheet(QString());
    }
  }
  if (fitted && !edited && CandidateStates.size() != Model.names.size()) CheckListStale = true;
  if (fitted && !edited && CheckListStale) CheckListBox1Fill();
  if (run.noResidualStats) RestoreGraphChoices(false);

  bool retake = false;
  bool shown = false;  // the report of the run is on the page; the selection's lines follow it
  if (fitted && AutoRegSelection->isChecked()) {
    SetReport(report);
    shown = true;
    TFitStatistics record;
    record.yMean = run.yMean;
    record.s2 = run.mse;
    record.sst = run.sst;
    StopRequest = QStringLiteral("regression ... ");
    ProgressBar2->setToolTip(StopRequest);
    TSelectionResult sel = AutoModelSelection(
        engine, *run.data, run.terms, CandidateStates, settings, selSettings, record,
        [self] { return !self || self->StopRequest == QLatin1String("stop"); },
        [] { QCoreApplication::processEvents(); });
    if (!self) return;
    AppendReport(sel.log);
    Label7->setText(QStringLiteral("Максимален модел"));
    if (sel.status != TSelectionStatus::Refused && sel.status != TSelectionStatus::Stopped && !sel.names.empty()) {
      LastSelection = sel;
      HasSelection = true;
      AutoSelResults->show();
      // A maximal model larger than the data is replaced by the selection and fitted anew.
      retake = run.modelTooLarge;
    }
  }
  LastRun = std::move(run);
  if (!shown) SetReport(report);
  ShowChosen();
  Button6->hide();
  Running = false;
  ProgressBar2->setToolTip(StopRequest);
  if (retake && edits_ == editsAtStart) {
    ++edits_;
    Model.Assign(LastSelection.names);
    CheckListStale = true;
    CheckListBox1Fill();
    ShowChosen();
    RunPending = true;
  }
  if (RunPending) {
    RunPending = false;
    QTimer::singleShot(0, this, [this] { Button1Click(); });
    return;
  }
  if (LastRun.data->n > 0 && LastRun.data->n >= LastRun.p && PageControl2->currentIndex() == 1) ComboBox4Change();
}

void TRegres::SetReport(const std::vector<std::string> &lines) {
  ReportLines = lines;
  memo2->SetLines(lines);
}

// The selection's log follows the run's report already on the page.
void TRegres::AppendReport(const std::vector<std::string> &lines) {
  if (lines.empty()) return;
  ReportLines.insert(ReportLines.end(), lines.begin(), lines.end());
  memo2->AppendLines(lines);
}

void TRegres::ShowChosen() {
  const QSignalBlocker block(ListBox3);
  ListBox3->clear();
  for (const std::string &t : Model.ItemTexts()) ListBox3->addItem(Q(t));
}

void TRegres::FillRegressors() {
  TDataVector mixture;
  if (MixturesCheckBox->isChecked())
    for (int v : MixtureVariables()) mixture.push_back(v - 1);
  TStringsVector names;
  ListModelTermNames(static_cast<int32_t>(Columns.inputColumns.size()), mixture, names);
  Available = names;
  ListBox2->clear();
  for (const std::string &n : Available) ListBox2->addItem(Q(n));
}

std::vector<int> TRegres::MixtureVariables() const {
  std::vector<int> v;
  for (int i = 0; i < CheckListEdit1->count(); ++i)
    if (CheckListEdit1->item(i)->checkState() == Qt::Checked) v.push_back(i + 1);
  return v;
}

// ---- Terms ---------------------------------------------------------------------------------------

void TRegres::ChosenChanged(bool recompute) {
  ++edits_;
  AutoSelResults->hide();
  Model.Assign(SortTermNames(Model.names));
  ShowChosen();
  CheckListStale = true;
  if (PageControl2->currentIndex() == 2) CheckListBox1Fill();
  GroupBox3->setVisible(AutoRegSelection->isChecked());
  if (recompute && InstCalc->isChecked()) Stratification();
}

void TRegres::Button4Click() {
  if (!ListBox2->currentItem()) return;
  bool changed = false;
  for (int i = 0; i < ListBox2->count(); ++i)
    if (ListBox2->item(i)->isSelected()) changed = Model.Add(S(ListBox2->item(i)->text())) || changed;
  ChosenChanged(changed);
}

void TRegres::Button5Click() {
  if (!ListBox3->currentItem()) return;
  std::vector<std::string> gone;
  for (int i = 0; i < ListBox3->count(); ++i)
    if (ListBox3->item(i)->isSelected() && static_cast<size_t>(i) < Model.names.size())
      gone.push_back(Model.names[static_cast<size_t>(i)]);
  for (const std::string &g : gone) Model.Remove(g);
  ChosenChanged(!gone.empty());
}

void TRegres::Button2Click() {
  Model.Assign(Available);
  ChosenChanged(true);
}

void TRegres::Button3Click() {
  Model.Clear();
  ChosenChanged(true);
}

void TRegres::OrderClick(int order, bool interactionsOnly) {
  const bool mixtures = MixturesCheckBox->isChecked();
  for (int i = 0; i < ListBox2->count(); ++i) {
    QListWidgetItem *item = ListBox2->item(i);
    item->setSelected(OrderItemSelects(S(item->text()), order, interactionsOnly, mixtures));
  }
  if (ListBox2->count() > 0 && !ListBox2->currentItem()) ListBox2->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  Button4Click();
}

void TRegres::Button1Click() {
  StopRequest = QStringLiteral("go");
  AutoSelResults->hide();
  if (Running) {
    RunPending = true;
    return;
  }
  Stratification();
}

void TRegres::Button6Click() {
  StopRequest = QStringLiteral("stop");
  ProgressBar2->setToolTip(StopRequest);
}

void TRegres::CheckListBox1Fill() {
  CheckListStale = false;
  const QSignalBlocker block(CheckListBox1);
  CheckListBox1->clear();
  CandidateStates.assign(Model.names.size(), kTermCandidate);
  for (size_t j = 0; j < Model.names.size(); ++j) {
    const bool constant = Model.names[j] == "b0";
    if (constant) CandidateStates[j] = kTermAlways;
    auto *item = new QListWidgetItem(Q(CheckListItemText(Model.names[j], CandidateStates[j])), CheckListBox1);
    if (constant) {
      item->setFlags(Qt::ItemIsUserCheckable);  // checked and disabled
      item->setCheckState(Qt::Checked);
    } else {
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsUserTristate | Qt::ItemIsSelectable);
      item->setCheckState(Qt::PartiallyChecked);
    }
  }
}

void TRegres::ComboBox2Change() {
  const int m = ComboBox2->currentIndex();
  AlphaInLabel->setVisible(m == 0 || m == 1);
  Edit4->setVisible(m == 0 || m == 1);
  AlphaOutLabel->setVisible(m == 0 || m == 2);
  Edit5->setVisible(m == 0 || m == 2);
}

void TRegres::MixturesCheckBoxClick() {
  const bool on = MixturesCheckBox->isChecked();
  if (on) {
    const QSignalBlocker block(CheckListEdit1);
    CheckListEdit1->clear();
    const GridRegrTable table(*AnalysisGrid);
    for (int col : Columns.inputColumns) {
      auto *item = new QListWidgetItem(Q(RegrColumnProperty(table, col, 1)), CheckListEdit1);
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setCheckState(Qt::Checked);
    }
  }
  CheckListEdit1->setVisible(on);
  Label16->setVisible(on);
  OrderCaptions();
  FillRegressors();
}

void TRegres::OrderCaptions() {
  const bool mixtures = MixturesCheckBox->isChecked();
  for (size_t i = 0; i < 4 && i < OrderItems.size(); ++i) {
    QString caption = QString::fromUtf8(kOrderItems[i].caption);
    if (mixtures) caption.chop(5);  // without " + b0"
    OrderItems[i]->setText(caption);
  }
}

// ---- Attribute filter, pages, settings --------------------------------------------------------------

void TRegres::TreeView1Click(QTreeWidgetItem *item) {
  if (!item || !item->parent()) return;
  const int a = item->data(0, Qt::UserRole).toInt(), level = item->data(0, Qt::UserRole + 1).toInt();
  if (a < 0 || a >= static_cast<int>(Columns.levelExcluded.size())) return;
  auto &lv = Columns.levelExcluded[static_cast<size_t>(a)];
  if (level < 0 || level >= static_cast<int>(lv.size())) return;
  lv[static_cast<size_t>(level)] = item->checkState(0) != Qt::Checked;
  if (!Ready) return;
  ExtractData();
  if (InstCalc->isChecked()) Regression();
}

bool TRegres::PageControl2Changing() {
  bool ok = true;
  auto inside = [](const QLineEdit *e, double lo, double hi, bool open) {
    const double v = StrToFloatAny(S(e->text()));
    return !IsMissing(v) && (open ? v > lo && v < hi : v >= lo && v <= hi);
  };
  if (!inside(Edit2, 0, 1, true)) {
    ShowMessage(QStringLiteral("Стойността на Alpha T трябва да е 0 < AlphaT < 1"));
    ok = false;
  }
  if (!inside(Edit3, 0, 1, true)) {
    ShowMessage(QStringLiteral("Стойността на Alpha F трябва да е 0 < AlphaF < 1"));
    ok = false;
  }
  if (!inside(Regularizationfactor, 0, 10, false)) {
    ShowMessage(QStringLiteral("Некоректна стойност на регуляризационния фактор"));
    ok = false;
  }
  return ok;
}

void TRegres::PageControl2Change() {
  AutoSelResults->hide();
  const int page = PageControl2->currentIndex();
  if (page == 2 && CheckListStale) CheckListBox1Fill();
  if (page == 0 && InstCalc->isChecked() && Ready) Stratification();
  if (page == 1) ComboBox4Change();
  UpdateButtons();
}

void TRegres::EditExit(QLineEdit *edit) {
  QString t = edit->text();
  const int comma = t.indexOf(QLatin1Char(','));
  if (comma >= 0) t[comma] = QLatin1Char('.');
  // A number here is digits with at most one separator.
  static const QRegularExpression number(QStringLiteral("^[0-9]*[.,]?[0-9]*$"));
  if (!number.match(t).hasMatch() || !t.contains(QRegularExpression(QStringLiteral("[0-9]"))) ||
      IsMissing(StrToFloatAny(S(t))))
    t = QStringLiteral("0");
  edit->setText(t);
}

void TRegres::Warning(const QString &text) {
  StatusPanel->setText(text);
  StatusPanel->setStyleSheet(QStringLiteral("background-color: #00ff00; color: white; font-weight: bold;"));
}

void TRegres::StatusBar1Click() { StatusPanel->setStyleSheet(QString()); }

// ---- Graphs --------------------------------------------------------------------------------------

void TRegres::RestoreGraphChoices(bool residualGraphs) {
  const QString current = ComboBox4->currentText();
  const QSignalBlocker block(ComboBox4);
  ComboBox4->clear();
  for (const QString &g : GraphNames)
    if (residualGraphs || !g.contains(QStringLiteral("статъ"))) ComboBox4->addItem(g);
  const int index = ComboBox4->findText(current);
  ComboBox4->setCurrentIndex(residualGraphs && index >= 0 ? index : 0);
  ShowStRes->setVisible(residualGraphs);
}

void TRegres::ComboBox4Change() {
  const QSize size = Image1->size();
  if (size.width() < 10 || size.height() < 10) return;
  Image1->Picture = QImage(size, QImage::Format_RGB32);
  Image1->Picture.fill(Qt::white);
  const QRect area(QPoint(0, 0), size);
  const int n = LastRun.data->n, p = static_cast<int>(Model.names.size());
  if (n == 0 || p == 0 || n < LastRun.p || LastRun.status != RegrStatus::Ok) {
    DrawRegrMessage(Image1->Picture, area, "Недостатъчно данни", Look.numbersFont);
  } else {
    const int graph = static_cast<int>(GraphNames.indexOf(ComboBox4->currentText())) + 1;
    TRegrPlotInput in;
    in.run = &LastRun;
    in.termNames = Model.names;
    in.coefficients = Model.fitted ? Model.values : std::vector<double>();
    in.standardized = ShowStRes->isChecked();
    const TRegrPlotPoints pts = PrepareRegrPlot(std::max(graph, 1), S(ComboBox4->currentText()), in);
    DrawRegrPlot(Image1->Picture, area, pts, Look);
  }
  Image1->update();
}

void TRegres::RedrawLook() { ComboBox4Change(); }

void TRegres::CopyChart() { QGuiApplication::clipboard()->setImage(Image1->Picture); }

void TRegres::SaveChart() {
  ComboBox4Change();
  const QString f = ChooseSaveFile(QStringLiteral("Save chart as bitmap"), QStringLiteral("BMP files (*.bmp)|*.BMP"),
                                   QStringLiteral("bmp"), QString());
  if (f.isEmpty()) return;
  QString reason;
  if (!ox::chart::SaveImageFile(Image1->Picture, f, "BMP", reason)) ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
}

void TRegres::PrintChart() {
  ComboBox4Change();
  QPrinter printer;
  if (!ChoosePrinter(printer)) return;
  QPainter p(&printer);
  const QImage &pic = Image1->Picture;
  if (pic.isNull()) return;
  const int dpi = printer.resolution();
  const QRect page = printer.pageLayout().paintRectPixels(dpi);
  const int w = page.width() - dpi;
  const int h = static_cast<int>(static_cast<double>(page.height()) * pic.height() / pic.width()) - dpi;
  p.drawImage(QRect(dpi, dpi, std::max(1, w - dpi), std::max(1, h)), pic);
}

// ---- Report --------------------------------------------------------------------------------------

void TRegres::SavetotextfileClick() {
  const QString f = ChooseSaveFile(QStringLiteral("Запис на резултатите"), QStringLiteral("Всички файлове (*.*)|*.*"),
                                   QStringLiteral("txt"), QString());
  if (f.isEmpty()) return;
  QStringList lines;
  for (const std::string &l : ReportLines) lines << Q(l);
  if (!SaveReportLines(f, lines)) ShowMessage(WriteErrorMessage());
}

void TRegres::ReportPrint() {
  QPrinter printer;
  printer.setDocName(QStringLiteral("Info"));
  if (!ChoosePrinter(printer)) return;
  memo2->Print(printer);
}

void TRegres::ReportFont() {
  QFont f = memo2->font();
  if (ChooseFont(f)) memo2->setFont(f);
}

// ---- Model files and hand-off --------------------------------------------------------------------

void TRegres::SpeedButton1Click() {
  QString f = ChooseSaveFile(QStringLiteral("Запис на модел"), QStringLiteral("Orvex models|*.model.txt"),
                             QStringLiteral(".model.txt"), QStringLiteral("model"));
  if (f.isEmpty()) return;
  const QString shown = QFileInfo(f).fileName();
  // The dialog asked about the name typed; a file of the name written is replaced only when the
  // user agrees. A name typed with the ".txt" of a text file ("model.txt") takes ".model.txt" in
  // its place, not after it.
  if (!f.contains(QStringLiteral(".model.txt"))) {
    if (f.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) f.chop(4);
    f += QStringLiteral(".model.txt");
    if (!MayReplaceFile(f)) return;
  }
  QStringList lines;
  for (const std::string &l : TemplateFileLines(S(shown), Model)) lines << Q(l);
  if (!SaveReportLines(f, lines)) ShowMessage(WriteErrorMessage());
}

void TRegres::SpeedButton2Click() {
  AutoSelResults->hide();
  const QString f = ChooseOpenFile(QStringLiteral("Използване на шаблон"),
                                   QStringLiteral("Orvex модели|*.model.txt|Всички файлове|*.*"));
  if (f.isEmpty()) return;
  QFile file(f);
  std::string bytes;
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMessage(QStringLiteral("Файлът ") + f + QStringLiteral(" не може да бъде отворен."));
    return;
  }
  // A file beyond the template size is no model; only that much is read.
  const QByteArray raw = file.read(static_cast<qint64>(kMaxTemplateBytes) + 1);
  bytes.assign(raw.constData(), static_cast<size_t>(raw.size()));
  const TTemplateRead t = ReadTemplateText(bytes, static_cast<int>(Columns.inputColumns.size()));
  if (!t.ok) {
    // The chosen terms stay as they were.
    ShowMessage(Q(t.message));
    return;
  }
  ++edits_;
  if (!t.mixtureVariables.empty()) {
    // A template that names mixture variables declares a mixture: "Смеси" with those variables.
    if (!MixturesCheckBox->isChecked()) {
      MixturesCheckBox->setChecked(true);
      MixturesCheckBoxClick();
    }
    {
      const QSignalBlocker block(CheckListEdit1);
      for (int i = 0; i < CheckListEdit1->count(); ++i)
        CheckListEdit1->item(i)->setCheckState(
            std::find(t.mixtureVariables.begin(), t.mixtureVariables.end(), i + 1) != t.mixtureVariables.end()
                ? Qt::Checked
                : Qt::Unchecked);
    }
    FillRegressors();
  }
  Model.Assign(SortTermNames(t.names));
  ShowChosen();
  CheckListStale = true;
  GroupBox3->setVisible(AutoRegSelection->isChecked());
  if (InstCalc->isChecked()) Stratification();
}

void TRegres::SaveToTableClick() { SaveListToTable(Model.names, Model.fitted ? Model.values : std::vector<double>()); }

void TRegres::SaveListToTable(const std::vector<std::string> &names, const std::vector<double> &values, bool selection) {
  const RegrData &d = LastRun.data->k > 0 ? *LastRun.data : *Data;
  THandoffModel m;
  m.names = names;
  m.values = values;
  m.selection = selection;
  m.coding = d.coding;
  m.inputNames = d.inputNames;
  m.inputMin = d.inputMin;
  m.inputMax = d.inputMax;
  m.inputMean = d.inputMean;
  m.inputStdDev = d.inputStdDev;
  m.residualMeanSquare = LastRun.mse;
  m.mixtures = MixturesCheckBox->isChecked();
  m.mixtureVariables = MixtureVariables();
  m.keptNatural = d.keptNatural;
  m.mixtureTotal = d.mixtureTotal;
  IShellHost *host = ShellHost();
  if (!host || !host->HandOffModel(HandoffLines(m)))
    ShowMessage(QString::fromUtf8(kModelNotHandedOff));
}

void TRegres::SaveListToFile(const std::vector<std::string> &names, const std::vector<double> &values) {
  const QString f = ChooseSaveFile(QStringLiteral("Запис на модел"), QStringLiteral("Orvex models|*.model.txt"),
                                   QStringLiteral(".model.txt"), QStringLiteral("model"));
  if (f.isEmpty()) return;
  QStringList lines;
  for (const std::string &l : SelectionFileLines(S(QFileInfo(f).fileName()), names, values)) lines << Q(l);
  if (!SaveReportLines(f, lines)) ShowMessage(WriteErrorMessage());
}

void TRegres::AutoSelResultsClick() {
  if (!HasSelection) return;
  if (N39->isChecked()) {
    SaveListToFile(LastSelection.names, LastSelection.coefficients);
  } else if (N40->isChecked()) {
    SaveListToTable(LastSelection.names, LastSelection.coefficients, true);
  } else {
    ++edits_;
    Model.Assign(LastSelection.names, LastSelection.coefficients);
    ShowChosen();
    CheckListBox1Fill();
  }
}

// ---- Activation, events --------------------------------------------------------------------------

void TRegres::FormActivate() {
  N38->setChecked(true);
  AutoSelResults->setText(QString::fromUtf8(kResultCaption) + N38->text());
  TAnalysisWindow::FormActivate();
  UpdateButtons();
}

void TRegres::UpdateButtons() {
  IShellHost *host = ShellHost();
  if (!host) return;
  host->DisableAllButtons();
  if (PageControl2->currentIndex() == 1) {
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати графичните резултати"), this, [this] { PrintChart(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай графичните резултати"), this, [this] { CopyChart(); });
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши графичните резултати"), this, [this] { SaveChart(); });
  } else {
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати резултатите"), this, [this] { ReportPrint(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай резултатите в клипборда"), this, [this] { memo2->copy(); });
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши резултатите в текстов файл"), this,
                     [this] { SavetotextfileClick(); });
  }
}

bool TRegres::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == StatusBar1 || watched == StatusPanel) && event->type() == QEvent::MouseButtonPress) StatusBar1Click();
  if (watched == Image1 && event->type() == QEvent::Resize && PageControl2->currentIndex() == 1)
    QTimer::singleShot(0, this, [this] { ComboBox4Change(); });
  return TDynamicListWindow::eventFilter(watched, event);
}

void TRegres::resizeEvent(QResizeEvent *event) { TDynamicListWindow::resizeEvent(event); }
