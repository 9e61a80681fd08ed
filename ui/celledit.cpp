#include "celledit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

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
