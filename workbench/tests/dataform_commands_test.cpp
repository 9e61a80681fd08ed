// The data window's document commands on a started workbench: the save dialog's filters, the
// File menu's shortcuts, the working folder after an open, the progress of a long import, the
// start page's toolbar, and Qt's own dialogs in Bulgarian.
#include "shell_fixture.h"

#include "GridView.h"
#include "IniFiles.h"
#include "datadocs.h"
#include "dataformunit.h"
#include "modelhandoff.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

#include <set>

namespace {

// Runs act on the next modal dialog as soon as it shows.
void OnNextModal(std::function<void(QWidget *)> act) {
  auto *timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

// The next save dialog: picks the filter of an extension, types the name and accepts.
void AnswerSaveDialog(const char *extension, const QString &name) {
  OnNextModal([=](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("SaveDialog1"));
    QString filter;
    for (const TSaveFilter &f : SaveDialogFilters())
      if (QLatin1String(f.Extension) == QLatin1String(extension)) filter = QString::fromUtf8(f.Text);
    ASSERT_TRUE(dialog->nameFilters().contains(filter)) << extension;
    dialog->selectNameFilter(filter);
    dialog->selectFile(name);
    static_cast<QDialog *>(dialog)->accept(); // the dialog's own accept, as its button does
  });
}

QAction *MenuAction(QMenuBar *bar, const QString &text) {
  for (QAction *top : bar->actions())
    if (QMenu *menu = top->menu())
      for (QAction *a : menu->actions())
        if (a->text() == text) return a;
  return nullptr;
}

} // namespace

class DocumentCommandsTest : public DataTabTest {
protected:
  void TypeCell(int col, int row, const QString &text) {
    auto *m = d->GridView()->Model();
    ASSERT_TRUE(m->setData(m->IndexOf(col, row), text, Qt::EditRole));
  }
  // The main window active, so that the merged menu's shortcuts reach it.
  void Activate() {
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  }
};

// Every format of the save dialog: a name typed without an extension gets the chosen filter's;
// native documents rename the window, exports leave its name.
TEST_F(DocumentCommandsTest, SaveAsWritesTheFormatOfTheChosenFilter) {
  TypeCell(1, 2, QStringLiteral("4"));
  TypeCell(2, 2, QStringLiteral("проба"));
  ASSERT_EQ(SaveDialogFilters().size(), 7u);
  for (const TSaveFilter &f : SaveDialogFilters()) {
    const QString ext = QString::fromLatin1(f.Extension);
    const QString typed = root + QStringLiteral("/doc_") + ext;
    const QString written = typed + QLatin1Char('.') + ext;
    const QString tabBefore = tabs->tabText(1);
    AnswerSaveDialog(f.Extension, typed);
    ASSERT_TRUE(d->SaveAsClick()) << f.Extension << messages.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(written)) << f.Extension;
    const bool native = ext == QLatin1String("oxl") || ext == QLatin1String("oxt");
    EXPECT_EQ(tabs->tabText(1), native ? QFileInfo(written).fileName() : tabBefore) << f.Extension;
    if (ext == QLatin1String("htm") || ext == QLatin1String("asc")) continue; // written only
    ox::TDataTable back;
    std::string error;
    ASSERT_TRUE(ox::OpenDataFile(back, written.toStdString(), error)) << f.Extension << error;
    EXPECT_EQ(back.Odata.Cell(1, 2), "4") << f.Extension;
    EXPECT_EQ(back.Odata.Cell(2, 2), "проба") << f.Extension;
  }
  // The names: a typed extension the window saves stays whatever the filter, any other name
  // gets the filter's added; the dialog offers a caption under the preset filter's extension.
  const std::pair<QString, QString> written[] = {
      {ExtensionForFilterIndex(QStringLiteral("/a.b/Таблица - 1"), 2), QStringLiteral("/a.b/Таблица - 1.oxt")},
      {ExtensionForFilterIndex(QStringLiteral("/a/x.txt.oxl"), 7), QStringLiteral("/a/x.txt.oxl")},
      {ExtensionForFilterIndex(QStringLiteral("/a/doc.TXT"), 1), QStringLiteral("/a/doc.TXT")},
      {ExtensionForFilterIndex(QStringLiteral("/a/Проба 1.5"), 1), QStringLiteral("/a/Проба 1.5.oxl")},
      {ExtensionForFilterIndex(QStringLiteral("/a/x.v2"), 0), QStringLiteral("/a/x.v2")},
      {OfferedSaveName(QStringLiteral("data.csv"), 1), QStringLiteral("data.oxl")},
      {OfferedSaveName(QStringLiteral("Таблица - 1"), 1), QStringLiteral("Таблица - 1.oxl")},
      {OfferedSaveName(QStringLiteral("x.v2"), 2), QStringLiteral("x.v2.oxt")},
  };
  for (const auto &[got, expected] : written) EXPECT_EQ(got, expected);
}

