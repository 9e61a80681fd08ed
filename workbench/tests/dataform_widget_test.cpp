#include "dataformunit.h"
#include "modelhandoff.h"

#include "GridView.h"
#include "oxtest.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

TEST(DataformWidget, EditIsUndoneAndMarksChanged) {
  TDataform f;
  auto *model = f.GridView()->Model();
  ASSERT_TRUE(model->setData(model->IndexOf(2, 3), QString("42"), Qt::EditRole));
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(f.UndoStore().UndoCount(), 1);
  EXPECT_EQ(f.findChild<QLabel *>("StatusBar2")->text(), "Undo: 1 : въвеждане ");
  f.Undo();
  EXPECT_EQ(f.Table().Odata.Cell(2, 3), "");
  EXPECT_EQ(f.UndoStore().UndoCount(), 0);
}

TEST(DataformWidget, FailedOpenShowsMessageAndKeepsTable) {
  TDataform f;
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.Table().Odata.SetCell(1, 2, "keep");
  oxtest::WriteFile(oxtest::TempRoot() + "/bad.oxt", "xyz");
  EXPECT_FALSE(f.OpenDataFile(oxtest::TempRoot() + "/bad.oxt"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(f.Table().Odata.Cell(1, 2), "keep");
  EXPECT_TRUE(f.Save(oxtest::TempRoot() + "/ok.oxl"));
  TDataform g;
  EXPECT_TRUE(g.OpenDataFile(oxtest::TempRoot() + "/ok.oxl"));
  EXPECT_EQ(g.Table().Odata.Cell(1, 2), "keep");
}

TEST(DataformWidget, ActivationImportsPendingModels) {
  TDataform f;
  ox::TModelHandoffQueue::Instance().Post({"Type = Kriging", "Type = kriging"});
  f.Timer1Timer();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "kriging1");
  EXPECT_TRUE(f.Changed()); // closing asks before the new column is lost
  TDataform g;
  g.Timer1Timer(); // nothing pending: the table stays unchanged
  EXPECT_FALSE(g.Changed());
}

TEST(DataformWidget, ActivationImportsHandoffFilesOfTheCurrentFolder) {
  const std::string root = oxtest::TempRoot();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root))); // an earlier open may have moved it
  oxtest::WriteFile(root + "/Regression1.model.txt.auto", "Type = Regression\r\nnvars = 1\r\nb0 = 2\r\n");
  oxtest::WriteFile(root + "/broken.model.txt.auto", std::string("Type = Regression\r\n\0\0", 21));
  TDataform f;
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.Timer1Timer();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "regression1");
  EXPECT_EQ(f.Table().Odata.Cell(1, 3), "b0 = 2");
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(f.findChild<QLabel *>("StatusBar2")->text(), "Undo: 1 : импортиране на модел");
  EXPECT_TRUE(oxtest::ReadFile(root + "/Regression1.model.txt.auto").empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("broken.model.txt.auto"), std::string::npos);
  EXPECT_FALSE(oxtest::ReadFile(root + "/broken.model.txt.auto").empty());
  f.Timer1Timer(); // the next activation names nothing again
  EXPECT_EQ(shown.size(), 1u);
  f.Undo();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "Име1");
}
