/*
 * Creates the actions for a transcript window and keeps their enabled state and icons in line with
 * the window state and the rows. A triggered action changes the window, the entries or the data
 * source, and the signals that follow bring control back to updateStates, which works out the
 * state of the actions afresh. watchRows follows the row list, so that a change in a single row's
 * seen state reaches updateStates too.
 */
#include "UI/Transcript/TranscriptToolbar.h"

#include "UI/Icons/SymbolSet.h"
#include "UI/Transcript/TranscriptViewModel.h"
#include "UI/Transcript/TranscriptWindowState.h"

#include <QApplication>
#include <QPalette>
#include <QToolBar>

namespace quorvel {

TranscriptToolbar::TranscriptToolbar(TranscriptWindowState* window, TranscriptViewModel* viewModel, QObject* parent)
    : QObject(parent), window_(window), viewModel_(viewModel) {
  // The actions must exist before the connections below and before watchRows, whose updateStates
  // call uses them.
  smaller_ = make(QStringLiteral("Smaller"), QStringLiteral("textformat.size.smaller"),
                  QStringLiteral("Make text smaller"), smallerShortcut());
  larger_ = make(QStringLiteral("Larger"), QStringLiteral("textformat.size.larger"),
                 QStringLiteral("Make text larger"), largerShortcut());
  markAsRead_ = make(QStringLiteral("Mark As Read"), QStringLiteral("checkmark.circle"),
                     QStringLiteral("Marks entries as read"));
  keepCurrent_ = make(QStringLiteral("Keep Current"), QStringLiteral("arrow.up.backward.circle"),
                      QStringLiteral("Auto-Scroll to keep transcript current"));
  clear_ = make(QStringLiteral("Clear"), QStringLiteral("xmark.circle"), QStringLiteral("Clear transcript"));
  inspector_ = make(QStringLiteral("Inspector"), QStringLiteral("sidebar.trailing"),
                    QStringLiteral("Show or hide the inspector"));
  smaller_->setObjectName(QStringLiteral("font-size-smaller"));
  larger_->setObjectName(QStringLiteral("font-size-larger"));
  markAsRead_->setObjectName(QStringLiteral("mark-as-read"));
  keepCurrent_->setObjectName(QStringLiteral("keep-current"));
  clear_->setObjectName(QStringLiteral("clear-transcript"));

  connect(smaller_, &QAction::triggered, this, [this] { window_->setFontSize(FontSizeSteps::decreased(window_->fontSize())); });
  connect(larger_, &QAction::triggered, this, [this] { window_->setFontSize(FontSizeSteps::increased(window_->fontSize())); });
  connect(markAsRead_, &QAction::triggered, this, &TranscriptToolbar::markAllRowsRead);
  connect(keepCurrent_, &QAction::triggered, this, [this] { window_->setKeepCurrent(!window_->keepCurrent()); });
  connect(clear_, &QAction::triggered, this, &TranscriptToolbar::clearSelected);
  connect(inspector_, &QAction::triggered, this, [this] { window_->setShowInspector(!window_->showInspector()); });

  // The three signals share one signature, which is what lets them stand in a single list.
  for (auto signal : {&TranscriptWindowState::fontSizeChanged, &TranscriptWindowState::keepCurrentChanged,
                      &TranscriptWindowState::selectionChanged}) {
    connect(window_, signal, this, &TranscriptToolbar::updateStates);
  }
  connect(viewModel_, &TranscriptViewModel::entryRowsChanged, this, &TranscriptToolbar::watchRows);
  // Rows that were there before this object give no signal, so they are picked up here; this also
  // sets the first enabled states.
  watchRows();
}

QAction* TranscriptToolbar::make(const QString& title, const QString& symbol, const QString& help,
                                 const QKeySequence& shortcut) {
  auto* action = new QAction(title, this);
  action->setIcon(SymbolSet::paletteIcon(symbol));
  // The symbol name is kept as the action's data so that updateStates can tell which icon is
  // showing.
  action->setData(symbol);
  // The menu owns the shortcut; the toolbar only names it.
  action->setToolTip(shortcut.isEmpty() ? help
                                        : QStringLiteral("%1 (%2)").arg(help, shortcut.toString(QKeySequence::NativeText)));
  // With a shortcut the tooltip reads, on Windows or Linux, like "Make text smaller (Ctrl+-)";
  // without one it is the help text alone.
  return action;
}

void TranscriptToolbar::addTo(QToolBar* toolbar) const {
  for (QAction* action : actions()) toolbar->addAction(action);
}

void TranscriptToolbar::watchRows() {
  // Rows are reused across rebuilds: only rows that came or went change their watches.
  QSet<const TranscriptRowViewModel*> current;
  current.reserve(viewModel_->entryRows().size());
  for (const auto& row : viewModel_->entryRows()) {
    current.insert(row.get());
    // A second connection for the same row would run updateStates twice for each change.
    if (!rowWatches_.contains(row.get())) {
      const TranscriptRowViewModel* raw = row.get();
      rowWatches_.insert(raw, connect(raw, &TranscriptRowViewModel::hasBeenSeenChanged, this,
                                      &TranscriptToolbar::updateStates));
      // A later row may be made at the same address.
      connect(raw, &QObject::destroyed, this, [this, raw] { rowWatches_.remove(raw); });
    }
  }
  // If the list goes from A, B to B, C, the loop above added C and this one drops A, while B keeps
  // its connection. The iterator moves on through erase, as erasing invalidates the old one.
  for (auto it = rowWatches_.begin(); it != rowWatches_.end();) {
    if (current.contains(it.key())) {
      ++it;
    } else {
      // A row can outlive its place in the list when something else still holds it, so its signal
      // has to be cut off here.
      disconnect(it.value());
      it = rowWatches_.erase(it);
    }
  }
  // Rows that came or went can change whether all are seen, even if no single row changed.
  updateStates();
}

void TranscriptToolbar::updateStates() {
  // Both are QPointers and may be null by the time a signal or a caller gets here.
  if (!window_ || !viewModel_) return;
  const double size = window_->fontSize();
  smaller_->setEnabled(FontSizeSteps::canDecrease(size));
  larger_->setEnabled(FontSizeSteps::canIncrease(size));
  // Stays true for an empty list, so Mark As Read is disabled when there are no rows.
  bool allSeen = true;
  for (const auto& row : viewModel_->entryRows()) allSeen = allSeen && row->hasBeenSeen();
  markAsRead_->setEnabled(!allSeen);
  // Keep Current and Clear act on the selected item and are disabled without one.
  const bool selected = window_->selection().has_value();
  keepCurrent_->setEnabled(selected);
  clear_->setEnabled(selected);
  const QString keepSymbol =
      window_->keepCurrent() ? QStringLiteral("arrow.up.backward.circle.fill") : QStringLiteral("arrow.up.backward.circle");
  // The icon is replaced only when the symbol differs, since this method runs on each seen change
  // of a row.
  if (keepCurrent_->data().toString() != keepSymbol) {
    keepCurrent_->setData(keepSymbol);
    keepCurrent_->setIcon(SymbolSet::paletteIcon(keepSymbol));
  }
}

void TranscriptToolbar::markAllRowsRead() {
  // The button is not touched here; it follows when the rows report their seen state and
  // updateStates runs.
  for (const auto& row : viewModel_->entryRows()) row->viewableEntry().entry->markSeen();
}

void TranscriptToolbar::clearSelected() {
  const auto selection = window_->selection();
  // Both a selected item and a data source are needed; without either the command does nothing.
  if (!selection || !viewModel_->dataSource()) return;
  viewModel_->dataSource()->clearTranscript(*selection);
  // Comes after the clearing, so that the rebuilt rows show the emptied transcript.
  viewModel_->toggleManualRefreshTrigger();
}

}  // namespace quorvel

#include "moc_TranscriptToolbar.cpp"
