// The question dialog, the information pop-up, the settings dialog and the about box.
#include "shell_fixture.h"

#include "About.h"
#include "Cp1251.h"
#include "IniFiles.h"
#include "SetUnit.h"
#include "balloonche.h"
#include "buildstamp.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// Answers the next modal question dialog: types text into the number field, sets the tick box
// and presses the button with the given caption (an empty caption closes the dialog otherwise).
void AnswerNextDialog(const QString &typed, bool tick, const QString &button) {
  QTimer::singleShot(0, [=] {
    auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget());
    if (!dialog) return;
    for (QChar ch : typed) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(dialog->Edit1, &press);
    }
    dialog->CheckBox1->setChecked(tick);
    for (QPushButton *b : {dialog->Button1, dialog->Button2, dialog->Button3})
      if (!button.isEmpty() && b->text() == button) return b->click();
    dialog->reject();
  });
}

class DialogTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetDlgOptionsHandler({}); // the real dialog
  }
};

} // namespace

TEST_F(DialogTest, QuestionReturnsButtonCaptionEditTextAndTickState) {
  struct Case {
    QString typed;
    bool tick;
    QString button;
    QString result, editText;
    bool ticked;
  };
  const Case cases[] = {
      {"12a3", true, "Не", "Не", "5123", true}, // only digits reach the field
      {"", false, "Обратно", "Обратно", "5", false},
      {"7", true, "", "", "57", true}, // closed without a button
  };
  TDlgOptions options;
  options.Result = "старо";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button.toStdString());
    ClearDlgOptions(options);
    options.Caption = "Въпрос";
    options.Line1 = "Първи ред";
    options.Line3 = "Брой";
    options.EditText = "5";
    options.Button1 = "Да";
    options.Button2 = "Не";
    options.Button3 = "Обратно";
    options.CheckBoxCaption = "Не показвай повече този диалог";
    AnswerNextDialog(c.typed, c.tick, c.button);
    ExecuteDlgOptions(options);
    EXPECT_EQ(options.Result, c.result);
    EXPECT_EQ(options.EditText, c.editText);
    EXPECT_EQ(options.Ticked, c.ticked);
  }
}

// The window title: the record's caption, or the dialog's own "Въпрос" when the caller gives none
// (as the write-back questions of the design and optimisation windows do), never the program name.
TEST_F(DialogTest, QuestionTitleIsTheCaptionOrQuestion) {
  for (const QString &caption : {QString(), QStringLiteral("Планиране на експеримента")}) {
    QString title;
    QTimer::singleShot(0, [&] {
      if (auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget())) {
        title = dialog->windowTitle();
        dialog->Button1->click();
      }
    });
    TDlgOptions options;
    ClearDlgOptions(options);
    options.Caption = caption;
    options.Line1 = "Има подходящо място в таблицата за този план, от колона 2 до колона 4.";
    options.Button1 = "Да - използвай намерената колона";
    ExecuteDlgOptions(options);
    EXPECT_EQ(title, caption.isEmpty() ? QStringLiteral("Въпрос") : caption);
  }
}

TEST_F(DialogTest, ClearKeepsOnlyTheResult) {
  TDlgOptions options{"c", "cb", "Да", "1", "2", "3", "b1", "b2", "b3", "9", true};
  ClearDlgOptions(options);
  TDlgOptions expected;
  expected.Result = "Да";
  EXPECT_EQ(options.Caption + options.CheckBoxCaption + options.Line1 + options.Line2 + options.Line3 + options.Button1 +
                options.Button2 + options.Button3 + options.EditText,
            QString());
  EXPECT_EQ(options.Result, expected.Result);
  EXPECT_FALSE(options.Ticked);
}

