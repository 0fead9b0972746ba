/*
 * Shows the configuration's automations as a list of row widgets and turns adding, duplicating,
 * deleting and dragging into edits of that configuration. The configuration is the record and the
 * list only mirrors it: an edit reads it through the binding, changes a copy and writes the whole
 * back. refresh() brings the list in line again, updating rows in place where it can and
 * rebuilding them otherwise. Each item carries its automation's id, which clicks and menus use,
 * and the position it was built at, from which the new order is recovered after a drop.
 */
#include "UI/Automations/AutomationSettingsView.h"

#include "Automation/AutomationsManager.h"
#include "Automation/AutomationConversion.h"
#include "DocumentSchema/PlatformConversions.h"
#include "UI/Automations/ActionRowView.h"
#include "UI/Automations/AutomationIcon.h"
#include "UI/Automations/AutomationTriggerType.h"
#include "UI/Automations/ConfigurationAutomations.h"
#include "UI/Helpers/HoverTint.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsViewModel.h"

#include <QAction>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

constexpr int kIDRole = Qt::UserRole;
// The automation's index in the configuration when the row was built. It travels with the item in
// a drag, so after a drop it still tells where the automation came from.
constexpr int kPositionRole = Qt::UserRole + 1;

// The list's item, not the widget drawn in it, is what a screen reader reaches: it says the row's words.
void speakAsRow(QListWidgetItem* item, const QWidget* row) {
  item->setData(Qt::AccessibleTextRole, row->accessibleName());
  item->setData(Qt::AccessibleDescriptionRole, row->accessibleDescription());
}

// A row is as wide as the list: asking for its whole texts' width would widen the rows past
// the page, where their names and summaries could not be cut with "…".
QSize rowSize(const QWidget* row) { return {row->minimumSizeHint().width(), row->sizeHint().height()}; }

}  // namespace

AutomationSettingsView::AutomationSettingsView(AutomationsManager* automationsManager,
                                               Binding<SessionConfiguration> configuration,
                                               SettingsViewModel& viewModel, QWidget* parent)
    : QWidget(parent),
      automationsManager_(automationsManager),
      configuration_(std::move(configuration)),
      viewModel_(viewModel) {
  auto* layout = new QVBoxLayout(this);
  auto* section = SettingsControls::section();
  // The cast is unchecked and relies on section() returning a widget that is laid out by a
  // QVBoxLayout.
  auto* sectionLayout = static_cast<QVBoxLayout*>(section->layout());

  auto* header = new QHBoxLayout;
  add_ = new QPushButton(tr("Add Automation"));
  add_->setIcon(AutomationIcon::icon(QStringLiteral("plus.circle"), this));
  add_->setToolTip(tr("Create a new automation"));
  hoverTint(
      add_, [](const QPalette& palette) { return ActionRowView::color(palette, ActionRowView::Emphasis::primary); },
      [](const QPalette& palette) { return ActionRowView::color(palette, ActionRowView::Emphasis::secondary); });
  header->addWidget(add_);
  header->addStretch();
  sectionLayout->addLayout(header);

  empty_ = SettingsControls::plainLabel(tr("No Automations Configured"));
  SettingsControls::makeSecondary(empty_);
  sectionLayout->addWidget(empty_);

  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("automation-list"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setAccessibleName(tr("Automations"));
  // As tall as its rows: a list that asked for more would spread the section and leave the
  // button floating above a gap.
  list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sectionLayout->addWidget(list_);
  layout->addWidget(section);
  layout->addStretch();

  // The list's own delete command: the Delete key removes the selected row.
  list_->installEventFilter(this);

  connect(add_, &QPushButton::clicked, this, &AutomationSettingsView::addAutomation);
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { openAutomation(item->data(kIDRole).toUuid()); });
  connect(list_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { openAutomation(item->data(kIDRole).toUuid()); });
  connect(list_, &QWidget::customContextMenuRequested, this, &AutomationSettingsView::showContextMenu);
  KeyboardContextMenu::install(list_);
  // A drop moves the list's rows (possibly one by one); the new order is written once after it.
  connect(list_->model(), &QAbstractItemModel::rowsMoved, this, [this] {
    // Further rowsMoved signals of the same drop find the flag set and schedule nothing;
    // applyDroppedOrder() clears it.
    if (dropPending_) return;
    dropPending_ = true;
    QTimer::singleShot(0, this, &AutomationSettingsView::applyDroppedOrder);
  });
  refresh();
}

