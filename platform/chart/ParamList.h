#pragma once
// Parameter list and parameter tree: lines of text, each with at most one keyed value that the
// user changes in place: a toggle that steps through its choices, a menu of choices, a typed
// value, or an action that only reports the click. TParamList is the widget-free list (markup,
// values by key, the user's actions, the change events); TParamListBox and TParamTreeview show
// it as a flat list and as a tree.
//
// Markup of a line: free text with one anchor
//   Label <A href="key" class="TOGGLE" props="a|b|c">current</A> trailing text
// class is TOGGLE, MENU or EDIT (any other class, or none, makes an action); props lists the
// choices separated by "|" (in single or double quotes); the anchor's text is the value.

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace ox::chart {

enum class TParamClass { Action, Toggle, Menu, Edit };

struct TParamLine {
  QString label;     // text before the anchor
  QString key;       // href; empty for a plain line
  TParamClass cls = TParamClass::Action;
  QStringList choices;
  QString value;
  QString trailing;  // text after the anchor
  int parent = -1;   // parent line (trees); -1 at the top level
  QString oldValue;  // the value before the last change
};

class TParamList {
public:
  // Splits one markup line (see above). A line without an anchor is plain text.
  static TParamLine ParseLine(const QString &markup);
  // The markup of a line (the inverse of ParseLine).
  static QString LineMarkup(const TParamLine &line);

  void Clear();
  // Adds a line under parent (-1: top level); returns its index (from 0).
  int AddLine(const QString &markup, int parent = -1);
  int Count() const { return static_cast<int>(lines_.size()); }
  const TParamLine &Line(int index) const { return lines_.at(index); }
  // The first line whose key is key; -1 when none.
  int IndexOfKey(const QString &key) const;

  // Reads and writes a value by key, raising no event. Reading an unknown key gives an empty
  // text; writing one returns false.
  QString Parameter(const QString &key) const;
  bool SetParameter(const QString &key, const QString &value);
  // Puts back the value that the last change of key replaced (for a handler that refuses the
  // new value). Returns false for an unknown key.
  bool RestoreOldValue(const QString &key);

  // The user's actions. Click reports OnParamClick for any keyed line; a toggle then steps to
  // its next choice (after the last, the first) and reports the change. Choose sets a menu or
  // toggle value among its choices (false for a value not offered); Edit sets a typed value,
  // first offered to OnParamQuery, which may change it or refuse it (return false). A change
  // to a different value is reported by OnParamChanged with the old and the new value.
  bool Click(const QString &key);
  bool Choose(const QString &key, const QString &value);
  bool Edit(const QString &key, const QString &text);

  std::function<void(int line, const QString &key)> OnParamClick;
  std::function<void(int line, const QString &key, const QString &oldValue, const QString &newValue)> OnParamChanged;
  std::function<bool(int line, const QString &key, QString &value)> OnParamQuery;
  // Called after any change of the lines or values, for views.
  std::function<void()> OnUpdate;

private:
  void Change(int index, const QString &value);
  std::vector<TParamLine> lines_;
};

// The view of a parameter list: column 0 the label, column 1 the value (with the trailing
// text). A click on a value acts by its class: a toggle steps, a menu opens its choices, a typed
// value opens an input box, an action reports the click.
class TParamListBox : public QTreeWidget {
  Q_OBJECT
public:
  explicit TParamListBox(QWidget *parent = nullptr, bool tree = false);
  TParamList &List() { return list_; }
  // Rebuilds the rows from the list.
  void Refresh();
  // The row of a line (for tests and for scrolling to a line).
  QTreeWidgetItem *ItemOfLine(int line) const;
  // The prompt of the input box that asks for a typed value of a line: the owner's, when it set
  // one (the box then has no caption), else the line's label (also the box's caption).
  std::function<QString(const TParamLine &line)> QueryPrompt;
  QString PromptFor(const TParamLine &line) const;

protected:
  // Opening a menu or an input box; overridable so that a test can answer instead of the user.
  virtual bool AskChoice(const TParamLine &line, QString &value);
  virtual bool AskText(const TParamLine &line, QString &value);

private:
  void ItemClicked(QTreeWidgetItem *item, int column);
  TParamList list_;
  bool tree_;
  bool inClick_ = false;
  std::vector<QTreeWidgetItem *> rows_;
};

// The same as a tree: lines added with a parent show under it.
class TParamTreeview : public TParamListBox {
  Q_OBJECT
public:
  explicit TParamTreeview(QWidget *parent = nullptr) : TParamListBox(parent, true) {}
};

} // namespace ox::chart
