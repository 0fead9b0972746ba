/*
 * Fills a page with a list and buttons and keeps the rows in step with the data controller's saved
 * configurations. Buttons, menu entries and shortcuts end in methods that take a copy of the saved
 * list, change it and hand it back; they leave the rows alone, because refresh() is connected to
 * the controller's change signals. Dragging and in-place editing run the other way: the widget
 * changes first, and rowsMoved() or itemEdited() passes the result on. Rows carry the
 * configuration's id, and lookups go by that id, so a changed order does not misdirect an action.
 */
#include "UI/Settings/ConfigurationPage.h"

#include "Data/DataController.h"
#include "Diagnostics/Analytics.h"
#include "Logging/Logging.h"
#include "Model/ConfigurationConversion.h"
#include "Model/SessionConfigurationDocument.h"
#include "UI/Helpers/ButtonBoxTabOrder.h"
#include "UI/Helpers/ErrorAlert.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Helpers/PrimaryButton.h"
#include "UI/Settings/SettingsControls.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The id is kept in the item as text; text that does not parse gives a null id.
QUuid rowID(const QListWidgetItem* item) { return QUuid::fromString(item->data(ConfigurationPage::kIDRole).toString()); }

}  // namespace

// The closing refresh() touches the list and the export, delete and load buttons, so it has to
// stay after all of them are made.
ConfigurationPage::ConfigurationPage(DataController& dataController, SettingsServices services, QWidget* parent)
    : QWidget(parent), data_(dataController), services_(services.withDefaults()) {
  auto* layout = new QVBoxLayout(this);
  auto* intro = SettingsControls::plainLabel(tr("A configuration contains the channel list, keywords, and automations."));
  intro->setWordWrap(true);
  SettingsControls::makeSecondary(intro);
  layout->addWidget(intro);
  auto* header = new QHBoxLayout;
  new_ = new QPushButton(tr("New Configuration…"));
  import_ = new QPushButton(tr("Import Configuration…"));
  header->addWidget(new_);
  header->addStretch();
  header->addWidget(import_);
  layout->addLayout(header);

  list_ = new QListWidget;
  list_->setAccessibleName(tr("Configurations"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  // Both triggers open the row's editor; the finished edit comes back through itemChanged.
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // Without this policy the list would not emit customContextMenuRequested, on which the row menu
  // depends.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list_, 1);

  auto* footer = new QHBoxLayout;
  export_ = new QPushButton(tr("Export…"));
  delete_ = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete"));
  load_ = new QPushButton(tr("Load"));
  footer->addWidget(export_);
  footer->addStretch();
  footer->addWidget(delete_);
  footer->addWidget(load_);
  layout->addLayout(footer);

  errorAlert_ = new ErrorAlert(this, QStringLiteral("OK"), this);

  connect(new_, &QPushButton::clicked, this, &ConfigurationPage::createConfiguration);
  connect(import_, &QPushButton::clicked, this, &ConfigurationPage::importConfiguration);
  connect(export_, &QPushButton::clicked, this, [this] {
    if (const auto id = selectedConfigurationID()) exportConfiguration(*id);
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (const auto id = selectedConfigurationID()) deleteConfiguration(*id);
  });
  connect(load_, &QPushButton::clicked, this, &ConfigurationPage::loadSelected);
  connect(list_, &QListWidget::itemSelectionChanged, this, &ConfigurationPage::refreshButtons);
  connect(list_, &QListWidget::itemChanged, this, &ConfigurationPage::itemEdited);
  connect(list_->model(), &QAbstractItemModel::rowsMoved, this, &ConfigurationPage::rowsMoved);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = list_->itemAt(at);
    if (!item) return;
    QMenu* menu = makeRowMenu(rowID(item), this);
    // popup() returns at once, so the menu has to outlive this handler; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The requested position is relative to the viewport, not to the list's frame, and so is
    // mapped from there.
    menu->popup(list_->viewport()->mapToGlobal(at));
  });
  KeyboardContextMenu::install(list_);
  auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), list_);
  // Limits the key to moments when the list itself has the focus. In a row's open editor, Delete
  // therefore still removes characters instead of the configuration.
  deleteKey->setContext(Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, [this] {
    if (const auto id = selectedConfigurationID()) deleteConfiguration(*id);
  });
  // Both signals are needed: one concerns the saved list with its names and order, the other the
  // active configuration, which decides the tick and the buttons.
  connect(&data_, &DataController::configurationsChanged, this, &ConfigurationPage::refresh);
  connect(&data_, &DataController::configurationChanged, this, &ConfigurationPage::refresh);
  refresh();
}

