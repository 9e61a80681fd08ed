// The script editor of the main window, offscreen: open, run, error lines, stop, save.

#include "Main.h"
#include "TawScriptControl.h"
#include "oxcom.h"
#include "scripteditor.h"
#include "shell_fixture.h"

#include <functional>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace {

class ScriptEditorTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    ed = main->ScriptEditor;
    ASSERT_NE(ed, nullptr);
    ed->ShowScriptError = [this](const oxscript::ScriptErrorInfo &e) { errors.push_back(e); };
  }
  void SetText(const QString &text) { ed->Memo1->setPlainText(text); }
  bool Modified() const { return ed->Label1->property("modified").toBool(); }
  oxgrid::GridData &Grid() { return d->Table().Odata; }

  TScriptEditor *ed = nullptr;
  std::vector<oxscript::ScriptErrorInfo> errors;
};

} // namespace

TEST_F(ScriptEditorTest, TemplateAndPanel) {
  EXPECT_EQ(ed->Memo1->toPlainText(), QStringLiteral("'script language = VBscript\nfunction Main()\n\nend function"));
  EXPECT_EQ(ed->Label1->text(), QStringLiteral("unsaved.oxscript"));
  EXPECT_FALSE(Modified());
  // The Script button shows the panel exactly while it is down.
  QToolButton *button = main->Button(QStringLiteral("ScriptButton"));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(main->ScriptPanel->isVisibleTo(main));
  button->click();
  EXPECT_TRUE(main->ScriptPanel->isVisibleTo(main));
  EXPECT_TRUE(main->HelpPage.endsWith(QStringLiteral("data-scripts.htm")));
  button->click();
  EXPECT_FALSE(main->ScriptPanel->isVisibleTo(main));
  EXPECT_TRUE(main->HelpPage.endsWith(QStringLiteral("dataform1.html")));
  // The template runs Main and does nothing else.
  ed->ExecuteScriptButtonClick();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ed->ScriptFunctionName, QStringLiteral("Main"));
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
}

TEST_F(ScriptEditorTest, RunFillsAColumnAsOneUndoStep) {
  const QString path = root + QStringLiteral("/fill.oxscript");
  oxtest::WriteFile(path.toStdString(),
                    vcl::Utf8ToCp1251("'script language = VBscript\r\n"
                                     "' Квадратите на 1..10 в колона B\r\n"
                                     "function Fill()\r\n"
                                     "  for i = 1 to 10\r\n"
                                     "    ox_CELLNUM(i, 2) = i * i\r\n"
                                     "  next\r\n"
                                     "  ox_print \"готово\"\r\n"
                                     "end function\r\n"));
  ed->ChooseOpenFileName = [&] { return path; };
  ed->ScriptLoadButtonClick();
  EXPECT_EQ(ed->Label1->text(), path);
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(ed->Memo1->toPlainText().contains(QStringLiteral("Квадратите")));
  ed->ExecuteScriptButtonClick();
  ASSERT_TRUE(errors.empty()) << errors[0].description.toStdString();
  EXPECT_EQ(ed->ScriptFunctionName, QStringLiteral("Fill"));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Grid().Cell(2, i + 1), std::to_string(i * i)) << i;
  EXPECT_EQ(ed->Memo2->toPlainText(), QStringLiteral("готово"));
  ASSERT_EQ(d->UndoStore().UndoCount(), 1);
  EXPECT_TRUE(d->Changed());
  d->Undo();
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Grid().Cell(2, i + 1), "") << i;
  // The editor's own undo brings back the text that Open replaced.
  ed->ScriptUndoButtonClick();
  EXPECT_TRUE(ed->Memo1->toPlainText().startsWith(QStringLiteral("'script language = VBscript\nfunction Main()")));
}

TEST_F(ScriptEditorTest, ErrorsAreShownWithTheirLines) {
  struct Case {
    const char *code;
    int line;
    int number;
  } cases[] = {
      // A run-time error: the line counts the declaration line, which the engine never sees.
      {"'script language = VBscript\nfunction Main()\n  x = 1\n  y = x / 0\nend function", 4, 11},
      {"'script language = VBscript\nfunction Main()\n  x = (1 +\nend function", 3, 1023},
      // No function declared: "main" is called, and its absence is shown.
      {"' nothing declared\nx = 1", 0, 35},
  };
  for (const Case &c : cases) {
    errors.clear();
    SetText(QString::fromUtf8(c.code));
    ed->ExecuteScriptButtonClick();
    ASSERT_EQ(errors.size(), 1u) << c.code;
    if (c.line) {
      EXPECT_EQ(errors[0].line, c.line) << c.code;
    }
    if (c.number) {
      EXPECT_EQ(errors[0].number, c.number) << c.code;
    }
    EXPECT_FALSE(ed->Running());
  }
  EXPECT_TRUE(ReadText(main->LogFileName).contains(QStringLiteral("error: l_res := script.CallFunction(ScriptFunctionName, []);")));
  // JScript declared in the head runs in JScript.
  errors.clear();
  SetText(QStringLiteral("// script language = \"JScript\"\nfunction Main() { ox_CELLSTR(1, 1, 'js'); }"));
  ed->ExecuteScriptButtonClick();
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].description.toStdString());
  EXPECT_EQ(Grid().Cell(1, 2), "js");
  // An unknown language: the message, and the run goes on in the previous language.
  SetText(QStringLiteral("'script language = Perl\nfunction Main()\nend function"));
  ed->ExecuteScriptButtonClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("perl не е инсталиран на този компютър."))) << messages.join('|').toStdString();
}

