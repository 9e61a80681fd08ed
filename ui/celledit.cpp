#include "celledit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>

bool CommitCellEditor(QAbstractItemView *view) {
  if (!view) return false;
  const QModelIndex current = view->currentIndex();
  // The editor of a cell is the index widget of the current cell while it is open.
  QWidget *editor = current.isValid() ? view->indexWidget(current) : nullptr;
  QAbstractItemDelegate *delegate = editor ? view->itemDelegateForIndex(current) : nullptr;
  if (!delegate) return false;
  emit delegate->commitData(editor);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

bool CommitFocusedCellEditor() {
  QWidget *focus = QApplication::focusWidget();
  for (QWidget *w = focus; w; w = w->parentWidget())
    if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
      QWidget *editor = view->indexWidget(view->currentIndex());
      return editor && (editor == focus || editor->isAncestorOf(focus)) && CommitCellEditor(view);
    }
  return false;
}
