#pragma once

#include <QAction>
#include <QKeySequence>
#include <QHash>
#include <QObject>
#include <QPointer>

class QToolBar;

namespace quorvel {

class TranscriptDataSource;
class TranscriptRowViewModel;
class TranscriptViewModel;
class TranscriptWindowState;

// The transcript's toolbar items for its window: font size (Smaller, Larger), Mark As Read,
// Keep Current, Clear and Inspector. Each command has one shortcut, owned by the menu; the
// toolbar items carry none and show the menu's key in their tooltip.
class TranscriptToolbar : public QObject {
  Q_OBJECT

 public:
  static QKeySequence smallerShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Minus); }
  static QKeySequence largerShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Plus); }

  TranscriptToolbar(TranscriptWindowState* window, TranscriptViewModel* viewModel, QObject* parent = nullptr);

  QAction* smaller() const { return smaller_; }
  QAction* larger() const { return larger_; }
  QAction* markAsRead() const { return markAsRead_; }
  QAction* keepCurrent() const { return keepCurrent_; }
  QAction* clear() const { return clear_; }
  QAction* inspector() const { return inspector_; }
  QList<QAction*> actions() const { return {smaller_, larger_, markAsRead_, keepCurrent_, clear_, inspector_}; }

  void addTo(QToolBar* toolbar) const;

  // Marks every row of this window's list seen (the rows only; not the other windows').
  void markAllRowsRead();
  // Clears the selected item's transcript, then rebuilds the rows.
  void clearSelected();
  void updateStates();

 private:
  QAction* make(const QString& title, const QString& symbol, const QString& help, const QKeySequence& shortcut = {});
  void watchRows();

  QPointer<TranscriptWindowState> window_;
  QPointer<TranscriptViewModel> viewModel_;
  QAction* smaller_;
  QAction* larger_;
  QAction* markAsRead_;
  QAction* keepCurrent_;
  QAction* clear_;
  QAction* inspector_;
  QHash<const TranscriptRowViewModel*, QMetaObject::Connection> rowWatches_;
};

}  // namespace quorvel
