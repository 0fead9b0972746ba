#pragma once

#include <QUuid>
#include <QWidget>

class QMenu;

namespace quorvel {

class DataController;
class MatrixGridPage;
class MatrixGridView;

// Groups by channels: a click puts a channel into a group or takes it out. Rows of network
// groups cannot be changed. Rebuilt from the data controller's configuration at every change.
class GroupMatrixGridView : public QWidget {
  Q_OBJECT

 public:
  explicit GroupMatrixGridView(DataController& data, QWidget* parent = nullptr);

  // Placed above the "Add Group" button while the grid is shown; hidden in the empty state.
  void setTabPicker(QWidget* picker);

  MatrixGridView* grid() const;
  // The context menu of a group's row header ("Delete Group" or "Remove Group & Members").
  QMenu* makeRowMenu(int row, QWidget* parent);

 private:
  void rebuild();
  void addGroup();
  void toggleMembership(QUuid groupID, QUuid channelID);

  DataController& data_;
  MatrixGridPage* page_;
};

}  // namespace quorvel
