/*
 * Declares a dialog that keeps the chosen channel ids itself and only watches the data controller,
 * which it does not own.
 */
#pragma once

#include "Model/CommunicationGroup.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace quorvel {

class DataController;
class GroupMemberList;

// "New Group": a name and member channels; "Add" hands the new group to `onCreate`.
class NewGroupSheetView : public QDialog {
  Q_OBJECT

 public:
  NewGroupSheetView(std::function<void(const CommunicationGroup&)> onCreate, DataController* data,
                    QWidget* parent = nullptr);

  // A live view of the choice; copy it to keep it.
  const QList<QUuid>& selectedChannelIDs() const { return selected_; }
  QLineEdit* nameField() const { return name_; }
  GroupMemberList* members() const { return members_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void refresh();

  std::function<void(const CommunicationGroup&)> onCreate_;
  // Turns null when the controller is destroyed; a refresh after that offers no channels instead
  // of following a dangling pointer.
  QPointer<DataController> data_;
  QList<QUuid> selected_;
  QLineEdit* name_;
  GroupMemberList* members_;
  QPushButton* add_;
  QPushButton* cancel_;
};

}  // namespace quorvel