ConfigurationPage::~ConfigurationPage() = default;

std::optional<QUuid> ConfigurationPage::selectedConfigurationID() const {
  const auto items = list_->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  return rowID(items.first());
}

// Clears the selection first, so no id, or an id without a row, leaves nothing selected.
void ConfigurationPage::selectConfiguration(const std::optional<QUuid>& id) {
  list_->clearSelection();
  if (!id) return;
  for (int row = 0; row < list_->count(); ++row) {
    if (rowID(list_->item(row)) == *id) {
      list_->item(row)->setSelected(true);
      list_->setCurrentRow(row);
      return;
    }
  }
}

// False without an id as well, so callers can pass an empty selection straight in and dereference
// the id after a true result.
bool ConfigurationPage::isModifiable(const std::optional<QUuid>& id) const {
  return id && *id != data_.configuration().id();
}

// Returns a copy, which stays valid when the controller's list is replaced afterwards.
std::optional<SessionConfiguration> ConfigurationPage::saved(const QUuid& id) const {
  for (const auto& configuration : data_.configurations()) {
    if (configuration.id() == id) return configuration;
  }
  return std::nullopt;
}

// Compares the rows' ids with the saved list and rebuilds the rows just when count, ids or order
// differ; otherwise it updates them in place, which leaves the selection alone. The blocker
// silences the list widget but not its model, whose rowsMoved signal is connected too; refreshing_
// turns away both handlers.
void ConfigurationPage::refresh() {
  const QSignalBlocker blocker(list_);
  refreshing_ = true;
  const auto& configurations = data_.configurations();
  const QUuid active = data_.configuration().id();
  // Read before clear(), which drops the selection along with the items.
  const auto selected = selectedConfigurationID();
  // With rows A, B, C and saved A, C, B the check fails at row 1. With different counts the loop
  // is not entered, so it cannot index past the saved list.
  bool sameRows = list_->count() == configurations.size();
  for (int row = 0; sameRows && row < list_->count(); ++row) {
    sameRows = rowID(list_->item(row)) == configurations[row].id();
  }
  if (!sameRows) {
    list_->clear();
    for (const auto& configuration : configurations) {
      auto* item = new QListWidgetItem(configuration.name());
      item->setData(kIDRole, configuration.id().toString(QUuid::WithoutBraces));
      item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
      list_->addItem(item);
    }
    selectConfiguration(selected);
  }
  const QIcon check = style()->standardIcon(QStyle::SP_DialogApplyButton);
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* item = list_->item(row);
    // Rows and saved configurations match one to one by now, so the row number is valid for both.
    const bool isActive = configurations[row].id() == active;
    if (item->text() != configurations[row].name()) item->setText(configurations[row].name());
    // The list cuts a long name with "…": the tooltip says it whole.
    item->setToolTip(configurations[row].name());
    item->setData(kActiveRole, isActive);
    // The tick keeps its space on every row.
    item->setIcon(isActive ? check : QIcon());
    item->setData(Qt::AccessibleDescriptionRole, isActive ? tr("Active") : QString());
  }
  list_->setIconSize(QSize(16, 16));
  refreshing_ = false;
  // The selection signal was blocked above, and the active configuration may have changed under an
  // unchanged selection, so the buttons are brought up to date by hand.
  refreshButtons();
}

// Export is open to the active configuration too; Delete and Load are not.
void ConfigurationPage::refreshButtons() {
  const auto selected = selectedConfigurationID();
  export_->setEnabled(selected.has_value());
  delete_->setEnabled(isModifiable(selected));
  load_->setEnabled(isModifiable(selected));
}

// Handles a name typed into a row. The id and text are copied before the list is modified, since a
// refresh that follows may rebuild the rows and delete the item.
void ConfigurationPage::itemEdited(QListWidgetItem* item) {
  if (refreshing_) return;
  const QUuid id = rowID(item);
  const QString name = item->text();
  data_.modifyConfigurations([&](QList<SessionConfiguration>& list) {
    for (auto& configuration : list) {
      if (configuration.id() == id) {
        configuration.setName(name);
        break;
      }
    }
  });
}

