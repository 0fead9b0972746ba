#pragma once

#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

namespace quorvel {

class ActionRowView;
class AutomationsManager;
class SettingsViewModel;

// The Automation tab: the active configuration's automations in their stored order, one row
// each, where automations are added, opened, duplicated, deleted and dragged into another
// order. Keeps no list of its own: every change is one write of the whole configuration, and
// refresh() redraws from it.
class AutomationSettingsView : public QWidget {
  Q_OBJECT

 public:
  AutomationSettingsView(AutomationsManager* automationsManager, Binding<SessionConfiguration> configuration,
                         SettingsViewModel& viewModel, QWidget* parent = nullptr);

  QPushButton* addButton() const { return add_; }
  QLabel* emptyText() const { return empty_; }
  QListWidget* list() const { return list_; }
  // The rows in list order.
  QList<ActionRowView*> rows() const;

  // Appends a new automation (on the configuration's first channel or group, if any) and opens it.
  void addAutomation();
  void openAutomation(const QUuid& id);
  // Inserts a copy under a new id just before the first automation with the id; stays here.
  void duplicateAutomation(const QUuid& id);
  void deleteAutomation(const QUuid& id);
  // The list's own delete and move, by positions.
  void deleteAutomations(const QList<int>& positions);
  // `destination` is a position before the moved automations are taken out.
  void moveAutomations(const QList<int>& sources, int destination);
  // The context menu of a row: "Duplicate", then "Delete". The caller owns it.
  QMenu* makeRowMenu(int row);

 public slots:
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildRows();
  void showContextMenu(const QPoint& at);
  void applyDroppedOrder();
  void writeAutomations(const QList<QVAutomation>& automations);

  QPointer<AutomationsManager> automationsManager_;
  Binding<SessionConfiguration> configuration_;
  SettingsViewModel& viewModel_;
  QPushButton* add_;
  QLabel* empty_;
  QListWidget* list_;
  bool dropPending_ = false;
};

}  // namespace quorvel
