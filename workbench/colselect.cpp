#include "colselect.h"

#include "analysislaunch.h"
#include "msgbox.h"
#include "oxmat.h"

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

bool In(const std::string &k, std::initializer_list<const char *> keys) {
  for (const char *x : keys)
    if (k == x) return true;
  return false;
}

const char *const kSubgroupMissing =
    "Избраната колона в полето Подгрупа, съдържа неподходящи данни: липсващи номера на подгрупи";
const char *const kSubgroupNumbers =
    "Избраната колона в полето Подгрупа, съдържа неподходящи данни: номерата на подгрупите трябва да са цели числа от 1 "
    "до броя на редовете";
const char *const kSubgroupUnequal =
    "Избраната колона в полето Подгрупа, съдържа неподходящи данни: различен брой наблюдения в подгрупите";

// The analyses that take factors (inputs, X) in the second group and a response (outputs, Y) in
// the third: one column cannot be both, the fit or plot would be degenerate.
bool TakesFactorsAndResponse(const std::string &k) {
  return In(k, {"regression", "krig", "Interpol", "razsejvane", "ANOVA", "procdyn"});
}

} // namespace

TColSelLogic::TColSelLogic(std::string kind, const TDataTable &table) : kind_(std::move(kind)), table_(table) {
  const std::string &k = kind_;
  look_[0].Caption = "Признак";
  look_[1].Caption = "Дефект";
  look_[2].Caption = "Данни";
  if (In(k, {"contingen", "proportions"})) look_[1].Visible = false;
  if (In(k, {"normalplots", "stat"})) look_[1].Enabled = false;
  if (k == "razsejvane") {
    look_[2].Caption = " Една колона за вертикалната ос (Y) ";
    look_[1].Caption = " Една колона за хоризонталната ос (Х) ";
  }
  if (k == "Interpol") {
    look_[2].Caption = " Колони за вертикалната ос (Y) ";
    look_[1].Caption = " Една колона за хоризонталната ос (Х) ";
  }
  if (k == "ANOVA") {
    look_[2].Caption = " Наблюдения (Y) ";
    look_[1].Caption = " Входни фактори (Х) ";
  }
  if (In(k, {"contplots", "contplots3d"})) {
    look_[2].Visible = false;
    look_[2].ListsVisible = false;
    look_[0].Caption = "Модел";
    look_[1].Caption = "Ограничения (<=20)";
  }
  if (k == "optim") {
    look_[1].Caption = "Ограничения (<=20)";
    look_[2].Caption = "Потребителски данни";
    look_[0].Caption = "Целеви функции (<=20)";
  }
  if (k == "procdyn") {
    look_[0].Visible = false;
    look_[1].Caption = "Променливи";
    look_[2].Caption = "Стойности на изходната величина";
  }
  for (int c = table_.Odata.ColCount() - 1; c >= 1; --c)
    if (!table_.Descriptor(c).empty()) {
      lastColumn_ = c;
      break;
    }
  LengthLocked = false;
  if (In(k, {"conchc", "rr", "histogram", "timeser"})) look_[1].Caption = "Подгрупи";
  if (In(k, {"regression", "krig"})) {
    look_[1].Caption = "Входни величини";
    look_[2].Caption = "Изходни величини";
  }
  if (In(k, {"contingen", "proportions"})) {
    look_[0].Caption = "Категории";
    look_[2].Caption = "Бройки";
  }
  if (k == "agreement") {
    look_[1].Caption = "Стандарт";
    look_[2].Caption = "Оценители";
    look_[1].Visible = look_[2].Visible = true;
    look_[0].Visible = false;
  }
  if (k == "correlations") {
    look_[0].Caption = "Признаци";
    look_[2].Caption = "Данни";
    look_[1].Visible = false;
    look_[0].Visible = look_[2].Visible = true;
  }
  if (k == "krig") look_[0].Visible = false;
  FillBoxes();
}