TEST_F(DialogTest, LayoutFollowsTheTexts) {
  TDialog d;
  const QFontMetrics fm(d.font());
  // One button: centred; no number field, no tick box.
  d.Line1 = "Кратко";
  d.Button1->setText("OK");
  d.CheckBox1->setText(QString());
  d.Constr();
  EXPECT_EQ(d.width(), 300);
  EXPECT_TRUE(d.Button1->isVisibleTo(&d));
  EXPECT_FALSE(d.Button2->isVisibleTo(&d));
  EXPECT_FALSE(d.Edit1->isVisibleTo(&d));
  EXPECT_FALSE(d.CheckBox1->isVisibleTo(&d));
  EXPECT_EQ(d.Button1->x(), (300 - d.Button1->width()) / 2);
  EXPECT_EQ(d.Label1->x(), (300 - d.Label1->width()) / 2);
  // A long line widens the dialog to the line plus 30 pixels.
  d.Line1 = QString(80, QChar(u'Ш'));
  d.Constr();
  EXPECT_EQ(d.width(), fm.horizontalAdvance(d.Line1) + 30);
  // A number field: shown at the right, the first button at the left edge.
  d.Line1 = "Кратко";
  d.Line3 = "Брой";
  d.Button2->setText("Не");
  d.Constr();
  EXPECT_TRUE(d.Edit1->isVisibleTo(&d));
  EXPECT_EQ(d.Button1->x(), 10);
  EXPECT_EQ(d.Button2->x(), 10 + d.Button1->width() + 10);
  EXPECT_EQ(d.Edit1->x(), d.width() - d.Edit1->width() - 10);
  // Long button captions: each button is wide enough for its caption and inside the dialog.
  d.Line3.clear();
  d.Line1 = "Има подходящо място в таблицата за тези данни, в колона 4.";
  d.Button1->setText("Да - използвай намерената колона");
  d.Button2->setText("Не - ще задам колоната");
  d.Constr();
  for (QPushButton *b : {d.Button1, d.Button2}) {
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_LE(b->x() + b->width(), d.width()) << b->text().toStdString();
    EXPECT_GE(b->x(), 0);
  }
}

TEST_F(DialogTest, BalloonSavesEveryLineAndReportsAFailedWrite) {
  TBalloon balloon;
  const QString file = root + "/info.txt";
  // Empty text: an empty file.
  balloon.ChooseSaveFileName = [&] { return file; };
  balloon.Office97Button3Click();
  EXPECT_EQ(QFileInfo(file).size(), 0);
  EXPECT_TRUE(QFileInfo::exists(file));
  balloon.RE1->setPlainText("Средно = 1,5\nБрой = 3");
  balloon.Office97Button3Click();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), vcl::Utf8ToCp1251("Средно = 1,5\r\nБрой = 3\r\n"));
  f.close();
  EXPECT_TRUE(messages.isEmpty());
  // A folder in the way: the message, and the previous file is kept.
  QDir().mkpath(root + "/folder");
  EXPECT_FALSE(balloon.Savetotextfile(root + "/folder"));
  EXPECT_EQ(messages, QStringList{"Възникна грешка при запис в указания файл."});
  // Cancelled: nothing.
  balloon.ChooseSaveFileName = [] { return QString(); };
  balloon.Office97Button3Click();
  EXPECT_EQ(messages.size(), 1);
  // Copy takes every line, not only the visible ones.
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QString("ред %1").arg(i);
  balloon.RE1->setPlainText(lines.join('\n'));
  balloon.Office97Button2Click();
  EXPECT_EQ(QApplication::clipboard()->text(), lines.join('\n'));
  EXPECT_FALSE(balloon.RE1->textCursor().hasSelection());
}

TEST_F(DialogTest, SettingsAcceptStoresWhatIsValidAndRefusesTheRest) {
  Install();
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  vcl::TIniFile &ini = *main->OIniFile;
  TSettingsForm &s = *SettingsForm;
  s.show(); // fills the controls from the ini file
  EXPECT_EQ(s.TDifSteps->text(), "0,01");
  EXPECT_EQ(s.pathlist->count(), 1);
  // Adding the working folder twice adds it once; the trailing '/' makes another entry.
  QDir().mkpath(root + "/work");
  s.curdiredit->setText(root + "/work");
  s.AddCurrentToPathClick();
  s.curdiredit->setText(root + "/work ");
  s.AddCurrentToPathClick();
  EXPECT_EQ(s.pathlist->count(), 2);
  s.curdiredit->setText(root + "/work/");
  s.AddCurrentToPathClick();
  EXPECT_EQ(s.pathlist->count(), 3);
  delete s.pathlist->takeItem(2);
  // Deleting without a selection only says so.
  s.pathlist->clearSelection();
  s.DeletePathClick();
  EXPECT_EQ(messages, QStringList{"Изберете директорията, която желаете да изтриете"});
  messages.clear();
  // A negative Taylor step is refused; the folder, the check boxes and the list are stored.
  s.curdiredit->setText(root + "/work");
  s.ChangeDirCheckBox->setChecked(false);
  s.TDifSteps->setText("-1");
  s.MaxEvSize->setText("2.5");
  s.AcceptButtonClick();
  EXPECT_TRUE(messages.contains("Неправилно зададена стъпка за реда на Тейлър."));
  EXPECT_TRUE(messages.contains("Неправилно зададен брой паралелни процеси: '2.5' не е цяло число."));
  EXPECT_TRUE(s.isVisible()); // stays open
  EXPECT_EQ(ini.ReadInteger("General", "ChangeDefDirOnFileOpen", -1), 0);
  EXPECT_EQ(ini.ReadString("General", "DefaultDir", ""), (root + "/work").toStdString());
  EXPECT_EQ(ini.ReadString("General", "Path", ""), (root + "/inst/primeri;" + root + "/work").toStdString());
  EXPECT_EQ(QDir::currentPath(), root + "/work");
  EXPECT_DOUBLE_EQ(main->TaylorDifSteps, 0.01);
  EXPECT_EQ(main->ParallelJobs, 1);
  // Whole numbers and a step written with a decimal point are taken.
  messages.clear();
  s.TDifSteps->setText("0.05");
  s.MaxEvSize->setText("3");
  s.AcceptButtonClick();
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_FALSE(s.isVisible());
  EXPECT_DOUBLE_EQ(main->TaylorDifSteps, 0.05);
  EXPECT_EQ(main->ParallelJobs, 3);
  EXPECT_EQ(ini.ReadString("Computational", "TaylorDifSteps", ""), "0,05");
  // The step is shown with the decimal separator numbers are shown with, whichever the file has.
  vcl::SetDecimalSeparator('.');
  s.show();
  EXPECT_EQ(s.TDifSteps->text(), "0.05");
  s.hide();
  ini.WriteString("Computational", "TaylorDifSteps", "0.2");
  vcl::SetDecimalSeparator(',');
  s.show();
  EXPECT_EQ(s.TDifSteps->text(), "0,2");
  s.hide();
}

