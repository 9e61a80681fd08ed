#include "chartwindow.h"

#include "histogram.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

void TLevelTree::Bind(QTreeWidget *tree, QObject *context, std::function<void(QTreeWidgetItem *)> changed) {
  tree_ = tree;
  // The tree sets its marks with its signals blocked: only the user's changes arrive here.
  QObject::connect(tree, &QTreeWidget::itemChanged, context, [changed](QTreeWidgetItem *item, int) { changed(item); });
}

QString TLevelTree::Build(const TStrataRows &filter) {
  FillLevelTree(tree_, filter.Attributes(), [](int, int) { return true; });
  QString allNames;
  for (const TAttributeLevels &a : filter.Attributes())
    for (const std::string &level : a.Levels) allNames += QString::fromStdString(level);
  return allNames;
}

void TLevelTree::Show(const TStrataRows &filter, int chart) {
  MarkLevelTree(tree_, [&](int a, int level) { return filter.Kept(chart, a, level); });
}

bool TLevelTree::LevelOf(const QTreeWidgetItem *item, int &attribute, int &level) {
  return LevelOfNode(item, attribute, level);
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

void SetChartFileMenu(QMenu *fileMenu, const QString &closeText, const QString &exitText, QObject *context,
                      std::function<void()> save, std::function<void()> print) {
  QAction *close = nullptr;
  for (QAction *a : fileMenu->actions()) {
    if (a->objectName() == QLatin1String("CloseItem")) {
      close = a;
      a->setText(closeText);
    } else if (a->objectName() == QLatin1String("FileExitItem")) {
      a->setText(exitText);
    }
  }
  auto item = [&](const QString &text, const char *name, std::function<void()> handler) {
    auto *a = new QAction(text, fileMenu);
    a->setObjectName(QString::fromLatin1(name));
    fileMenu->insertAction(close, a);
    QObject::connect(a, &QAction::triggered, context, std::move(handler));
  };
  item(QStringLiteral("&Запиши диаграмата"), "SaveasBitmap1", std::move(save));
  item(QStringLiteral("&Отпечати диаграмата"), "Print1", std::move(print));
}
