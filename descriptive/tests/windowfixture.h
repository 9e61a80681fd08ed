#pragma once
// What the descriptive windows' offscreen tests share: a data window that records its undo steps,
// a shell host, recorded messages and answered questions, and hidden analysis grids built by hand.

#include "Dlg.h"
#include "IniFiles.h"
#include "SysUtils.h"
#include "datatable.h"
#include "msgbox.h"
#include "shellhost.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oxtest {

// A data window: a real table whose undo steps and calls are recorded.
class FakeDataWindow : public IDataWriteTarget {
public:
  ox::TDataTable table{8, 40};
  std::vector<std::string> calls;
  struct Undo {
    std::string action;
    int a, b, c, d;
    std::vector<std::string> cells;  // the block's contents before the change
  };
  std::vector<Undo> undo;
  ox::TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override {
    calls.push_back("SaveUndo");
    Undo u{action, a, b, c, d, {}};
    for (int r = a; r <= b; ++r)
      for (int col = c; col <= d; ++col) u.cells.push_back(table.Grid().Cell(col, r));
    undo.push_back(u);
  }
  void SetFixedText() override {
    calls.push_back("SetFixedText");
    table.SetFixedText();
  }
  void MarkChangedAndRefresh() override {
    calls.push_back("MarkChanged");
    table.Changed = true;
  }
  // Restores the last undo step.
  void RunUndo() {
    const Undo &u = undo.back();
    size_t i = 0;
    for (int r = u.a; r <= u.b; ++r)
      for (int col = u.c; col <= u.d; ++col) table.Grid().SetCell(col, r, u.cells[i++]);
  }
};

class FakeHost : public IShellHost {
public:
  std::unique_ptr<vcl::TIniFile> ini;
  FakeDataWindow *data = nullptr;
  std::vector<QString> hints;
  QString helpPage;
  int disabled = 0;
  void DisableAllButtons() override { ++disabled; }
  void BindButton(TShellButton, const QString &hint, QObject *, std::function<void()>) override { hints.push_back(hint); }
  void SetHelpPage(const QString &pageName) override { helpPage = pageName; }
  void CloseActiveTab(int) override {}
  void RunCommand(TShellCommand) override {}
  vcl::TIniFile *IniFile() override { return ini.get(); }
  IDataWriteTarget *CurrentDataWindow() override { return data; }
};

class DescriptiveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    previousHost = SetShellHost(&host);
    SetMessageHandler([this](const TMessageRequest &r) {
      messages.push_back(r.Text);
      return static_cast<int>(mrOk);
    });
    SetDlgOptionsHandler([this](TDlgOptions &o) {
      questions.push_back(o);
      o.Result = answers.empty() ? QString() : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      if (!editAnswer.isEmpty()) o.EditText = editAnswer;
    });
  }
  void TearDown() override {
    SetShellHost(previousHost);
    SetMessageHandler({});
    SetDlgOptionsHandler({});
  }

  // A hidden grid: column 0 empty, row 0 the descriptors, values from row 1.
  std::shared_ptr<oxgrid::GridData> Grid(const std::vector<std::vector<std::string>> &columns) {
    auto g = std::make_shared<oxgrid::GridData>(static_cast<int>(columns.size()) + 3, 60, 1, 1);
    for (size_t c = 0; c < columns.size(); ++c)
      for (size_t r = 0; r < columns[c].size(); ++r) g->SetCell(static_cast<int>(c) + 1, static_cast<int>(r), columns[c][r]);
    return g;
  }
  std::vector<std::string> DataColumn(const std::vector<double> &values, const std::string &descriptor = "x;n;d;") {
    std::vector<std::string> col{descriptor};
    for (double v : values) col.push_back(vcl::FloatToStr(v));
    return col;
  }
  // Variant lists 1..count of consecutive columns from 1: attributes, then data, then subgroups.
  template <class W>
  static void SetVariantLists(W &w, int attributes, int data, int subgroups) {
    int col = 1;
    w.AttributeColumns = {0};
    w.DataColumns = {0};
    w.SubgroupColumns = {0};
    for (int i = 0; i < attributes; ++i) w.AttributeColumns << col++;
    for (int i = 0; i < data; ++i) w.DataColumns << col++;
    for (int i = 0; i < subgroups; ++i) w.SubgroupColumns << col++;
    w.AttributeCount = attributes;
    w.DataCount = data;
    w.SubgroupCount = subgroups;
  }

  FakeHost host;
  IShellHost *previousHost = nullptr;
  std::vector<QString> messages;
  std::vector<TDlgOptions> questions;
  std::vector<QString> answers;
  QString editAnswer;
};

}  // namespace oxtest
