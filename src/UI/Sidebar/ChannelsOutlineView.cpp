/*
 * Joins a list view to the model and delegate that show the configuration's items, and keeps three
 * things in step with the model: the window's selection, the range of rows reported as on screen
 * and the timer that animates the rings. The selection is held as an item id, so it outlives
 * resets, removals and moves of rows. Edits change a copy of the source's configuration through
 * ChannelsOutlineActions and hand it back with write(). Requests to the window leave as signals.
 * The order of connections in the constructor matters, since Qt calls slots in the order they were
 * connected.
 */
#include "UI/Sidebar/ChannelsOutlineView.h"

#include "UI/Helpers/StatusColors.h"

#include "Logging/Logging.h"
#include "UI/Helpers/DoubleClickHandler.h"
#include "UI/Helpers/HoverTint.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Tells the delegate which part of the viewport is being painted.
class OutlineListView : public QListView {
 public:
  OutlineListView(ChannelsOutlineDelegate* delegate, QWidget* parent) : QListView(parent), delegate_(delegate) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRegion region = event->region();
    delegate_->setPaintRegion(&region);
    QListView::paintEvent(event);
    // The region is a local of this call, so the delegate's pointer to it is cleared before it
    // goes out of scope.
    delegate_->setPaintRegion(nullptr);
  }

 private:
  ChannelsOutlineDelegate* delegate_;
};

}  // namespace

ChannelsOutlineView::ChannelsOutlineView(SidebarDataSource* source, QWidget* parent, MainThreadClock& clock)
    : QWidget(parent), log_(Logging::logger("Channels Outline")), source_(source) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  model_ = new ChannelsOutlineModel(source, this, clock);
  delegate_ = new ChannelsOutlineDelegate(source, this);
  list_ = new OutlineListView(delegate_, this);
  // Before the list follows the model: the list's own move of the current row off a removed
  // one is not the person's choice.
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { settingSelection_ = true; });
  // From here on the order counts: setModel() makes the list's own connections and its selection
  // model, so the handler above runs before the list's and those below run after it.
  list_->setObjectName(QStringLiteral("channelsOutline"));
  list_->setAccessibleName(QStringLiteral("Channels"));
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setFrameShape(QFrame::NoFrame);
  // Keys arrive at the list, resize and show events at its viewport, so eventFilter() needs to
  // watch both.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  column->addWidget(list_);
  // An empty list says how to begin; it takes no clicks or drops from the list.
  emptyHint_ = new QLabel(QStringLiteral("No channels yet.\nAdd one with the + button below, or with New Channel\u2026 "
                                         "in the File menu."));
  emptyHint_->setObjectName(QStringLiteral("emptySidebarHint"));
  emptyHint_->setTextFormat(Qt::PlainText);
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setWordWrap(true);
  emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  StatusColors::apply(emptyHint_, Tone::secondary);
  // The layout sits on the viewport, not the column, so the hint lies over the empty list and
  // stays centred when the list is resized.
  auto* hintLayout = new QVBoxLayout(list_->viewport());
  hintLayout->setContentsMargins(12, 12, 12, 12);
  hintLayout->addWidget(emptyHint_, 0, Qt::AlignCenter);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 0, 8);
  addButton_ = new QToolButton(this);
  addButton_->setText(QStringLiteral("Add"));
  addButton_->setToolTip(QStringLiteral("Add channel or group"));
  addButton_->setIcon(SymbolSet::paletteIcon(QStringLiteral("plus.circle")));
  addButton_->setPopupMode(QToolButton::InstantPopup);
  addButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  addMenu_ = new QMenu(addButton_);
  addButton_->setMenu(addMenu_);
  hoverTint(
      addButton_, [](const QPalette& palette) { return palette.color(QPalette::Text); },
      [](const QPalette& palette) { return palette.color(QPalette::PlaceholderText); });
  bar->addWidget(addButton_);
  bar->addStretch();
  column->addLayout(bar);
  rebuildAddMenu();
  connect(source, &SidebarDataSource::networkSharingEnabledChanged, this, &ChannelsOutlineView::rebuildAddMenu);

  // Only a change made in the list itself gets past the flag. Comparing ids instead of rows keeps
  // quiet when the same item is current at another row.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (settingSelection_) return;
    std::optional<QUuid> id;
    if (current.isValid()) id = current.data(ChannelsOutlineModel::ItemIdRole).toUuid();
    if (id == selection_) return;
    selection_ = id;
    emit selectionChanged(id);
  });
  // A rebuilt list keeps showing the window's selection (removal never changes it).
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { setSelection(selection_); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
    // Ends the guard raised before the removal. The list may have moved to a neighbour meanwhile;
    // setSelection() puts it back on the stored item, or on nothing if that item is the one
    // removed.
    settingSelection_ = false;
    setSelection(selection_);
  });
  // A selected item moved away and back (a reorder) is selected again.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    // For example, the selected item goes from row 3 to row 1: its removal clears the list's
    // current row but leaves selection_, and its insertion finds no current row and selects row 1.
    // When the current row already shows the item, nothing is touched.
    const QModelIndex current = list_->currentIndex();
    if (selection_ && !(current.isValid() && current.data(ChannelsOutlineModel::ItemIdRole).toUuid() == *selection_)) {
      setSelection(selection_);
    }
  });
  // Only the rows on screen are asked for their state; rows scrolled into view at once.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChannelsOutlineView::reportShownRows);
  connect(model_, &QAbstractItemModel::modelReset, this, &ChannelsOutlineView::reportShownRowsLater);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &ChannelsOutlineView::reportShownRowsLater);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(model_, signal, this, &ChannelsOutlineView::reportShownRowsLater);
  }
  auto showHint = [this] { emptyHint_->setVisible(model_->rowCount() == 0); };
  connect(model_, &QAbstractItemModel::modelReset, this, showHint);
  connect(model_, &QAbstractItemModel::rowsInserted, this, showHint);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, showHint);
  // The model may have rows before any signal comes, so the first state is set by hand.
  showHint();
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    const QModelIndex index = list_->indexAt(point);
    if (index.isValid()) popUpContextMenu(index.row(), point);
  });
  // From the keyboard the menu belongs to the selected row, wherever the pointer is.
  KeyboardContextMenu::install(list_);
  // Sends the stored selection, not the row under the pointer; it is empty when nothing is
  // selected.
  onDoubleClick(list_->viewport(), [this] { emit openInNewWindowRequested(selection()); });

  // The ring moves smoothly enough at about 16 frames a second; only the rings are drawn again.
  pulseTimer_.setInterval(60);
  connect(&pulseTimer_, &QTimer::timeout, this, &ChannelsOutlineView::repaintPulses);
  // Only the changed rows can start the pulse; a running pulse ends itself at the first frame
  // without a pulsing row. A look at every row per changed row made a change of thousands of
  // rows (a device coming, with thousands of channels) take the main thread for seconds.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
            // A change of texts alone leaves every row's pulse as it was.
            if (!roles.isEmpty() && !roles.contains(ChannelsOutlineModel::RowModelRole)) return;
            // The timer must be idle here, because the check sees just the changed rows: if row 2
            // became idle while row 7 still pulses, checking row 2 alone would stop the animation
            // for both.
            if (!pulseTimer_.isActive()) updatePulseTimer(first.row(), last.row());
          });
  // A reset may replace every row, so the whole range is checked, and a running timer may be
  // stopped as well as started.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { updatePulseTimer(0, model_->rowCount() - 1); });
  updatePulseTimer(0, model_->rowCount() - 1);
}