// Items without an ActionRowView are left out, so an index in the result equals a list row only
// while each item has its widget. refresh() checks this before it pairs the two.
QList<ActionRowView*> AutomationSettingsView::rows() const {
  QList<ActionRowView*> rows;
  for (int i = 0; i < list_->count(); ++i) {
    if (auto* row = qobject_cast<ActionRowView*>(list_->itemWidget(list_->item(i)))) rows.append(row);
  }
  return rows;
}

bool AutomationSettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
    QList<int> positions;
    for (const auto& index : list_->selectionModel()->selectedRows()) positions.append(index.row());
    // With nothing selected the current row stands in. currentRow() is -1 when there is none, and
    // the key then goes on to the list unhandled.
    if (positions.isEmpty() && list_->currentRow() >= 0) positions.append(list_->currentRow());
    if (!positions.isEmpty()) {
      deleteAutomations(positions);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AutomationSettingsView::refresh() {
  const SessionConfiguration configuration = configuration_.get();
  const auto automations = automationsFromMessages(configuration.automations());
  const bool empty = automations.empty();
  empty_->setVisible(empty);
  list_->setVisible(!empty);

  // Rows are reused only if the count, the ids and the positions agree and each item still has its
  // widget. After C is dragged above A and B, the ids may already match the stored order C, A, B,
  // but the positions read 2, 0, 1, so the rows are rebuilt and renumbered.
  bool same = list_->count() == int(automations.size());
  for (int i = 0; same && i < list_->count(); ++i) {
    same = list_->item(i)->data(kIDRole).toUuid() == automations[std::size_t(i)].id &&
           list_->item(i)->data(kPositionRole).toInt() == i && list_->itemWidget(list_->item(i)) != nullptr;
  }
  if (!same) {
    rebuildRows();
    return;
  }
  const auto shown = rows();
  for (int i = 0; i < shown.size(); ++i) {
    shown[i]->setAutomation(automations[std::size_t(i)]);
    list_->item(i)->setSizeHint(rowSize(shown[i]));
    speakAsRow(list_->item(i), shown[i]);
  }
}

void AutomationSettingsView::rebuildRows() {
  const SessionConfiguration configuration = configuration_.get();
  const auto automations = automationsFromMessages(configuration.automations());
  list_->clear();
  // The scroll bars are off, so the height has to cover the frame at top and bottom plus each row.
  // With a frame width of 1 and three rows 40 high it comes to 2 + 120 = 122.
  int height = 2 * list_->frameWidth();
  for (std::size_t i = 0; i < automations.size(); ++i) {
    auto* item = new QListWidgetItem;
    item->setData(kIDRole, automations[i].id);
    item->setData(kPositionRole, int(i));
    auto* row = new ActionRowView(automations[i], configuration_);
    item->setSizeHint(rowSize(row));
    // The item has to be in the list before setItemWidget() can place a widget on it; the list
    // then owns the row.
    list_->addItem(item);
    list_->setItemWidget(item, row);
    speakAsRow(item, row);
    height += row->sizeHint().height();
  }
  list_->setFixedHeight(std::max(height, 2 * list_->frameWidth() + 1));
}

// Returns null for a row outside the list. The actions capture the id and not the row, so they
// still reach the same automation if the rows are rebuilt while the menu is open.
QMenu* AutomationSettingsView::makeRowMenu(int row) {
  if (row < 0 || row >= list_->count()) return nullptr;
  const QUuid id = list_->item(row)->data(kIDRole).toUuid();
  auto* menu = new QMenu(this);
  QAction* duplicate = menu->addAction(AutomationIcon::icon(QStringLiteral("document.on.document"), this), tr("Duplicate"));
  QAction* remove = menu->addAction(AutomationIcon::icon(QStringLiteral("trash"), this), tr("Delete"));
  connect(duplicate, &QAction::triggered, this, [this, id] { duplicateAutomation(id); });
  connect(remove, &QAction::triggered, this, [this, id] { deleteAutomation(id); });
  return menu;
}

void AutomationSettingsView::showContextMenu(const QPoint& at) {
  QListWidgetItem* item = list_->itemAt(at);
  if (!item) return;
  QMenu* menu = makeRowMenu(list_->row(item));
  // popup() returns at once, so the menu has to delete itself on closing; otherwise each one would
  // stay a child of this view until the view goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(list_->viewport()->mapToGlobal(at));
}

// Reads the configuration afresh and replaces only its automations, so its other settings keep
// their current values.
void AutomationSettingsView::writeAutomations(const QList<QVAutomation>& automations) {
  SessionConfiguration configuration = configuration_.get();
  configuration.setAutomations(automations);
  configuration_.set(configuration);
}

void AutomationSettingsView::addAutomation() {
  Automation automation = Automation::makeNew();
  const SessionConfiguration configuration = configuration_.get();
  automation.trigger = defaultTrigger(AutomationTriggerType::message, configuration);
  auto automations = configuration.automations();
  automations.append(makeAutomationMessage(automation));
  // The write must come before the page is opened, because an editor page is made only for an id
  // that the configuration already holds.
  writeAutomations(automations);
  openAutomation(automation.id);
}

void AutomationSettingsView::openAutomation(const QUuid& id) { viewModel_.setCurrentPage(SettingsPage::automationPage(id)); }

void AutomationSettingsView::duplicateAutomation(const QUuid& id) {
  const SessionConfiguration configuration = configuration_.get();
  const qsizetype index = ConfigurationAutomations::indexOf(configuration, id);
  if (index < 0) return;
  auto automations = configuration.automations();
  // The whole stored automation under a new id, execution policy included, so that the copy
  // behaves as the original does.
  QVAutomation copy = automations[index];
  *copy.mutable_identifier() = makeUUID(QUuid::createUuid());
  // Inserting at the original's own index puts the copy directly above it: duplicating B in A, B,
  // C gives A, copy, B, C.
  automations.insert(index, copy);
  writeAutomations(automations);
}

void AutomationSettingsView::deleteAutomation(const QUuid& id) {
  SessionConfiguration configuration = configuration_.get();
  ConfigurationAutomations::removeAll(configuration, id);
  configuration_.set(configuration);
}

// Positions index the stored list as it is before the deletion. Collecting what is kept, instead
// of removing one by one, means that no index shifts when several go at once, and positions out of
// range match nothing.
void AutomationSettingsView::deleteAutomations(const QList<int>& positions) {
  const auto automations = configuration_.get().automations();
  QList<QVAutomation> kept;
  for (int i = 0; i < automations.size(); ++i) {
    if (!positions.contains(i)) kept.append(automations[i]);
  }
  writeAutomations(kept);
}

// The destination is a gap in the order before the move, from 0 to the count. With A, B, C, D, E,
// sources 3 and 0 and destination 2, before is B, moved is A, D and after is C, E, which gives B,
// A, D, C, E. Moved automations keep their stored order, whatever the order of the sources.
void AutomationSettingsView::moveAutomations(const QList<int>& sources, int destination) {
  const auto automations = configuration_.get().automations();
  const int count = int(automations.size());
  QList<int> moving;
  for (int source : sources) {
    // Sources that are out of range or repeated are dropped; if none remain, nothing is written.
    if (source >= 0 && source < count && !moving.contains(source)) moving.append(source);
  }
  if (moving.isEmpty()) return;
  std::sort(moving.begin(), moving.end());
  destination = std::clamp(destination, 0, count);
  QList<QVAutomation> before, moved, after;
  for (int i = 0; i < count; ++i) {
    if (moving.contains(i)) moved.append(automations[i]);
    else if (i < destination) before.append(automations[i]);
    else after.append(automations[i]);
  }
  writeAutomations(before + moved + after);
}

// Reads the old positions in the rows' new order: C dragged above A and B leaves 2, 0, 1, so the
// stored list becomes C, A, B. Each position must be in range and occur once, or an automation
// could be doubled or lost.
void AutomationSettingsView::applyDroppedOrder() {
  // Cleared before the early returns, so that the next drop can schedule a write whichever way
  // this one ends.
  dropPending_ = false;
  const auto automations = configuration_.get().automations();
  QList<QVAutomation> reordered;
  QList<bool> used(automations.size(), false);
  for (int i = 0; i < list_->count(); ++i) {
    const int position = list_->item(i)->data(kPositionRole).toInt();
    if (position < 0 || position >= automations.size() || used[position]) {
      // The list no longer matches the configuration: show the configuration as it is.
      rebuildRows();
      return;
    }
    used[position] = true;
    reordered.append(automations[position]);
  }
  // Fewer rows than stored automations pass the loop above, but writing them would delete the
  // automations that have no row.
  if (reordered.size() != automations.size()) {
    rebuildRows();
    return;
  }
  writeAutomations(reordered);
  refresh();
}

}  // namespace quorvel

#include "moc_AutomationSettingsView.cpp"