TEST_F(DialogTest, AboutBoxSplashClosesByItsTimerAndFromMenuStays) {
  Install();
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  // The splash: filled on show, closed and freed by its timer.
  QPointer<TAboutBox> splash = new TAboutBox;
  splash->show();
  EXPECT_TRUE(splash->Label5->isVisible()); // no logo.jpg
  EXPECT_EQ(splash->Label5->text(), "Orvexia " + main->FileVersionText + " - " + main->BuildYear);
  EXPECT_EQ(splash->Label4->text(), main->BuildStamp);
  EXPECT_TRUE(splash->Timer1->isActive());
  splash->Timer1->setInterval(1); // the 4 s, shortened
  splash->Timer1->start();
  ASSERT_TRUE(WaitUntil([&] { return splash.isNull(); }));
  // Closed early with OK: the timer stops with it.
  QPointer<TAboutBox> early = new TAboutBox;
  early->show();
  QTimer *timer = early->Timer1;
  early->OKButton->click();
  EXPECT_FALSE(timer->isActive());
  ASSERT_TRUE(WaitUntil([&] { return early.isNull(); }));
  // From the menu: modal, no timer, until OK.
  QPointer<TAboutBox> fromMenu = new TAboutBox(main);
  bool timerWasActive = true;
  QTimer::singleShot(50, [&] {
    timerWasActive = fromMenu->Timer1->isActive();
    fromMenu->OKButton->click();
  });
  fromMenu->FromMenu();
  EXPECT_FALSE(timerWasActive);
  ASSERT_TRUE(WaitUntil([&] { return fromMenu.isNull(); }));
}

// The build the about box shows is the time the program was built: a copy or an installation of
// its file, which writes the file anew, changes nothing.
TEST_F(DialogTest, AboutBoxShowsTheTimeTheProgramWasBuilt) {
  ox::SetBuildStamp("20240229.235958");
  Install();
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->BuildStamp, QStringLiteral("20240229.235958"));
  EXPECT_EQ(main->BuildYear, QStringLiteral("2024"));
  QPointer<TAboutBox> box = new TAboutBox;
  box->show();
  EXPECT_EQ(box->Label4->text(), QStringLiteral("20240229.235958"));
  box->OKButton->click();
  ASSERT_TRUE(WaitUntil([&] { return box.isNull(); }));
  ox::SetBuildStamp("");
}

TEST_F(DialogTest, OlderEntryUsesTheSharedDialogInItsDesignedLayout) {
  TMainForm main;
  QString edit = "4", answer;
  QTimer::singleShot(0, [] {
    auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Designed layout: every button stays, even without a caption.
    EXPECT_TRUE(dialog->Button3->isVisible());
    EXPECT_EQ(dialog->Button2->geometry(), QRect(96, 48, 81, 25));
    dialog->Edit1->setText("42");
    dialog->Button2->click();
  });
  main.ODialog_old("Въпрос", "ред 1", "ред 2", "Да", "Не", "", "Брой", edit, answer);
  EXPECT_EQ(answer, "Не");
  EXPECT_EQ(edit, "42");
  // The shared instance keeps its last answer until a button is pressed again.
  QTimer::singleShot(0, [] {
    if (auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget())) dialog->reject();
  });
  main.ODialog_old("Въпрос", "", "", "Да", "Не", "", "", edit, answer);
  EXPECT_EQ(answer, "Не");
}