// Finds the first and last row on screen by asking which rows lie under the top and bottom pixels
// of the viewport, halfway across, and passes them to the model.
void ChannelsOutlineView::reportShownRows() {
  // Cleared before the early return, or one report on a hidden list would block all later ones.
  shownRowsReportPending_ = false;
  // A list never shown leaves every row asked.
  if (!list_->isVisible()) return;
  const QRect area = list_->viewport()->rect();
  const QModelIndex top = list_->indexAt(QPoint(area.center().x(), area.top()));
  const QModelIndex bottom = list_->indexAt(QPoint(area.center().x(), area.bottom()));
  // No row under the bottom pixel means the rows end above it, so the last row is taken: with 3
  // rows in a tall viewport the range is 0 to 2. An empty list gives 0 to -1.
  model_->setShownRows(top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : model_->rowCount() - 1);
}

// Joins a burst of changes into one report: five insertions in a row queue a single call, which
// runs once control is back in the event loop and the list has handled the signals too.
void ChannelsOutlineView::reportShownRowsLater() {
  if (shownRowsReportPending_) return;
  shownRowsReportPending_ = true;
  QMetaObject::invokeMethod(this, &ChannelsOutlineView::reportShownRows, Qt::QueuedConnection);
}

void ChannelsOutlineView::updatePulseTimer(int first, int last) {
  bool anyPulse = false;
  // The range is cut to the rows that exist, so callers may pass rowCount() - 1 for an empty
  // model: 0 to -1 runs no step and finds no pulse. The loop ends at the first pulsing row.
  for (int row = std::max(first, 0); row <= last && row < model_->rowCount() && !anyPulse; ++row) {
    const auto* rowModel = model_->rowModel(row);
    anyPulse = rowModel && rowModel->inProgressCount() > 0;
  }
  // The stored setting is read when pulsing starts, not on every frame.
  if (anyPulse && !pulseTimer_.isActive()) {
    const bool allowed = ChannelIcon::pulseEnabled(true, true);
    // When the answer has changed since the last start, the whole viewport is drawn again so that
    // no row keeps the look it had under the old one.
    if (allowed != delegate_->pulseAllowed()) {
      delegate_->setPulseAllowed(allowed);
      list_->viewport()->update();
    }
    // With pulsing switched off the timer stays idle even though rows are in progress.
    anyPulse = allowed;
  }
  if (anyPulse && !pulseTimer_.isActive()) pulseTimer_.start();
  if (!anyPulse) pulseTimer_.stop();
}

