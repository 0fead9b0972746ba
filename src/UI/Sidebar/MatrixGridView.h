#pragma once

#include <QPointer>
#include <QWidget>

#include <QColor>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QTableWidget;

namespace quorvel {

// What a matrix grid shows, asked anew at every rebuild; rows and columns are positions.
struct MatrixGridContent {
  int rowCount = 0;
  int columnCount = 0;
  int cellSize = 28;
  int rowHeaderWidth = 160;
  // Column headers read upwards: as tall as the longest title needs, within these bounds;
  // a longer one is shortened with its whole title in the tooltip.
  int columnHeaderHeight = 100;
  int maximumColumnHeaderHeight = 260;
  std::function<QString(int row)> rowHeader;
  std::function<QString(int column)> columnHeader;
  std::function<std::optional<QColor>(int row)> rowColor;   // optional; none: the accent colour
  std::function<bool(int column)> isColumnHeaderPlaceholder;  // optional; drawn in the secondary style
  std::function<bool(int row)> isRowHeaderPlaceholder;        // optional; drawn in the secondary style
  std::function<bool(int row, int column)> isCellActive;
  std::function<bool(int row, int column)> isCellDisabled;
  std::function<bool(int row, int column)> isCellSummary;  // optional
  std::function<void(int row, int column)> onCellTap;
  std::function<void(int column)> onColumnHeaderClick;   // optional
  // Optional: the menu a row header's context click opens; the grid pops it up and deletes it
  // when it closes. None (or a null menu): no menu.
  std::function<QMenu*(int row)> rowMenu;
  // Optional in-place renaming of a row: the stored name, and each edit as it is typed.
  std::function<QString(int row)> rowName;
  std::function<void(int row, const QString& name)> onRowRename;
};

// A grid of square on/off cells under pinned row and column headers, scrolling both ways.
// Clicks reach onCellTap only for cells that are neither disabled nor summary cells.
class MatrixGridView : public QWidget {
  Q_OBJECT

 public:
  explicit MatrixGridView(QWidget* parent = nullptr);

  void setContent(MatrixGridContent content);
  QTableWidget* table() const { return table_; }
  // Opens the name field over a row header (a double click on the header does the same).
  QLineEdit* editRowName(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  // Colours taken from the palette (placeholders, the default dot), again at each change of it.
  void recolor();
  void cellClicked(int row, int column);

  QTableWidget* table_;
  MatrixGridContent content_;
  QPointer<QLineEdit> nameEditor_;
};

}  // namespace quorvel