// Rebuilds the saved order from the rows after a drag: with C dragged to the top of A, B, C, the
// rows read C, A, B and that order is written.
void ConfigurationPage::rowsMoved() {
  if (refreshing_) return;
  QList<SessionConfiguration> reordered;
  for (int row = 0; row < list_->count(); ++row) {
    if (const auto configuration = saved(rowID(list_->item(row)))) reordered.append(*configuration);
  }
  // A row whose configuration is no longer saved is skipped above and makes the result shorter;
  // nothing is written then, so a stale row cannot cost an entry.
  if (reordered.size() == data_.configurations().size()) data_.setConfigurations(reordered);
}

// Both numbers are positions in the list, and `to` is where the entry ends up: moving 0 to 2 turns
// A, B, C into B, C, A. Equal or out-of-range positions do nothing.
void ConfigurationPage::moveRow(int from, int to) {
  auto list = data_.configurations();
  if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to) return;
  list.move(from, to);
  data_.setConfigurations(list);
}

// Saves the new configuration first and asks for its name afterwards. Cancelling therefore keeps
// the entry under its default name.
void ConfigurationPage::createConfiguration() {
  SessionConfiguration configuration;  // a fresh id, "New Configuration"
  auto list = data_.configurations();
  list.append(configuration);
  data_.setConfigurations(list);

  // Remembers the id rather than the row, so a reordering while the alert is open cannot rename a
  // different entry.
  renamingID_ = configuration.id();
  auto* alert = new QDialog(this);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowTitle(tr("Configuration Name"));
  auto* layout = new QVBoxLayout(alert);
  layout->addWidget(SettingsControls::plainLabel(tr("Enter a name for this configuration.")));
  nameField_ = new QLineEdit;
  nameField_->setPlaceholderText(tr("Name"));
  nameField_->setAccessibleName(tr("Name"));
  layout->addWidget(nameField_);
  auto* buttons = new QDialogButtonBox;
  cancelButton_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  renameButton_ = buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole);
  // The field starts empty, so renaming is off until textChanged reports some text.
  renameButton_->setEnabled(false);
  layout->addWidget(buttons);
  makePrimaryButton(renameButton_);
  tabInShownOrder(buttons);
  connect(nameField_, &QLineEdit::textChanged, renameButton_,
          [this](const QString& text) { renameButton_->setEnabled(!text.isEmpty()); });
  connect(renameButton_, &QPushButton::clicked, this, [this] { closeNameAlert(true); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { closeNameAlert(false); });
  // Escape and the window's close button reject the dialog without passing through
  // closeNameAlert(), so the pending id is dropped here.
  connect(alert, &QDialog::rejected, this, [this] { renamingID_.reset(); });
  nameAlert_ = alert;
  // Returns at once; the outcome arrives through the connections above.
  alert->open();
}

// Renames just when there is text and a pending id. If the configuration has been deleted
// meanwhile, the loop finds no match and the list keeps its contents.
void ConfigurationPage::closeNameAlert(bool rename) {
  const QString text = nameField_ ? nameField_->text() : QString();
  if (rename && !text.isEmpty() && renamingID_) {
    const QUuid id = *renamingID_;
    // Taken exactly as typed.
    data_.modifyConfigurations([&](QList<SessionConfiguration>& list) {
      for (auto& configuration : list) {
        if (configuration.id() == id) {
          configuration.setName(text);
          break;
        }
      }
    });
  }
  renamingID_.reset();
  // Closing the dialog also deletes it, after which the guarded pointer reads null.
  if (nameAlert_) nameAlert_->done(rename ? QDialog::Accepted : QDialog::Rejected);
}

// Opens the row's editor and returns; the new name is stored later by itemEdited(). An id without
// a row does nothing.
void ConfigurationPage::renameInPlace(const QUuid& id) {
  for (int row = 0; row < list_->count(); ++row) {
    if (rowID(list_->item(row)) == id) {
      list_->setFocus();
      list_->editItem(list_->item(row));
      return;
    }
  }
}

// Appends a copy with new ids at the end of the list, so that "Work" gains a "Work Copy". The copy
// needs an id of its own because selection, renaming and deletion find entries by id.
void ConfigurationPage::duplicateConfiguration(const QUuid& id) {
  const auto source = saved(id);
  if (!source) return;
  SessionConfiguration copy = source->copyWithNewIDs();
  copy.setName(source->name() + QStringLiteral(" Copy"));
  auto list = data_.configurations();
  list.append(copy);
  data_.setConfigurations(list);
}

