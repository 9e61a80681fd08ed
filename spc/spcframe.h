#pragma once
// The widget-free rules of the process-control window frame: the level store of the diagrams,
// the strata grid arithmetic and the checks made before the page changes.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Which levels of which attribute every diagram includes: [diagram][attribute][level], all
// 1-based. The store grows as it is written; a level never written reads as checked, so every
// diagram (whatever its number) starts with all levels.
class TLevelStore {
public:
  bool Checked(int diagram, int attribute, int level) const;
  void SetChecked(int diagram, int attribute, int level, bool checked);
  // Copies the first count levels of attribute between two diagrams.
  void CopyLevels(int fromDiagram, int toDiagram, int attribute, int count);

private:
  // 0 unset (checked), 1 checked, 2 unchecked
  std::vector<std::vector<std::vector<uint8_t>>> marks_;
};

// The strata grid of a page of pageWidth x pageHeight pixels.
struct TStrataGrid {
  int Columns = 1, Rows = 1;
  int CellWidth = 1, CellHeight = 1;
  // The diagram number of the cell under (x, y); 0 outside the grid. column and row (1-based)
  // receive the cell.
  int DiagramAt(int x, int y, int &column, int &row) const;
  int DiagramOf(int row0, int column0) const { return row0 * Columns + column0 + 2; }
};

// Automatic counts: columns (pageWidth - 8) / columnDivisor, rows (pageHeight - 30) / rowDivisor.
// Not automatic: a typed count larger than the automatic one is set back to it; the typed count
// is used when the automatic one is positive; a typed text that is not a positive whole number
// keeps the automatic count. Both counts are at least 1 and the texts are set to the counts used.
TStrataGrid ComputeStrataGrid(int pageWidth, int pageHeight, int columnDivisor, int rowDivisor, bool automatic,
                              QString &columnsText, QString &rowsText);

// One check made before the page changes: when Active, Left Op Right must hold (both read with
// StrToFloatAny, so an empty or non-numeric text fails) or Message is shown.
struct TPageCheck {
  enum TOp { Greater, GreaterOrEqual, Less };
  bool Active = false;
  QString Left;
  TOp Op = Greater;
  QString Right;
  QString Message;
};

// The messages of the failing checks, in order; empty when the page may change.
QStringList FailedPageChecks(const std::vector<TPageCheck> &checks);

// The texts of the page checks.
inline const QString CentreAboveLowerText =
    QStringLiteral("Стойността на централната линия трябва да е по-голяма от тази на долната граница!");
inline const QString UpperAboveCentreText = QStringLiteral("Горната граница трябва да е по-голяма от централната линия!");
inline const QString SpecOrderText =
    QStringLiteral("Неправилно въведени спецификации! Горната граница трябва да е по-голяма от долната!");
inline const QString RRSpecOrderText = QStringLiteral("Горната спецификационна граница трябва да е по-голяма от долната!");
inline const QString ScaleXText = QStringLiteral("Мащаб: XMin трябва да е по-малко от XMax");
inline const QString ScaleYText = QStringLiteral("Мащаб: YMin трябва да е по-малко от YMax");
inline const QString Scale2XText = QStringLiteral("Мащаб2: XMin трябва да е по-малко от XMax");
inline const QString Scale2YText = QStringLiteral("Мащаб2: YMin трябва да е по-малко от YMax");
inline const QString BadNumberTail =
    QStringLiteral(" е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност.");

// The default tolerance limit a check box writes into an empty edit: factor (0.75 lower, 1.25
// upper) times the target, "%4.4g".
QString ToleranceDefault(const QString &target, double factor);