// Runs at each tick and redraws just the ring area of the pulsing rows in view.
void ChannelsOutlineView::repaintPulses() {
  QWidget* viewport = list_->viewport();
  const QRect visible = viewport->rect();
  bool anyPulse = false;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const auto* rowModel = model_->rowModel(row);
    if (!rowModel || rowModel->inProgressCount() <= 0) continue;
    // Counted before the test for visibility: a pulsing row scrolled out of view keeps the timer
    // running, so it is already moving when scrolled back in.
    anyPulse = true;
    const QRect rect = list_->visualRect(model_->index(row));
    if (rect.intersects(visible)) viewport->update(ChannelsOutlineDelegate::pulseRect(rect));
  }
  if (!anyPulse) pulseTimer_.stop();
}

// Runs again whenever network sharing is switched on or off. clear() deletes the old actions,
// which belong to the menu, so repeated calls don't pile them up.
void ChannelsOutlineView::rebuildAddMenu() {
  addMenu_->clear();
  addMenu_->addAction(SymbolSet::paletteIcon(QStringLiteral("person.badge.plus"), QPalette::Text), QStringLiteral("Add Channel"), this,
                      [this] { emit sheetRequested(Sheet::newChannel); });
  addMenu_->addAction(SymbolSet::paletteIcon(QStringLiteral("person.2.badge.plus"), QPalette::Text), QStringLiteral("Add Group"), this,
                      [this] { emit sheetRequested(Sheet::newGroup); });
  if (source_ && source_->networkSharingEnabled()) {
    addMenu_->addSeparator();
    addMenu_->addAction(SymbolSet::paletteIcon(QStringLiteral("network"), QPalette::Text), QStringLiteral("Add Network Group"), this,
                        [this] { emit sheetRequested(Sheet::newNetworkGroup); });
  }
}

// The stored id, not the list's current row: it can name an item that has no row at the moment.
std::optional<QUuid> ChannelsOutlineView::selection() const { return selection_; }

// Makes the list follow the given id without emitting selectionChanged, because the flag silences
// the handler of currentChanged. An id without a row is still stored while the list shows nothing
// selected, so the item is selected once a row for it is inserted.
void ChannelsOutlineView::setSelection(const std::optional<QUuid>& itemID) {
  selection_ = itemID;
  settingSelection_ = true;
  const int row = itemID ? model_->rowOf(*itemID) : -1;
  if (row >= 0) {
    list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
  } else {
    list_->selectionModel()->clear();
  }
  settingSelection_ = false;
}

// The one place where the edits of this class go back to the source.
void ChannelsOutlineView::write(const SessionConfiguration& configuration) { source_->setConfiguration(configuration); }

// The action decides on a copy of the configuration. Only the removed outcome writes that copy;
// the other two drop it and show an alert, and for a network group the removal waits for the
// Remove button.
void ChannelsOutlineView::deleteItem(const CommunicationItem& item) {
  SessionConfiguration configuration = source_->configuration();
  const auto outcome = ChannelsOutlineActions::deleteItem(configuration, item);
  switch (outcome.kind) {
    case ChannelsOutlineActions::DeleteOutcome::Kind::refusedManagedMember:
      showAlert(ChannelsOutlineActions::memberAlertTitle(), ChannelsOutlineActions::memberAlertMessage(), false);
      return;
    case ChannelsOutlineActions::DeleteOutcome::Kind::confirmNetworkGroup:
      showAlert(ChannelsOutlineActions::networkGroupAlertTitle(),
                ChannelsOutlineActions::networkGroupAlertMessage(*outcome.group), true, outcome.group);
      return;
    case ChannelsOutlineActions::DeleteOutcome::Kind::removed:
      write(configuration);
      return;
  }
}

void ChannelsOutlineView::removeNetworkGroup(const CommunicationGroup& group) {
  // Reads the configuration afresh, so changes made while the alert was open are kept.
  SessionConfiguration configuration = source_->configuration();
  ChannelsOutlineActions::removeNetworkGroup(configuration, group);
  write(configuration);
}