void ConfigurationPage::showActiveAlert() {
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Configuration Active"),
                                tr("Unable to delete the active configuration."), QMessageBox::NoButton, this);
  alert->setTextFormat(Qt::PlainText);
  alert->addButton(tr("OK"), QMessageBox::AcceptRole);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // A guarded pointer, so activeAlert() gives null again once the closed alert has been deleted.
  activeAlert_ = alert;
  alert->open();
}

// Checks for the active configuration itself, because the Delete shortcut gets here without regard
// to the disabled button.
void ConfigurationPage::deleteConfiguration(const QUuid& id) {
  if (id == data_.configuration().id()) {
    showActiveAlert();
    return;
  }
  auto list = data_.configurations();
  list.removeIf([&](const SessionConfiguration& configuration) { return configuration.id() == id; });
  data_.setConfigurations(list);
}

// Removes several positions at once, or none: if the active configuration is among them, the alert
// is shown and the list stays as it was. With A, B, C, D and B active, rows 0 and 2 leave B, D,
// while rows 1 and 2 change nothing.
void ConfigurationPage::deleteRows(const QList<int>& rows) {
  if (rows.isEmpty()) return;
  auto list = data_.configurations();
  const QUuid active = data_.configuration().id();
  int activeRow = -1;
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].id() == active) {
      activeRow = i;
      break;
    }
  }
  if (rows.contains(activeRow)) {
    showActiveAlert();
    return;
  }
  QList<SessionConfiguration> kept;
  for (int i = 0; i < list.size(); ++i) {
    // Tests positions in the unshortened list, so earlier removals do not shift later ones; a row
    // beyond the end matches nothing.
    if (!rows.contains(i)) kept.append(list[i]);
  }
  data_.setConfigurations(kept);
}

void ConfigurationPage::loadSelected() {
  const auto id = selectedConfigurationID();
  // Covers an empty selection and the active configuration, which needs no loading.
  if (!isModifiable(id)) return;
  if (const auto configuration = saved(*id)) data_.setConfiguration(*configuration);
}

// Builds the document before asking for a path, so what is written is the configuration as it was
// when the export began. Without a chosen path it ends silently.
void ConfigurationPage::exportConfiguration(const QUuid& id) {
  const auto configuration = saved(id);
  if (!configuration) return;
  const SessionConfigurationDocument document(makeConfigurationMessage(*configuration));
  const auto path = services_.chooseExportFile(this, configuration->name());
  if (!path) return;
  // Counted before the write, so failed exports are included.
  Analytics::track(QStringLiteral("export_configuration"));
  const auto written = document.writeFile(*path);
  auto log = Logging::logger("App");
  if (!written) {
    log->error("Failed configuration export. {}", written.error().description().toStdString());
    errorAlert_->setError(AlertError::from(written.error()));
    return;
  }
  log->debug("Successful configuration export to {}", QUrl::fromLocalFile(*path).toString().toStdString());
}

// Deals with failure alone, by logging and showing it. After a success the page does nothing
// further here and relies on refresh() for its rows.
void ConfigurationPage::importConfiguration() {
  const auto path = services_.chooseImportFile(this);
  if (!path) return;
  const auto imported = data_.importConfiguration(*path);
  if (!imported) {
    Logging::logger("App")->error("Failed import read. {}", imported.error().description().toStdString());
    errorAlert_->setError(AlertError::from(imported.error()));
  }
}

// The actions capture the id by value and keep to that configuration whatever is selected later.
// Deleting the menu is left to the parent or the caller; the list's handler sets it to delete
// itself on closing.
QMenu* ConfigurationPage::makeRowMenu(const QUuid& id, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool isActive = id == data_.configuration().id();
  connect(menu->addAction(tr("Rename")), &QAction::triggered, this, [this, id] { renameInPlace(id); });
  connect(menu->addAction(tr("Duplicate")), &QAction::triggered, this, [this, id] { duplicateConfiguration(id); });
  menu->addSeparator();
  QAction* remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete"));
  remove->setShortcut(QKeySequence(Qt::Key_Delete));
  remove->setEnabled(!isActive);
  connect(remove, &QAction::triggered, this, [this, id] { deleteConfiguration(id); });
  menu->addSeparator();
  connect(menu->addAction(tr("Export…")), &QAction::triggered, this, [this, id] { exportConfiguration(id); });
  return menu;
}

}  // namespace quorvel

#include "moc_ConfigurationPage.cpp"