TEST_F(ScriptEditorTest, StopEndsARunningScript) {
  // Whatever the script is doing when "Спри" is pressed: a loop of statements, or a built-in
  // function of JScript working on a huge array (which runs in the engine's own code).
  struct Case {
    const char *name, *code;
    int line;            // of the statement stopped (0: not known)
    const char *written; // by its first statement into the first cell
  } cases[] = {
      {"VBScript loop", "function Main()\n  ox_CELLNUM(1, 1) = 1\n  do\n    x = x + 1\n  loop\nend function", 4, "1"},
      {"JScript loop", "// script language = JScript\nfunction Main() {\n  ox_CELLNUM(1, 1, 2);\n  for (;;) {}\n}", 0, "2"},
      {"JScript built-in", "// script language = JScript\nfunction Main() {\n  ox_CELLNUM(1, 1, 3);\n  return new Array(2e8).fill(0).length;\n}", 0, "3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    SetText(QString::fromUtf8(c.code));
    // Pressed while the script lets events through, once its first statement has written the
    // cell (so it is inside the loop or the built-in). A stop honoured at once lets no further
    // events through; one the script does not look at runs on for minutes, pump after pump.
    int pumpsAtClick = -1;
    std::function<void()> watch = [&] {
      if (ed->Running() && Grid().Cell(1, 2) == c.written) {
        EXPECT_FALSE(ed->RunButton->isEnabled());
        // A second run is refused while one runs.
        ed->ExecuteScriptButtonClick();
        ed->StopButton->click();
        pumpsAtClick = ed->Pumps();
      } else if (ed->Running()) {
        QTimer::singleShot(0, ed, watch);
      }
    };
    const int undoSteps = d->UndoStore().UndoCount();
    QTimer::singleShot(0, ed, watch);
    ed->ExecuteScriptButtonClick();
    ASSERT_GE(pumpsAtClick, 0);
    EXPECT_LE(ed->Pumps() - pumpsAtClick, 1);
    EXPECT_FALSE(ed->Running());
    EXPECT_TRUE(ed->RunButton->isEnabled());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, oxscript::kErrInterrupted);
    if (c.line) {
      EXPECT_EQ(errors[0].line, c.line);
    }
    // What it wrote before it was stopped is one undo step.
    EXPECT_EQ(Grid().Cell(1, 2), c.written);
    EXPECT_EQ(d->UndoStore().UndoCount(), undoSteps + 1);
  }
}

TEST_F(ScriptEditorTest, SavingKeepsThePreviousCopy) {
  const QString path = root + QStringLiteral("/s.oxscript");
  ed->ChooseSaveFileName = [&] { return path; };
  SetText(QStringLiteral("' първа\nfunction Main()\nend function"));
  EXPECT_TRUE(Modified());
  ed->ScriptSaveButtonClick();
  EXPECT_FALSE(Modified());
  EXPECT_EQ(ed->Label1->text(), path);
  EXPECT_EQ(oxtest::ReadFile(path.toStdString()), vcl::Utf8ToCp1251("' първа\nfunction Main()\nend function\n"));
  // Saving again keeps the previous good copy as ".bak"; a text beyond code page 1251 is UTF-8.
  SetText(QStringLiteral("' втора ∑\nfunction Main()\nend function"));
  ed->ScriptSaveButtonClick();
  EXPECT_EQ(oxtest::ReadFile(path.toStdString()), "\xEF\xBB\xBF' втора ∑\nfunction Main()\nend function\n");
  EXPECT_EQ(oxtest::ReadFile((path + ".bak").toStdString()), vcl::Utf8ToCp1251("' първа\nfunction Main()\nend function\n"));
  // Both read back as written.
  ASSERT_TRUE(ed->LoadFile(path));
  EXPECT_EQ(ed->Memo1->toPlainText(), QStringLiteral("' втора ∑\nfunction Main()\nend function"));
  // A folder that cannot be written (not for the superuser): a message, and the file as it was.
  if (::geteuid() != 0) {
    const QString locked = root + QStringLiteral("/locked");
    QDir().mkpath(locked);
    oxtest::WriteFile((locked + "/k.oxscript").toStdString(), "old");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    messages.clear();
    EXPECT_FALSE(ed->SaveFile(locked + QStringLiteral("/k.oxscript")));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(oxtest::ReadFile((locked + "/k.oxscript").toStdString()), "old");
  }
  // A file too large to be a script is refused.
  const QString big = root + QStringLiteral("/big.oxscript");
  oxtest::WriteFile(big.toStdString(), std::string(TScriptEditor::kMaxScriptBytes + 1, 'x'));
  messages.clear();
  EXPECT_FALSE(ed->LoadFile(big));
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(ed->Memo1->toPlainText(), QStringLiteral("' втора ∑\nfunction Main()\nend function"));
}
