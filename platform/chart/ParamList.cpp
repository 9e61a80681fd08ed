#include "ParamList.h"

#include <QCursor>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QRegularExpression>

namespace ox::chart {

namespace {
QString Escape(const QString &s) {
  QString out = s;
  out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  return out;
}
QString Unescape(const QString &s) {
  QString out = s;
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}
} // namespace

TParamLine TParamList::ParseLine(const QString &markup) {
  static const QRegularExpression anchor(QStringLiteral("<a\\s+([^>]*)>(.*?)</a>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression attr(QStringLiteral("(\\w+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"']+))"));
  TParamLine line;
  const QRegularExpressionMatch m = anchor.match(markup);
  if (!m.hasMatch()) {
    line.label = markup;
    return line;
  }
  line.label = markup.left(m.capturedStart());
  line.trailing = markup.mid(m.capturedEnd());
  line.value = Unescape(m.captured(2));
  auto it = attr.globalMatch(m.captured(1));
  while (it.hasNext()) {
    const QRegularExpressionMatch a = it.next();
    const QString name = a.captured(1).toLower();
    QString v = !a.captured(2).isNull() ? a.captured(2) : !a.captured(3).isNull() ? a.captured(3) : a.captured(4);
    v = Unescape(v);
    if (name == QLatin1String("href")) line.key = v;
    else if (name == QLatin1String("class")) {
      const QString c = v.toUpper();
      line.cls = c == QLatin1String("TOGGLE") ? TParamClass::Toggle
                 : c == QLatin1String("MENU") ? TParamClass::Menu
                 : c == QLatin1String("EDIT") ? TParamClass::Edit
                                              : TParamClass::Action;
    } else if (name == QLatin1String("props")) {
      v.remove(QLatin1Char('"'));
      line.choices = v.split(QLatin1Char('|'));
    }
  }
  return line;
}

QString TParamList::LineMarkup(const TParamLine &line) {
  if (line.key.isEmpty()) return line.label;
  QString cls;
  switch (line.cls) {
  case TParamClass::Toggle: cls = QStringLiteral(" class=\"TOGGLE\""); break;
  case TParamClass::Menu: cls = QStringLiteral(" class=\"MENU\""); break;
  case TParamClass::Edit: cls = QStringLiteral(" class=\"EDIT\""); break;
  case TParamClass::Action: break;
  }
  QString props;
  if (!line.choices.isEmpty()) props = QStringLiteral(" props=\"%1\"").arg(Escape(line.choices.join(QLatin1Char('|'))));
  return QStringLiteral("%1<A href=\"%2\"%3%4>%5</A>%6")
      .arg(line.label, Escape(line.key), cls, props, line.value, line.trailing);
}

void TParamList::Clear() {
  lines_.clear();
  if (OnUpdate) OnUpdate();
}

int TParamList::AddLine(const QString &markup, int parent) {
  TParamLine line = ParseLine(markup);
  line.parent = parent >= 0 && parent < Count() ? parent : -1;
  line.oldValue = line.value;
  lines_.push_back(line);
  if (OnUpdate) OnUpdate();
  return Count() - 1;
}

int TParamList::IndexOfKey(const QString &key) const {
  if (key.isEmpty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (lines_[i].key == key) return i;
  return -1;
}

QString TParamList::Parameter(const QString &key) const {
  const int i = IndexOfKey(key);
  return i < 0 ? QString() : lines_[i].value;
}

bool TParamList::SetParameter(const QString &key, const QString &value) {
  const int i = IndexOfKey(key);
  if (i < 0) return false;
  lines_[i].value = value;
  if (OnUpdate) OnUpdate();
  return true;
}

bool TParamList::RestoreOldValue(const QString &key) {
  const int i = IndexOfKey(key);
  if (i < 0) return false;
  lines_[i].value = lines_[i].oldValue;
  if (OnUpdate) OnUpdate();
  return true;
}

void TParamList::Change(int index, const QString &value) {
  TParamLine &line = lines_[index];
  if (line.value == value) return;
  const QString old = line.value;
  line.oldValue = old;
  line.value = value;
  if (OnUpdate) OnUpdate();
  // The handler may put the old value back (RestoreOldValue) or change other lines.
  if (OnParamChanged) OnParamChanged(index, line.key, old, value);
}

bool TParamList::Click(const QString &key) {
  const int i = IndexOfKey(key);
  if (i < 0) return false;
  if (OnParamClick) OnParamClick(i, key);
  const int j = IndexOfKey(key);  // the handler may have rebuilt the list
  if (j < 0) return true;
  const TParamLine &line = lines_[j];
  if (line.cls == TParamClass::Toggle && !line.choices.isEmpty()) {
    const int at = static_cast<int>(line.choices.indexOf(line.value));
    Change(j, line.choices[(at + 1) % line.choices.size()]);
  }
  return true;
}

bool TParamList::Choose(const QString &key, const QString &value) {
  const int i = IndexOfKey(key);
  if (i < 0 || !lines_[i].choices.contains(value)) return false;
  Change(i, value);
  return true;
}

bool TParamList::Edit(const QString &key, const QString &text) {
  const int i = IndexOfKey(key);
  if (i < 0) return false;
  QString value = text;
  if (OnParamQuery && !OnParamQuery(i, key, value)) return false;
  Change(i, value);
  return true;
}

// ---- View --------------------------------------------------------------------------------------

TParamListBox::TParamListBox(QWidget *parent, bool tree) : QTreeWidget(parent), tree_(tree) {
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(tree_);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // A value is shown whole: its column takes the width of the widest value and the list scrolls
  // sideways when that is wider than the list, rather than cutting the value with "...".
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_.OnUpdate = [this] { Refresh(); };
  connect(this, &QTreeWidget::itemClicked, this, &TParamListBox::ItemClicked);
}

void TParamListBox::Refresh() {
  bool sameShape = static_cast<int>(rows_.size()) == list_.Count();
  for (int i = 0; sameShape && i < list_.Count(); ++i)
    sameShape = rows_[i]->data(0, Qt::UserRole + 1).toInt() == list_.Line(i).parent;
  if (sameShape) {
    for (int i = 0; i < list_.Count(); ++i) {
      const TParamLine &line = list_.Line(i);
      rows_[i]->setText(0, line.label.trimmed());
      rows_[i]->setText(1, line.value + line.trailing);
      rows_[i]->setToolTip(1, line.value + line.trailing);
    }
    return;
  }
  if (inClick_) {
    // Rows are not deleted under the click that is being handled: rebuild afterwards.
    QMetaObject::invokeMethod(this, &TParamListBox::Refresh, Qt::QueuedConnection);
    return;
  }
  clear();
  rows_.clear();
  for (int i = 0; i < list_.Count(); ++i) {
    const TParamLine &line = list_.Line(i);
    QTreeWidgetItem *item;
    if (tree_ && line.parent >= 0 && line.parent < static_cast<int>(rows_.size()))
      item = new QTreeWidgetItem(rows_[line.parent]);
    else
      item = new QTreeWidgetItem(this);
    item->setText(0, line.label.trimmed());
    item->setText(1, line.value + line.trailing);
    item->setToolTip(1, line.value + line.trailing);
    item->setData(0, Qt::UserRole, i);
    item->setData(0, Qt::UserRole + 1, line.parent);
    if (!line.key.isEmpty()) {
      QFont f = font();
      f.setUnderline(true);
      item->setFont(1, f);
      item->setForeground(1, QBrush(Qt::blue));
    }
    rows_.push_back(item);
  }
  expandAll();
}

QTreeWidgetItem *TParamListBox::ItemOfLine(int line) const {
  return line >= 0 && line < static_cast<int>(rows_.size()) ? rows_[line] : nullptr;
}

bool TParamListBox::AskChoice(const TParamLine &line, QString &value) {
  QMenu menu(this);
  for (const QString &c : line.choices) menu.addAction(c);
  QAction *chosen = menu.exec(QCursor::pos());
  if (!chosen) return false;
  value = chosen->text();
  return true;
}

QString TParamListBox::PromptFor(const TParamLine &line) const {
  return QueryPrompt ? QueryPrompt(line) : line.label.trimmed();
}

bool TParamListBox::AskText(const TParamLine &line, QString &value) {
  bool ok = false;
  const QString caption = QueryPrompt ? QString() : line.label.trimmed();
  value = QInputDialog::getText(this, caption, PromptFor(line), QLineEdit::Normal, line.value, &ok);
  return ok;
}

void TParamListBox::ItemClicked(QTreeWidgetItem *item, int column) {
  if (!item || column != 1) return;
  const int i = item->data(0, Qt::UserRole).toInt();
  if (i < 0 || i >= list_.Count()) return;
  const TParamLine line = list_.Line(i);
  if (line.key.isEmpty()) return;
  inClick_ = true;
  QString value;
  switch (line.cls) {
  case TParamClass::Toggle:
  case TParamClass::Action: list_.Click(line.key); break;
  case TParamClass::Menu:
    if (list_.OnParamClick) list_.OnParamClick(i, line.key);
    if (AskChoice(line, value)) list_.Choose(line.key, value);
    break;
  case TParamClass::Edit:
    if (list_.OnParamClick) list_.OnParamClick(i, line.key);
    if (AskText(line, value)) list_.Edit(line.key, value);
    break;
  }
  inClick_ = false;
}

} // namespace ox::chart