std::string TColSelLogic::NothingOfferedMessage() const {
  if (!offered_[0].empty() || !offered_[1].empty() || !offered_[2].empty()) return "";
  return "Недостатъчно данни, или неправилно определени колони.\rОпределете типа на колоните от опцията "
         "\"Настройка на колоната\".\rНатиснете OK и след това Откажи, зада се върнете към таблицата!";
}

std::string TColSelLogic::ColProp(int col, int k) const {
  if (col == -1) return GetDescriptorField("Name;p;n; ", k);
  if (col == 0) return "";
  return GetDescriptorField(table_.Descriptor(col), k);
}

bool TColSelLogic::IsData(int col) const {
  const std::string kind = ColProp(col, 2);
  return kind == "n" || kind.empty();
}

void TColSelLogic::ColSize(int col, int &length, int &parts) const {
  const oxgrid::GridData &g = table_.Odata;
  auto one = [&](int c) {
    int r = TDataTable::kFixedRows;
    while (r < g.RowCount() && !g.Cell(c, r).empty() && g.Cell(c, r) != " ") ++r;
    return r - TDataTable::kFixedRows;
  };
  const std::string name = ColProp(col, 1);
  const size_t dollar = name.find('$');
  if (dollar == std::string::npos) {
    length = one(col);
    parts = 1;
    return;
  }
  const std::string stem = name.substr(0, dollar + 1);
  length = parts = 0;
  for (int c = 1; c <= lastColumn_; ++c)
    if (IsStackMember(ColProp(c, 1), stem)) {
      length += one(c);
      ++parts;
    }
  if (parts == 0) { // a name such as "X$a" stands alone
    length = one(col);
    parts = 1;
  }
}

std::string TColSelLogic::Item(int col, bool full) const {
  std::string name = ColProp(col, 1);
  if (!full) {
    const size_t dollar = name.find('$');
    if (dollar != std::string::npos) name.resize(dollar + 1);
  }
  return std::to_string(col) + ":" + name;
}

std::string TColSelLogic::ItemKey(const std::string &item) {
  const size_t colon = item.find(':');
  if (item.find('$', colon) != std::string::npos) return item.substr(colon + 1);
  return item;
}

