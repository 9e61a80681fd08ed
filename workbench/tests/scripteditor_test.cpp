// The script editor of the main window, offscreen: open, run, error lines, stop, save.

#include "Main.h"
#include "TawScriptControl.h"
#include "oxcom.h"
#include "scripteditor.h"
#include "shell_fixture.h"

#include <functional>
#include <string>
#include <vector>
#include <QLabel>
#include <QTextCursor>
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

// "Нов" and "Отвори" replace the text as one editor step: Undo brings back the text and with it
// its label (its file's name, changed or not), whatever came before; Redo the replacing text
// and its own label.
TEST_F(ScriptEditorTest, UndoBringsBackTheTextWithItsFileName) {
  const QString a = root + QStringLiteral("/a.oxscript"), b = root + QStringLiteral("/b.oxscript");
  oxtest::WriteFile(a.toStdString(), "function A()\r\nend function\r\n");
  oxtest::WriteFile(b.toStdString(), "function B()\r\nend function\r\n");
  const QString templateText = ed->Memo1->toPlainText();
  const QString unsaved = QStringLiteral("unsaved.oxscript");
  struct Label {
    QString text, name;
    bool modified;
  };
  auto now = [&] { return Label{ed->Memo1->toPlainText(), ed->Label1->text(), Modified()}; };
  auto expectLabel = [&](const Label &want) {
    const Label got = now();
    EXPECT_EQ(got.text.toStdString(), want.text.toStdString());
    EXPECT_EQ(got.name.toStdString(), want.name.toStdString());
    EXPECT_EQ(got.modified, want.modified);
    EXPECT_EQ(ed->FileName.toStdString(), want.name.toStdString());
  };
  auto open = [&](const QString &path) {
    ed->ChooseOpenFileName = [path] { return path; };
    ed->ScriptLoadButtonClick();
  };
  struct Step {
    const char *name;
    std::function<void()> act;
    std::function<Label()> expected;
  };
  Label openedA, editedA;
  const std::vector<Step> steps = {
      {"open a", [&] { open(a); }, [&] { return Label{QStringLiteral("function A()\nend function"), a, false}; }},
      {"new", [&] { ed->NewButton->click(); }, [&] { return Label{templateText, unsaved, false}; }},
      {"undo the new", [&] { ed->UndoButton->click(); }, [&] { return Label{QStringLiteral("function A()\nend function"), a, false}; }},
      {"redo the new", [&] { ed->Memo1->redo(); }, [&] { return Label{templateText, unsaved, false}; }},
      {"undo again", [&] { ed->UndoButton->click(); }, [&] { return Label{QStringLiteral("function A()\nend function"), a, false}; }},
      // An edited text keeps its name, changed; "Нов" over it and Undo bring both back.
      {"edit a", [&] { ed->Memo1->moveCursor(QTextCursor::End); ed->Memo1->insertPlainText(QStringLiteral("\n' x")); },
       [&] { return Label{QStringLiteral("function A()\nend function\n' x"), a, true}; }},
      {"new over the edit", [&] { ed->NewButton->click(); }, [&] { return Label{templateText, unsaved, false}; }},
      {"undo over the edit", [&] { ed->UndoButton->click(); },
       [&] { return Label{QStringLiteral("function A()\nend function\n' x"), a, true}; }},
      // "Отвори" over a new text, and Undo.
      {"new", [&] { ed->NewButton->click(); }, [&] { return Label{templateText, unsaved, false}; }},
      {"open b", [&] { open(b); }, [&] { return Label{QStringLiteral("function B()\nend function"), b, false}; }},
      {"undo the open", [&] { ed->UndoButton->click(); }, [&] { return Label{templateText, unsaved, false}; }},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    expectLabel(s.expected());
  }
}

// A script file is read by one rule in the editor and as a script model's file: UTF-8 with or
// without a byte-order mark (a file of another editor), or code page 1251. What the editor saves
// reads back as it was, also a text whose 1251 bytes would form UTF-8.
TEST_F(ScriptEditorTest, AScriptFileReadsAlikeInEveryEncoding) {
  const QString text = QStringLiteral("' Площ в м²\nfunction Main()\n  ox_print \"Готово\"\nend function");
  const std::string utf8 = text.toStdString() + "\n";
  struct Case {
    const char *name;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8 without a byte-order mark", utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"code page 1251", vcl::Utf8ToCp1251(QString(text).replace(QStringLiteral("²"), QStringLiteral("2")).toStdString() + "\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = root + QStringLiteral("/enc.oxscript");
    oxtest::WriteFile(path.toStdString(), c.bytes);
    ASSERT_TRUE(ed->LoadFile(path));
    const QString expected = QString::fromStdString(vcl::TextFileToUtf8(c.bytes)).chopped(1);
    EXPECT_TRUE(ed->Memo1->toPlainText().startsWith(QStringLiteral("' Площ в м"))) << ed->Memo1->toPlainText().toStdString();
    EXPECT_EQ(ed->Memo1->toPlainText().toStdString(), expected.toStdString());
    // The run prints the Cyrillic text as written.
    ed->Memo2->clear();
    ed->ExecuteScriptButtonClick();
    ASSERT_TRUE(errors.empty()) << errors[0].description.toStdString();
    EXPECT_EQ(ed->Memo2->toPlainText(), QStringLiteral("Готово"));
  }
  // The same rule for a script model's file: its text "Готово" has six letters.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = c.bytes.substr(0, c.bytes.find('\n') + 1);
    oxtest::WriteFile("len.oxscript", head + (c.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || c.bytes == utf8
                                                    ? std::string("Function Main()\n  ox_RESULT(1) = Len(\"Готово\")\nEnd Function\n")
                                                    : vcl::Utf8ToCp1251("Function Main()\n  ox_RESULT(1) = Len(\"Готово\")\nEnd Function\n")));
    oxgrid::GridData &g = Grid();
    d->Table().ColumnDescriptors[1] = "len;m;";
    const std::vector<std::string> lines = {"type = script", "nvars = 1", "scriptfile = len.oxscript"};
    for (size_t k = 0; k < lines.size(); ++k) g.SetCell(1, 2 + static_cast<int>(k), lines[k]);
    d->Table().ShowNames();
    d->Table().RefreshUsedRange();
    g.SetCell(5, 2, "=MODEL(\"" + g.Cell(1, 0) + "\";0)");
    d->Table().Engine().Recalculate();
    const oxgrid::Value v = d->Table().Engine().CellValue(5, 2);
    ASSERT_TRUE(v.IsNumber()) << d->Table().Engine().CellNote(5, 2);
    EXPECT_EQ(v.num, 6);
  }
  // "Г—" in 1251 is the two bytes of "×" in UTF-8: saved in UTF-8 with a byte-order mark, it reads
  // back as "Г—".
  const QString path = root + QStringLiteral("/g.oxscript");
  ed->Memo1->setPlainText(QStringLiteral("' Г—\nfunction Main()\nend function"));
  ASSERT_TRUE(ed->SaveFile(path));
  ASSERT_TRUE(ed->LoadFile(path));
  EXPECT_EQ(ed->Memo1->toPlainText(), QStringLiteral("' Г—\nfunction Main()\nend function"));
}