// A save writes the name the user typed, or asks by name before it replaces another: a document
// doc.oxl and its backup doc.oxl.bak stay as they were, whatever is typed over them. "No" to the
// question goes back to the dialog (cancelled here).
TEST_F(DocumentCommandsTest, SaveAsReplacesOnlyAFileTheUserNamed) {
  TypeCell(1, 2, QStringLiteral("4"));
  const QString native = root + QStringLiteral("/doc.oxl"), backup = native + QStringLiteral(".bak");
  oxtest::WriteFile(native.toStdString(), "native");
  oxtest::WriteFile(backup.toStdString(), "backup");
  // A question, the program's or the dialog's own, is noted and answered "No".
  SetMessageHandler([this](const TMessageRequest &r) {
    messages << r.Text;
    if (!(r.Buttons & mbYes)) return int(mrOk);
    OnNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    return int(mrNo);
  });
  QTimer dialogsOwn;
  dialogsOwn.setInterval(5);
  QObject::connect(&dialogsOwn, &QTimer::timeout, [this] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      messages << box->text();
      box->done(QMessageBox::No);
      OnNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    }
  });
  dialogsOwn.start();
  const struct {
    const char *filter, *typed, *written;
    bool asked;
  } cases[] = {
      {"oxl", "doc.txt", "doc.txt", false},   // a typed extension the window saves stays
      {"oxl", "doc.v2", "doc.v2.oxl", false}, // another one gets the filter's added
      {"csv", "doc", "doc.csv", false},
      {"oxl", "doc", "doc.oxl", true},        // the file written is there: asked about it
      {"csv", "doc.oxl", "doc.oxl", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.typed);
    messages.clear();
    const QString written = root + QLatin1Char('/') + QString::fromUtf8(c.written);
    AnswerSaveDialog(c.filter, root + QLatin1Char('/') + QString::fromUtf8(c.typed));
    EXPECT_EQ(d->SaveAsClick(), !c.asked);
    const QStringList questions = messages.filter(QStringLiteral("вече съществува"));
    if (c.asked)
      EXPECT_EQ(questions, QStringList{QStringLiteral("Файлът %1 вече съществува.\nЖелаете ли да го замените?").arg(written)});
    else
      EXPECT_TRUE(questions.isEmpty() && QFileInfo::exists(written)) << questions.join('|').toStdString();
    EXPECT_EQ(oxtest::ReadFile(native.toStdString()), "native");
    EXPECT_EQ(oxtest::ReadFile(backup.toStdString()), "backup");
  }
}