int TColSelLogic::ItemColumn(const std::string &item) {
  int n = 0;
  for (char c : item) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool TColSelLogic::Holds(const std::vector<std::string> &list, const std::string &item) {
  const std::string key = ItemKey(item);
  return std::any_of(list.begin(), list.end(), [&](const std::string &x) { return ItemKey(x) == key; });
}

void TColSelLogic::FillBoxes() {
  if (chosen_[0].empty() && chosen_[1].empty() && chosen_[2].empty()) LengthLocked = false;
  for (auto &o : offered_) o.clear();
  const std::string &k = kind_;
  lengthHidden_.clear();
  // A column of another length than the chosen ones is not offered; the dialog says which.
  bool otherLength = false;
  int length = 0;
  auto offer = [&](int group, const std::string &item) {
    if (Holds(chosen_[group], item) || Holds(offered_[group], item)) return;
    if (!otherLength) {
      offered_[group].push_back(item);
    } else if (std::none_of(lengthHidden_.begin(), lengthHidden_.end(),
                            [&](const auto &h) { return ItemKey(h.first) == ItemKey(item); })) {
      lengthHidden_.emplace_back(item, length);
    }
  };
  for (int c = 1; c <= lastColumn_; ++c) {
    int L = 0, P = 1;
    ColSize(c, L, P);
    const std::string kind = ColProp(c, 2);
    if (In(k, {"contplots3d", "contplots", "optim"})) {
      if (L < 2) continue;
      const std::string item = Item(c, true);
      if (k == "optim" && IsData(c)) offer(2, item);
      if (kind == "m") {
        offer(0, item);
        offer(1, item);
      }
      continue;
    }
    if (k == "proportions" && kind != "p" && L != 1) continue;
    if (k == "contingen" && L == 1) continue;
    otherLength = LengthLocked && (k == "agreement" ? (P == 0 || L / P != LockedPartLength) : L != LockedLength);
    length = k == "agreement" && P > 0 ? L / P : L;
    if (L == 0 || table_.Descriptor(c).empty()) continue;
    const std::string item = Item(c, false);
    if (kind == "p") offer(0, item);
    if (In(k, {"procdyn", "timeser", "histogram", "conchc", "rr", "regression", "krig"})) {
      if (IsData(c)) offer(1, item);
    } else if (kind == "d") {
      offer(1, item);
    }
    if (In(k, {"Interpol", "razsejvane", "ANOVA"}) && IsData(c)) offer(1, item);
    if (k != "agreement" && IsData(c)) offer(2, item);
    if (k == "agreement" && IsData(c) && !Holds(chosen_[1], item) && !Holds(chosen_[2], item)) {
      if (P == 1) offer(1, item);
      offer(2, item);
    }
  }
}

std::string TColSelLogic::LengthNotice() const {
  if (lengthHidden_.empty()) return {};
  std::string list;
  for (const auto &[item, length] : lengthHidden_)
    list += (list.empty() ? "" : ", ") + item + " (" + std::to_string(length) + ")";
  const int locked = kind_ == "agreement" ? LockedPartLength : LockedLength;
  return "Не се предлагат колони с брой редове, различен от този на избраните (" + std::to_string(locked) + "): " + list +
         ". Редовете на колона се броят до първата ѝ празна клетка.";
}

bool TColSelLogic::Add(int group, const std::string &item) {
  if (group < 0 || group > 2 || item.empty() || Holds(chosen_[group], item)) return false;
  if (std::find(offered_[group].begin(), offered_[group].end(), item) == offered_[group].end()) return false;
  chosen_[group].push_back(item);
  if (!LengthLocked) {
    int L = 0, P = 1;
    ColSize(ItemColumn(item), L, P);
    LengthLocked = true;
    LockedLength = L;
    if (group >= 1) LockedPartLength = P > 0 ? L / P : L;
  }
  FillBoxes();
  return true;
}

bool TColSelLogic::Remove(int group, int index) {
  if (group < 0 || group > 2 || index < 0 || index >= static_cast<int>(chosen_[group].size())) return false;
  chosen_[group].erase(chosen_[group].begin() + index);
  FillBoxes();
  return true;
}

std::vector<int> TColSelLogic::Numbers(int group) const {
  std::vector<int> v;
  for (const auto &item : chosen_[group]) v.push_back(ItemColumn(item));
  return v;
}

bool TColSelLogic::SubgroupCheck(std::vector<std::string> &messages) const {
  if (chosen_[1].empty()) return true;
  const int col = ItemColumn(chosen_[1].front());
  const oxgrid::GridData &g = table_.Odata;
  // The column's numbers down to its first empty cell (the first cell always).
  std::vector<double> numbers;
  for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
    if (r > TDataTable::kFixedRows && g.CellView(col, r).empty()) break;
    numbers.push_back(static_cast<double>(StrToFloatAny(TrimText(g.Cell(col, r)))));
  }
  // Subgroups are numbered 1 up to the number of rows, the rule the charts keep to.
  const double rows = static_cast<double>(numbers.size());
  std::vector<int> count(numbers.size() + 1, 0);
  int largest = 0;
  bool valid = true;
  for (double x : numbers) {
    if (IsMissing(x)) {
      valid = false;
      break;
    }
    if (x != std::trunc(x) || x < 1 || x > rows) {
      messages.push_back(kSubgroupNumbers);
      return false;
    }
    const int v = static_cast<int>(x);
    ++count[static_cast<size_t>(v)];
    largest = std::max(largest, v);
  }
  bool complete = valid;
  for (int v = 1; complete && v <= largest; ++v) complete = count[static_cast<size_t>(v)] > 0;
  if (!complete) {
    messages.push_back(kSubgroupMissing);
    return false;
  }
  if (kind_ == "rr")
    for (int v = 2; v <= largest; ++v)
      if (count[static_cast<size_t>(v)] != count[1]) {
        messages.push_back(kSubgroupUnequal);
        return false;
      }
  return true;
}

