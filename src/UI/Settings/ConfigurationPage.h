#pragma once

#include "Model/SessionConfiguration.h"
#include "UI/Settings/SettingsServices.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace quorvel {

class DataController;
class ErrorAlert;

// The configurations page: lists the saved configurations with the active one ticked, and
// creates, imports, exports, duplicates, renames, reorders, deletes and loads them. Every
// change writes the data controller's list at once. The active configuration cannot be deleted.
class ConfigurationPage : public QWidget {
  Q_OBJECT

 public:
  // Item data: the configuration's id (text) and whether it is the active one.
  static constexpr int kIDRole = Qt::UserRole + 1;
  static constexpr int kActiveRole = Qt::UserRole + 2;

  ConfigurationPage(DataController& dataController, SettingsServices services, QWidget* parent = nullptr);
  ~ConfigurationPage() override;

  QListWidget* list() const { return list_; }
  QPushButton* newButton() const { return new_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* loadButton() const { return load_; }

  std::optional<QUuid> selectedConfigurationID() const;
  void selectConfiguration(const std::optional<QUuid>& id);

  // The "Configuration Name" alert after "New Configuration…", while it is open.
  QDialog* nameAlert() const { return nameAlert_; }
  QLineEdit* nameAlertField() const { return nameField_; }
  QPushButton* nameAlertRenameButton() const { return renameButton_; }
  QPushButton* nameAlertCancelButton() const { return cancelButton_; }
  // The "Configuration Active" alert, while it is open.
  QMessageBox* activeAlert() const { return activeAlert_; }
  ErrorAlert& errorAlert() const { return *errorAlert_; }

  // The actions the row menu and the buttons offer, for the configuration with this id.
  void createConfiguration();
  void importConfiguration();
  void exportConfiguration(const QUuid& id);
  void duplicateConfiguration(const QUuid& id);
  void renameInPlace(const QUuid& id);
  void deleteConfiguration(const QUuid& id);
  void deleteRows(const QList<int>& rows);
  void moveRow(int from, int to);
  void loadSelected();
  // The context menu of a row (Rename, Duplicate, Delete, Export…).
  QMenu* makeRowMenu(const QUuid& id, QWidget* parent);

 private:
  void refresh();
  void refreshButtons();
  bool isModifiable(const std::optional<QUuid>& id) const;
  void showActiveAlert();
  void itemEdited(QListWidgetItem* item);
  void rowsMoved();
  void closeNameAlert(bool rename);
  std::optional<SessionConfiguration> saved(const QUuid& id) const;

  DataController& data_;
  SettingsServices services_;
  QListWidget* list_;
  QPushButton* new_;
  QPushButton* import_;
  QPushButton* export_;
  QPushButton* delete_;
  QPushButton* load_;
  ErrorAlert* errorAlert_;
  QPointer<QDialog> nameAlert_;
  QLineEdit* nameField_ = nullptr;
  QPushButton* renameButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::optional<QUuid> renamingID_;
  QPointer<QMessageBox> activeAlert_;
  bool refreshing_ = false;
};

}  // namespace quorvel