void ChannelsOutlineView::deleteItems(const QList<qsizetype>& positions) {
  SessionConfiguration configuration = source_->configuration();
  const bool refused = ChannelsOutlineActions::deleteItems(configuration, positions);
  // Writing and refusing don't exclude each other: what could be deleted is written first, then
  // the alert tells of what was refused. An unchanged copy isn't written.
  if (!(configuration == source_->configuration())) write(configuration);
  if (refused) showAlert(ChannelsOutlineActions::memberAlertTitle(), ChannelsOutlineActions::memberAlertMessage(), false);
}

// Unlike deleteItems(), this writes the copy back without comparing it first.
void ChannelsOutlineView::moveItems(const QList<qsizetype>& sources, qsizetype destination) {
  SessionConfiguration configuration = source_->configuration();
  ChannelsOutlineActions::moveItems(configuration, sources, destination);
  write(configuration);
}

void ChannelsOutlineView::reconnect(const CommunicationItem& item) {
  QPointer<ChannelsOutlineView> self(this);
  auto log = log_;
  // The callback holds its own reference to the logger and nothing of the view, so it may run
  // after the view is gone.
  source_->retryNetworkChannel(item.id(), [log](std::optional<QString> error) {
    if (error) log->error("Failed to retry connection: {}", error->toStdString());
  });
}

QMenu* ChannelsOutlineView::popUpContextMenu(int row, const QPoint& viewportPoint) {
  // The Menu key can arrive both as a key and as the platform's context menu request: one menu.
  if (contextMenu_ && contextMenu_->isVisible()) return contextMenu_;
  QMenu* menu = makeContextMenu(row, this);
  // The menu deletes itself when closed, and contextMenu_, a QPointer, then turns null, so the
  // check above never meets a dead menu.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(list_->viewport()->mapToGlobal(viewportPoint));
  contextMenu_ = menu;
  return menu;
}

// A row without an item gives an empty menu, not null.
QMenu* ChannelsOutlineView::makeContextMenu(int row, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const CommunicationItem* found = model_->itemAt(row);
  if (!found) return menu;
  // The actions hold a copy, since the model's item may change or go while the menu is open.
  const CommunicationItem item = *found;
  menu->addAction(SymbolSet::paletteIcon(QStringLiteral("macwindow.badge.plus"), QPalette::Text), QStringLiteral("Open in New Window"),
                  this, [this, item] { emit openInNewWindowRequested(item.id()); });
  menu->addSeparator();
  menu->addAction(SymbolSet::paletteIcon(QStringLiteral("gear"), QPalette::Text), QStringLiteral("Configure…"), this,
                  [this, item] { emit configureRequested(item); });
  if (const auto* rowModel = model_->rowModel(row); rowModel && rowModel->shouldShowReconnect()) {
    menu->addAction(SymbolSet::paletteIcon(QStringLiteral("arrow.clockwise"), QPalette::Text), QStringLiteral("Reconnect"), this,
                    [this, item] { reconnect(item); });
  }
  menu->addSeparator();
  menu->addAction(SymbolSet::icon(QStringLiteral("trash"), StatusColors::color(Tone::error, palette())), QStringLiteral("Delete"), this,
                  [this, item] {
                    // Acts on the configuration as it is when the action runs.
                    QMetaObject::invokeMethod(this, [this, item] { deleteItem(item); }, Qt::QueuedConnection);
                  });
  return menu;
}

void ChannelsOutlineView::showAlert(const QString& title, const QString& message, bool confirmRemoval,
                                    std::optional<CommunicationGroup> group) {
  // One alert at a time: a new one replaces the one still open.
  if (alert_) alert_->deleteLater();
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(title);
  box->setText(title);
  box->setInformativeText(message);
  // Plain text keeps a name that looks like markup from being formatted.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(QMessageBox::Warning);
  if (confirmRemoval) {
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // The handler holds its own copy of the group, as the alert outlives this call. Cancel has no
    // handler: closing the box is all it does.
    connect(remove, &QPushButton::clicked, this, [this, group] {
      if (group) removeNetworkGroup(*group);
    });
  } else {
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
  }
  alert_ = box;
  // open() returns at once, so the answer arrives through the button's signal and callers must not
  // expect one here.
  box->open();
}

// Schedules a report of the shown rows when the viewport is resized or shown, and turns Delete and
// Backspace on the list into a deletion of the current row.
bool ChannelsOutlineView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    reportShownRowsLater();
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
      const QModelIndex current = list_->currentIndex();
      if (current.isValid()) deleteItems({current.row()});
      // The key is consumed even without a current row, so the list never handles it itself.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_ChannelsOutlineView.cpp"