std::string TColSelLogic::FactorResponseClash() const {
  if (!TakesFactorsAndResponse(kind_)) return "";
  for (const std::string &item : chosen_[1]) {
    if (!Holds(chosen_[2], item)) continue;
    return "Колоната \"" + item + "\" е избрана и в полето \"" + TrimText(look_[1].Caption) + "\", и в полето \"" +
           TrimText(look_[2].Caption) + "\". Една колона не може да бъде едновременно фактор и отклик.";
  }
  return "";
}

bool TColSelLogic::Accept(std::vector<std::string> &messages) {
  const std::string &k = kind_;
  const size_t n1 = chosen_[0].size(), n2 = chosen_[1].size(), n3 = chosen_[2].size();
  auto fail = [&](const char *m) {
    messages.push_back(m);
    return false;
  };
  auto clash = [&] {
    const std::string m = FactorResponseClash();
    if (m.empty()) return false;
    messages.push_back(m);
    return true;
  };
  auto result = [&](int a, int b, int c) {
    A = a >= 0 ? Numbers(a) : std::vector<int>{};
    B = b >= 0 ? Numbers(b) : std::vector<int>{};
    C = c >= 0 ? Numbers(c) : std::vector<int>{};
    NA = static_cast<int>(A.size());
    NB = static_cast<int>(B.size());
    NC = static_cast<int>(C.size());
  };
  if (n1 > 100) return fail("Максималният брой избрани признаци не може да надвишава 100.");
  if (k == "procdyn") {
    if (clash()) return false;
    result(0, 2, 1);
  } else if (In(k, {"contplots3d", "contplots", "optim"})) {
    if (n1 == 0) return fail("Необходима е поне една целева функция.");
    if (k != "optim" && n1 > 1)
      messages.push_back("Само една целева функция ще бъде изчертана, останалите ще бъдат игнорирани.");
    result(0, k == "optim" ? 2 : -1, 1);
  } else if (In(k, {"regression", "krig"})) {
    if (n3 != 1) return fail("Една колона е необходимо да бъде изходна величина ");
    if (n2 == 0 || n2 > 25) return fail("Изберете меджу 1 и 25 входни величини ");
    if (clash()) return false;
    result(0, 2, 1);
  } else if (k == "normalplots") {
    if (n3 != 1) return fail("Моля, изберете една колона с данни.");
    result(0, 2, -1);
  } else if (k == "proportions") {
    if (!((n3 == 0 && n1 == 1) || (n3 >= 2 && n1 == 0)))
      return fail("Необходима е една дълга колона с категории или няколко едноредови колони с бройки");
    result(0, 2, 1);
  } else if (k == "contingen") {
    if (n3 > 0) {
      if (n1 > 1) return fail("Щом са избрани колони с бройки, максималният брой категории е 1");
      if (n3 < 2) return fail("Изберете две категории или няколко (>1) колони с бройки");
    } else if (n1 != 2) {
      return fail("Изберете две категории или няколко колони с бройки");
    }
    result(0, 2, 1);
  } else if (k == "agreement") {
    if (n3 == 0) return fail("Необходима е колона с данни за поне един оценител");
    if (n2 > 1) return fail("Допуска се само 1 колона за стандарт");
    result(0, 2, 1);
    NA = LockedPartLength;
  } else if (k == "razsejvane") {
    if (n3 == 0) return fail("Необходима е една колона от тип Данни за оста Y");
    if (n2 != 1) return fail("Необходима е една колона от тип Данни за оста Х");
    if (clash()) return false;
    result(0, 1, 2);
  } else if (k == "Interpol") {
    if (n3 == 0) return fail("Необходима е поне една колона от тип Данни за оста Y");
    if (n2 != 1) return fail("Необходима е една колона от тип Данни за оста Х");
    if (clash()) return false;
    result(0, 2, 1);
  } else if (k == "ANOVA") {
    if (n3 != 1) return fail("Необходима е една колона от тип Данни съдържаща стойности за наблюденията Y");
    if (n2 == 0) return fail("Необходима е поне една колона от тип Данни съдържаща входни велични (Х)");
    if (clash()) return false;
    result(0, 2, 1);
  } else if (k == "pareto") {
    if (n2 + n3 < 2) return fail("Моля изберете поне 2 колони с данни или дефекти");
    result(0, 2, 1);
  } else if (k == "stat" || k == "correlations") {
    if (k == "stat" && n3 != 1) return fail("Необходима е 1 колона от тип Данни");
    if (k == "correlations" && n3 == 0) return fail("Необходима е поне 1 колона от тип Данни");
    result(0, 2, -1);
  } else if (In(k, {"timeser", "conchc", "rr", "histogram"})) {
    if (n3 != 1) return fail("Необходима е 1 колона от тип Данни");
    if (n2 > 1)
      return fail("Само 1 колона съдържаща информация за разпределение на данните по подгрупи е допустима");
    if (k == "rr") {
      if (n1 >= 2) return fail("R&R анализа работи само с един признак - обикновено \"оператор\"");
      if (n2 == 0)
        return fail("Необходима е една колона, съдържаща информация за разпределението на наблюденията в Подгрупи. "
                    "Тя трябва да е от тип \"данни\" и да съдържа само целочислени стойности.");
    }
    result(0, 2, 1);
    if (!SubgroupCheck(messages)) return false;
  } else if (k == "conchp") {
    if (n2 != 1) return fail("Необходима е 1 колона от тип Дефект");
    if (n3 >= 2) return fail("Допуска се само 1 колона от тип Данни (или съдържаща информация за размера на подгрупите)");
    if (n3 == 0)
      messages.push_back("Тъй като не е избрана колона съдържаща информация за размера на подгрупите, се приема че той е "
                         "постоянен и равен на 30. Тази стойност може да се промени в полето \"Размер\", след като се "
                         "изчертае контролната карта.");
    result(0, 2, 1);
  } else {
    result(0, 2, 1);
  }
  return true;
}

} // namespace ox

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TColSelForm::TColSelForm(const std::string &kind, const ox::TDataTable &table, QWidget *parent)
    : QDialog(parent), logic_(kind, table) {
  setObjectName("ColSelForm");
  setWindowTitle("Избор на колони");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint);
  resize(402, 412);
  auto *layout = new QVBoxLayout(this);
  auto *heads = new QHBoxLayout;
  heads->addWidget(new QLabel("Избрани колони", this));
  heads->addStretch();
  heads->addWidget(new QLabel("Колони в таблицата ", this));
  layout->addLayout(heads);
  for (int g = 0; g < 3; ++g) {
    groups_[g] = new QGroupBox(QString::fromStdString(logic_.Look(g).Caption), this);
    groups_[g]->setObjectName(QString("GroupBox%1").arg(g + 1));
    auto *row = new QHBoxLayout(groups_[g]);
    chosen_[g] = new QListWidget(groups_[g]);
    chosen_[g]->setObjectName(QString("ListBox%1").arg(g + 1));
    offered_[g] = new QListWidget(groups_[g]);
    offered_[g]->setObjectName(QString("ListBox%1").arg(g + 4));
    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton("<", groups_[g]);
    add->setObjectName(QString("BitBtn%1").arg(2 * g + 1));
    auto *remove = new QPushButton(">", groups_[g]);
    remove->setObjectName(QString("BitBtn%1").arg(2 * g + 2));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    row->addWidget(chosen_[g]);
    row->addLayout(buttons);
    row->addWidget(offered_[g]);
    layout->addWidget(groups_[g]);
    const auto &look = logic_.Look(g);
    groups_[g]->setVisible(look.Visible);
    groups_[g]->setEnabled(look.Enabled);
    chosen_[g]->setVisible(look.ListsVisible);
    offered_[g]->setVisible(look.ListsVisible);
    connect(add, &QPushButton::clicked, this, [this, g] { AddSelected(g); });
    connect(remove, &QPushButton::clicked, this, [this, g] { RemoveSelected(g); });
    connect(offered_[g], &QListWidget::itemDoubleClicked, this, [this, g] { AddSelected(g); });
    connect(chosen_[g], &QListWidget::itemDoubleClicked, this, [this, g] { RemoveSelected(g); });
  }
  auto *bottom = new QHBoxLayout;
  auto *accept = new QPushButton("Приеми", this);
  accept->setObjectName("Button1");
  auto *cancel = new QPushButton("Откажи", this);
  cancel->setObjectName("Button2");
  LengthNote = new QLabel(this);
  LengthNote->setObjectName("LengthNote");
  LengthNote->setWordWrap(true);
  LengthNote->hide();
  layout->addWidget(LengthNote);
  bottom->addStretch();
  bottom->addWidget(accept);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  connect(accept, &QPushButton::clicked, this, &TColSelForm::Button1Click);
  connect(cancel, &QPushButton::clicked, this, &TColSelForm::Button2Click);
  ShowMessage = [](const std::string &m) { ::ShowMessage(m); };
  Refresh();
}

void TColSelForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TColSelForm::FormActivate() {
  const std::string m = logic_.NothingOfferedMessage();
  if (!m.empty()) ShowMessage(m);
}

void TColSelForm::Refresh() {
  for (int g = 0; g < 3; ++g) {
    chosen_[g]->clear();
    offered_[g]->clear();
    for (const auto &item : logic_.Chosen(g)) chosen_[g]->addItem(QString::fromStdString(item));
    for (const auto &item : logic_.Offered(g)) offered_[g]->addItem(QString::fromStdString(item));
    if (offered_[g]->count() > 0) offered_[g]->setCurrentRow(0);
  }
  const std::string note = logic_.LengthNotice();
  LengthNote->setText(QString::fromStdString(note));
  LengthNote->setVisible(!note.empty());
}

void TColSelForm::AddSelected(int group) {
  const auto *item = offered_[group]->currentItem();
  if (item && logic_.Add(group, item->text().toStdString())) Refresh();
}

void TColSelForm::RemoveSelected(int group) {
  if (logic_.Remove(group, chosen_[group]->currentRow())) Refresh();
}

void TColSelForm::Button1Click() {
  std::vector<std::string> messages;
  const bool close = logic_.Accept(messages);
  for (const auto &m : messages) ShowMessage(m);
  if (close) accept();
}

void TColSelForm::Button2Click() {
  logic_.A.clear();
  logic_.B.clear();
  logic_.C.clear();
  logic_.NA = logic_.NB = logic_.NC = 0;
  reject();
}

namespace ox {

void SelectColumns(const std::string &kind, const TDataTable &table, std::vector<int> &A, std::vector<int> &B,
                   std::vector<int> &C, int &nA, int &nB, int &nC, QWidget *parent) {
  TColSelForm form(kind, table, parent);
  const bool accepted = form.exec() == QDialog::Accepted;
  auto &l = form.Logic();
  if (!accepted) l.A.clear(), l.B.clear(), l.C.clear(), l.NA = l.NB = l.NC = 0;
  A = l.A;
  B = l.B;
  C = l.C;
  nA = l.NA;
  nB = l.NB;
  nC = l.NC;
}

} // namespace ox
