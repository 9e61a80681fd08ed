#pragma once
// Column selection for the analysis launch: the rules of the dialog "Избор на колони" without
// its widgets.
//
// Three groups, each with a chosen and an offered list (0: "Признак" - ListBox1 / ListBox4,
// 1: "Дефект" - ListBox2 / ListBox5, 2: "Данни" - ListBox3 / ListBox6). An item is the column
// number, ":" and the column name; a name holding "$" is cut after it and the item stands for
// the stacked group (IsStackMember), offered once with the number of its first column. The key
// of the analysis (e.g. "histogram", "regression", "agreement") selects captions, offers,
// checks and the mapping of the groups to the result lists A (attributes), B (data) and
// C (defects or subgroups). Every column chosen after the first must have the length of the
// first one (the length lock).

#include "datatable.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {

class TColSelLogic {
public:
  // Reads descriptors and cells of the table (which must outlive the object) and fills the
  // offered lists. kind is compared exactly, case included.
  TColSelLogic(std::string kind, const TDataTable &table);

  struct GroupLook {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
    bool ListsVisible = true; // the two lists of the group (hidden for the model-plot keys)
  };
  // Captions and states of the three groups for the key.
  const GroupLook &Look(int group) const { return look_[group]; }

  const std::vector<std::string> &Chosen(int group) const { return chosen_[group]; }
  const std::vector<std::string> &Offered(int group) const { return offered_[group]; }

  // The message shown when nothing at all is offered ("" otherwise).
  std::string NothingOfferedMessage() const;

  // Moves an offered item of the group into its chosen list (nothing when it is not offered);
  // the first item chosen sets the length lock. Returns false when nothing changed.
  bool Add(int group, const std::string &item);
  // Removes the chosen item at index from the group.
  bool Remove(int group, int index);
  // Rebuilds the offered lists (done by Add and Remove).
  void FillBoxes();
  // The columns that the length lock keeps out of the offered lists, each item with its length
  // (rows of one rater column for "agreement"), as the dialog shows them; "" when none.
  std::string LengthNotice() const;

  // "Приеми": runs the key's checks. Messages (errors and notes) are appended to messages in the
  // order shown. Returns true when the dialog closes; the result lists and counts are filled
  // whenever the checks of the key passed far enough (also after a failed subgroup check).
  bool Accept(std::vector<std::string> &messages);

  // Results (1-based table column numbers); for "agreement" NA is the rows of one rater column.
  std::vector<int> A, B, C;
  int NA = 0, NB = 0, NC = 0;

  // For the analyses that take factors and a response (regression, kriging, interpolation,
  // scatter, ANOVA, process dynamics): the message refusing a column chosen as both, "" when
  // there is none.
  std::string FactorResponseClash() const;

  // Length of a column (or of its stacked group) and its part count.
  void ColSize(int col, int &length, int &parts) const;
  // Field k of column col's descriptor (0: field count; "-1" past the last; -1 pseudo column).
  std::string ColProp(int col, int k) const;

  bool LengthLocked = false;
  int LockedLength = 0;
  int LockedPartLength = 0;

private:
  bool IsData(int col) const;
  std::string Item(int col, bool full) const;
  static std::string ItemKey(const std::string &item);
  static int ItemColumn(const std::string &item);
  static bool Holds(const std::vector<std::string> &list, const std::string &item);
  std::vector<int> Numbers(int group) const;
  bool SubgroupCheck(std::vector<std::string> &messages) const;

  std::string kind_;
  const TDataTable &table_;
  int lastColumn_ = 0;
  GroupLook look_[3];
  std::vector<std::string> chosen_[3], offered_[3];
  std::vector<std::pair<std::string, int>> lengthHidden_;  // items not offered for their length
};

} // namespace ox

#include <QDialog>

class QLabel;
class QListWidget;
class QGroupBox;

// The dialog "Избор на колони" over TColSelLogic. Controls keep their names: GroupBox1..3,
// ListBox1..6 (1..3 chosen, 4..6 offered), BitBtn1..6 (add/remove per group), Button1 "Приеми",
// Button2 "Откажи"; LengthNote (shown only when it has something to say) names the columns the
// length lock keeps out of the lists. Messages go through ShowMessage (by default the workbench's
// message box, captioned with the application's title).
class TColSelForm : public QDialog {
  Q_OBJECT
public:
  TColSelForm(const std::string &kind, const ox::TDataTable &table, QWidget *parent = nullptr);
  ox::TColSelLogic &Logic() { return logic_; }
  std::function<void(const std::string &)> ShowMessage;

  // Shows the "nothing offered" message when it applies (done when the dialog is shown).
  void FormActivate();
  void Button1Click(); // "Приеми"
  void Button2Click(); // "Откажи": empty results, close
  void AddSelected(int group);
  void RemoveSelected(int group);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Refresh();
  ox::TColSelLogic logic_;
  QGroupBox *groups_[3] = {};
  QListWidget *chosen_[3] = {}, *offered_[3] = {};
  QLabel *LengthNote = nullptr;
};

namespace ox {

// Asks for the columns of an analysis: shows the dialog modally and returns the three result
// lists (1-based table columns) and their counts; a cancelled dialog gives empty lists. For
// "agreement" nA is the number of rows of one rater column.
void SelectColumns(const std::string &kind, const TDataTable &table, std::vector<int> &A, std::vector<int> &B,
                   std::vector<int> &C, int &nA, int &nB, int &nC, QWidget *parent = nullptr);

} // namespace ox
