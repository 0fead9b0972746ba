#pragma once

#include "UI/Settings/AccessView.h"

#include <QDialog>
#include <QPushButton>

namespace quorvel {

// The "System Access Permissions" sheet the main window presents while a permission is
// missing: the permission rows, and "Done" once both are granted or "Quit" otherwise.
// Closes itself when both become granted with the in-process engine.
class MissingPermissionsSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 450;
  static constexpr int kHeight = 500;

  MissingPermissionsSheet(DataController& dataController, SettingsServices services, QWidget* parent = nullptr);

  AccessView* accessView() const { return access_; }
  // "Done" or "Quit"; the default button either way.
  QPushButton* actionButton() const { return action_; }

 private:
  void refreshButton();
  void permissionChanged();
  void act();

  DataController& data_;
  SettingsServices services_;
  AccessView* access_;
  QPushButton* action_;
};

}  // namespace quorvel