// "Запиши данните" (F2) of a CSV opened from another folder than the one the save dialog saw
// last: the dialog opens in the document's folder with the native name there, and the other
// folder gets nothing.
TEST_F(DocumentCommandsTest, SavingAnOpenedTextStartsInItsFolder) {
  const QString other = root + QStringLiteral("/other"), project = root + QStringLiteral("/project");
  QDir().mkpath(other);
  QDir().mkpath(project);
  TypeCell(1, 2, QStringLiteral("1"));
  AnswerSaveDialog("oxl", other + QStringLiteral("/first.oxl"));
  ASSERT_TRUE(d->SaveAsClick());
  oxtest::WriteFile((project + QStringLiteral("/data.csv")).toStdString(), "x,y\r\n1,2\r\n");
  ASSERT_TRUE(d->OpenDataFile(project + QStringLiteral("/data.csv")));
  QDir::setCurrent(other);
  QString folder, offered;
  OnNextModal([&](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    folder = dialog->directory().absolutePath();
    offered = dialog->selectedFiles().value(0);
    static_cast<QDialog *>(dialog)->accept();
  });
  EXPECT_TRUE(d->SaveClick()) << messages.join('|').toStdString();
  EXPECT_EQ(folder, project);
  EXPECT_EQ(offered, project + QStringLiteral("/data.oxl"));
  EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/data.oxl")));
  EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/data.oxl")));
}

// The File menu of the data window, merged into the main window: F2 saves, Shift+F2 asks for a
// name, F3 makes a new table, F4 opens one.
TEST_F(DocumentCommandsTest, FileMenuShortcutsWorkInTheMergedMenu) {
  const std::pair<const char *, QKeySequence> items[] = {{"&Запиши данните", QKeySequence(Qt::Key_F2)},
                                                         {"Запиши под друго име ...", QKeySequence(Qt::SHIFT | Qt::Key_F2)},
                                                         {"&Нов", QKeySequence(Qt::Key_F3)},
                                                         {"&Отвори", QKeySequence(Qt::Key_F4)}};
  for (const auto &[text, keys] : items) {
    QAction *a = MenuAction(main->tmm, QString::fromUtf8(text));
    ASSERT_NE(a, nullptr) << text;
    EXPECT_EQ(a->shortcut(), keys) << text;
  }
  Activate();
  // F2 on a new table asks for a name and saves there.
  TypeCell(1, 2, QStringLiteral("7"));
  const QString file = root + QStringLiteral("/f2.oxl");
  int asked = 0;
  d->ChooseSaveFileName = [&] {
    ++asked;
    return file;
  };
  QTest::keyClick(main, Qt::Key_F2);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_FALSE(d->Changed());
  // F2 on the saved document writes it again; Shift+F2 asks anew.
  TypeCell(1, 3, QStringLiteral("8"));
  QTest::keyClick(main, Qt::Key_F2);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(d->Changed());
  QTest::keyClick(main, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(asked, 2);
  // F3: a new table; F4: a new table and the open dialog (cancelled here).
  const int before = tabs->count();
  QTest::keyClick(main, Qt::Key_F3);
  EXPECT_EQ(tabs->count(), before + 1);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  bool openDialog = false;
  OnNextModal([&](QWidget *w) {
    openDialog = qobject_cast<QFileDialog *>(w) != nullptr;
    w->close();
  });
  Activate();
  QTest::keyClick(main, Qt::Key_F4);
  EXPECT_TRUE(openDialog);
  EXPECT_EQ(tabs->count(), before + 2);
}

// Opening a document makes its folder the working folder and "DefaultDir"; with
// "ChangeDefDirOnFileOpen" = 0 the folder stays.
TEST_F(DocumentCommandsTest, OpeningADocumentMovesTheWorkingFolder) {
  const QString first = root + QStringLiteral("/първа"), second = root + QStringLiteral("/втора");
  QDir().mkpath(first);
  QDir().mkpath(second);
  for (const QString &folder : {first, second}) {
    ox::TDataTable t;
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, (folder + QStringLiteral("/d.oxl")).toStdString(), false, notices, error)) << error;
  }
  main->HandleDroppedFiles({first + QStringLiteral("/d.oxl")});
  EXPECT_EQ(QDir::currentPath(), first);
  EXPECT_EQ(main->WorkDir, first + QLatin1Char('/'));
  EXPECT_EQ(main->OIniFile->ReadString("General", "DefaultDir", ""), (first + QLatin1Char('/')).toStdString());
  main->OIniFile->WriteInteger("General", "ChangeDefDirOnFileOpen", 0);
  main->HandleDroppedFiles({second + QStringLiteral("/d.oxl")});
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("d.oxl"));
  EXPECT_EQ(QDir::currentPath(), first);
  EXPECT_EQ(main->OIniFile->ReadString("General", "DefaultDir", ""), (first + QLatin1Char('/')).toStdString());
}

