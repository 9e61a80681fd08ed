#pragma once
// The launcher table of the data window: one row per analysis command that opens a tab.
//
// Each row names the command's key (the column-selection key and the counter's kind), its menu
// entry and toolbar button (none for the statistics items), the condition on the counts of
// the selection (attributes, data, defects/subgroups), the tab title and whether the
// document's name goes before it, the window's caption and name (a fixed text, or a stem
// followed by the number of the tab just made) and the window class (its factory).

#include <span>
#include <string>

class QWidget;
class TAnalysisWindow;

struct TLauncher {
  const char *Key;
  const char *MenuCaption; // entry of "&Диаграми и методи"; null for the statistics items
  const char *MenuName;    // objectName of that entry
  const char *Button;      // toolbar button; null when none
  bool (*Condition)(int attributes, int data, int subgroups);
  const char *Title;
  bool WithPrefix; // the document's name and " : " before the title
  const char *Caption;
  const char *Name;
  bool NameWithTab; // Name followed by the tab's number
  TAnalysisWindow *(*Create)(QWidget *tab);
};

// The row of a key; null for a key without one.
const TLauncher *FindLauncher(const std::string &key);
// Every row, in menu order.
std::span<const TLauncher> Launchers();
