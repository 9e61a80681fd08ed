// Cell editors of the item views that windows and dialogs edit in place.
#pragma once

class QAbstractItemView;

// Takes over the text of the cell of `view` that is still being edited, exactly as leaving the
// cell would (the model gets the text and the view's change signals run), and closes its editor.
// Nothing happens when no cell is in edit. For the commands that use a table's values without
// moving the keyboard focus out of it: an accept button, a page tab, a keyboard shortcut.
// Returns whether an edit was taken over.
bool CommitCellEditor(QAbstractItemView *view);

// CommitCellEditor for the item view whose cell editor has the keyboard focus, if any: for the
// commands of toolbars and menus, which run without taking the focus from the editor.
bool CommitFocusedCellEditor();