// A long text import shows the main window's progress bar, which counts the lines and goes
// away at the end.
TEST_F(DocumentCommandsTest, LongTextImportShowsProgress) {
  std::string text;
  for (int i = 0; i < 1204; ++i) text += std::to_string(i) + "\t" + std::to_string(i % 7) + "\t\r\n";
  const QString file = root + QStringLiteral("/дълъг.txt");
  oxtest::WriteFile(file.toStdString(), text);
  QList<int> values;
  int maximum = 0;
  bool shown = false;
  QObject::connect(main->dfprogress, &QProgressBar::valueChanged, [&](int v) {
    values << v;
    maximum = main->dfprogress->maximum();
    shown = shown || main->dfprogress->isVisible();
  });
  // A model posted meanwhile, whose import comes due while the file loads, lands in the loaded
  // table.
  QObject::connect(main->dfprogress, &QProgressBar::valueChanged, [&](int v) {
    if (v != 500) return;
    ox::TModelHandoffQueue::Instance().Post({"Type = Regression", "nvars = 1", "b1 = 2"});
    if (auto *loading = tabs->widget(tabs->count() - 1)->findChild<TDataform *>()) loading->Timer1Timer();
  });
  RunQueued(1); // the first data window's own import is over before the drop
  main->HandleDroppedFiles({file});
  EXPECT_EQ(values, (QList<int>{500, 1000, 1204}));
  EXPECT_EQ(maximum, 1204);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(main->dfprogress->isVisible());
  TDataform *opened = tabs->widget(tabs->count() - 1)->findChild<TDataform *>();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Table().Odata.Cell(1, 1203), "1201");
  ASSERT_TRUE(WaitUntil([&] { return ox::TModelHandoffQueue::Instance().Empty(); }));
  EXPECT_EQ(ox::GetDescriptorField(opened->Table().Descriptor(3), 2), "m");
  EXPECT_EQ(opened->Table().Odata.Cell(3, 2), "nvars = 1");
}

// On the start page only the buttons that do something are enabled; a button bound by a data
// window is disabled again when that window goes.
TEST_F(DocumentCommandsTest, StartPageEnablesOnlyButtonsThatWork) {
  auto enabled = [&] {
    std::set<QString> names;
    for (QToolButton *b : main->AdvToolBar1->findChildren<QToolButton *>()) {
      QAction *slot = main->AdvToolBar1->findChild<QAction *>(b->objectName() + QStringLiteral("Action"));
      if (slot && slot->isVisible() && b->isEnabled()) names.insert(b->objectName());
    }
    return names;
  };
  EXPECT_TRUE(main->Button(QStringLiteral("DistButton"))->isEnabled()); // bound by the data window
  QPointer<QWidget> tab = tabs->widget(1);
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return tab.isNull() && !main->TimerMenuUpdate->isActive(); }));
  main->FormActivate();
  EXPECT_EQ(enabled(), (std::set<QString>{"NewButton", "OpenButton", "SettingsButton", "HelpButton"}));
  // A fresh main window before any activation: the same, and the design button of its own.
  TMainForm fresh;
  std::set<QString> names;
  for (QToolButton *b : fresh.AdvToolBar1->findChildren<QToolButton *>())
    if (b->property("Reset").isValid() && b->isEnabled()) names.insert(b->objectName());
  EXPECT_EQ(names, (std::set<QString>{"NewButton", "OpenButton", "SettingsButton", "DOEButton", "HelpButton"}));
}

// Qt's own dialogs speak Bulgarian once the translation is installed.
TEST(QtTranslation, StandardButtonsSpeakBulgarian) {
  ASSERT_TRUE(InstallQtTranslation(*qApp));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отказ"));
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto *buttons = dialog.findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отказ"));
  for (QTranslator *t : qApp->findChildren<QTranslator *>()) QCoreApplication::removeTranslator(t);
}
