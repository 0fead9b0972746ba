#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class MatrixGridView;

// The frame both routing grids share: the grid under a corner (for the tab picker) and an add
// button, or, while there is nothing to route, a title, a description and the same add button.
class MatrixGridPage : public QWidget {
  Q_OBJECT

 public:
  explicit MatrixGridPage(const QString& addTitle, QWidget* parent = nullptr);

  MatrixGridView* grid() const { return grid_; }
  // Placed above the add button while the grid is shown; hidden in the empty state.
  void setTabPicker(QWidget* picker);
  void showGrid();
  // Shows the empty state with these texts and clears the grid.
  void showEmpty(const QString& title, const QString& description);

 signals:
  void addRequested();

 private:
  QStackedWidget* stack_;
  MatrixGridView* grid_;
  QVBoxLayout* corner_;
  QLabel* emptyTitle_;
  QLabel* emptyDescription_;
};

}  // namespace quorvel
