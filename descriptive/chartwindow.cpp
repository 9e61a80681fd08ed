#include "chartwindow.h"

#include "histogram.h"

#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

void TLevelTree::Bind(QTreeWidget *tree, QObject *context, std::function<void(QTreeWidgetItem *)> changed) {
  tree_ = tree;
  QObject::connect(tree, &QTreeWidget::itemChanged, context, [this, changed](QTreeWidgetItem *item, int) {
    if (!setting_) changed(item);
  });
}

QString TLevelTree::Build(const TLevelFilter &filter) {
  setting_ = true;
  tree_->clear();
  nodes_.assign(static_cast<size_t>(filter.Count()), {});
  QString allNames;
  for (int a = 1; a <= filter.Count(); ++a) {
    const TAttributeLevels &attr = filter.Attribute(a);
    auto *root = new QTreeWidgetItem(tree_, QStringList(QString::fromStdString(attr.Name)));
    for (size_t l = 0; l < attr.Levels.size(); ++l) {
      auto *child = new QTreeWidgetItem(root, QStringList(QString::fromStdString(attr.Levels[l])));
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Checked);
      child->setData(0, Qt::UserRole, a);
      child->setData(0, Qt::UserRole + 1, static_cast<int>(l) + 1);
      nodes_[static_cast<size_t>(a - 1)].push_back(child);
      allNames += QString::fromStdString(attr.Levels[l]);
    }
    root->setExpanded(true);
  }
  setting_ = false;
  return allNames;
}

void TLevelTree::Show(const TLevelFilter &filter, int chart) {
  setting_ = true;
  for (int a = 1; a <= filter.Count() && a <= static_cast<int>(nodes_.size()); ++a) {
    const auto &nodes = nodes_[static_cast<size_t>(a - 1)];
    for (size_t l = 0; l < nodes.size(); ++l)
      nodes[l]->setCheckState(0, filter.Kept(chart, a, static_cast<int>(l) + 1) ? Qt::Checked : Qt::Unchecked);
  }
  setting_ = false;
}

bool TLevelTree::LevelOf(const QTreeWidgetItem *item, int &attribute, int &level) {
  if (!item || !item->data(0, Qt::UserRole).isValid()) return false;
  attribute = item->data(0, Qt::UserRole).toInt();
  level = item->data(0, Qt::UserRole + 1).toInt();
  return true;
}

TChartPages BuildChartPages(QWidget *owner, const QString &thirdTitle, const std::function<QMenu *()> &menu) {
  TChartPages p;
  p.PageControl2 = new QTabWidget(owner);
  p.PageControl2->setObjectName(QStringLiteral("PageControl2"));
  auto page = [&](const char *name, const QString &title) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    p.PageControl2->addTab(w, title);
    return w;
  };
  p.TabSheet5 = page("TabSheet5", QStringLiteral("Обща"));
  p.TabSheet6 = page("TabSheet6", QStringLiteral("Разслояване"));
  p.TabSheet7 = page("TabSheet7", thirdTitle);
  p.Image1 = new THistImage(p.TabSheet5);
  p.Image1->setObjectName(QStringLiteral("Image1"));
  p.Image2 = new THistImage(p.TabSheet6);
  p.Image2->setObjectName(QStringLiteral("Image2"));
  for (THistImage *img : {p.Image1, p.Image2}) {
    img->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(img, &QWidget::customContextMenuRequested, owner,
                     [img, menu](const QPoint &at) { menu()->popup(img->mapToGlobal(at)); });
  }
  return p;
}

std::function<bool()> ColorCommand(const TWindowDialogs &dialogs, QColor &target) {
  return [&dialogs, &target] {
    const QColor c = dialogs.ChooseColor ? dialogs.ChooseColor(target) : QColor();
    if (!c.isValid()) return false;
    target = c;
    return true;
  };
}

std::function<bool()> FontCommand(const TWindowDialogs &dialogs, TFontLook &look) {
  return [&dialogs, &look] {
    QFont f = look.Font;
    QColor c = look.Color;
    if (!dialogs.ChooseFont || !dialogs.ChooseFont(f, c)) return false;
    look.Font = f;
    look.Color = c;
    return true;
  };
}

std::function<bool()> WidthCommand(TPenLook &pen, int delta) {
  return [&pen, delta] {
    pen.Width = ClampLookWidth(pen.Width + delta);
    return true;
  };
}

QAction *AddLookCommand(QMenu *menu, const QString &text, QObject *context, std::function<bool()> change,
                        std::function<void()> changed) {
  QAction *a = menu->addAction(text);
  QObject::connect(a, &QAction::triggered, context, [change, changed] {
    if (change()) changed();
  });
  return a;
}
