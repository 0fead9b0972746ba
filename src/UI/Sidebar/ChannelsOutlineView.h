#pragma once

#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/ChannelsOutlineDelegate.h"
#include "UI/Sidebar/ChannelsOutlineModel.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <spdlog/logger.h>

#include <optional>

namespace quorvel {

// The sidebar column: the active configuration's channels and groups in their order, the
// window's selection, per-row actions (open in a new window, configure, reconnect, delete),
// reordering by dragging, deletion from the keyboard and the Add menu. Removal of a network
// group asks first; a channel managed by a network group cannot be removed alone.
// Window-side effects are signals the shell connects. Main thread only.
class ChannelsOutlineView : public QWidget {
  Q_OBJECT

 public:
  enum class Sheet { newChannel, newGroup, newNetworkGroup };

  // `clock` runs the rows' status clock.
  explicit ChannelsOutlineView(SidebarDataSource* source, QWidget* parent = nullptr,
                               MainThreadClock& clock = MainThreadClock::system());

  QListView* list() const { return list_; }
  ChannelsOutlineModel* model() const { return model_; }
  QToolButton* addButton() const { return addButton_; }
  // Shown over the list while it has no rows: how to add the first channel.
  QLabel* emptyHint() const { return emptyHint_; }
  QMenu* addMenu() const { return addMenu_; }
  // The alert on screen now, if any.
  QMessageBox* activeAlert() const { return alert_; }

  std::optional<QUuid> selection() const;
  void setSelection(const std::optional<QUuid>& itemID);

  // The row actions; each acts on the item as it is now in the configuration.
  void deleteItem(const CommunicationItem& item);
  void removeNetworkGroup(const CommunicationGroup& group);
  void deleteItems(const QList<qsizetype>& positions);
  void moveItems(const QList<qsizetype>& sources, qsizetype destination);
  void reconnect(const CommunicationItem& item);
  // The context menu of a row (its actions in order).
  QMenu* makeContextMenu(int row, QWidget* parent);

 signals:
  void selectionChanged(const std::optional<QUuid>& itemID);
  void openInNewWindowRequested(const std::optional<QUuid>& itemID);
  void configureRequested(const CommunicationItem& item);
  void sheetRequested(quorvel::ChannelsOutlineView::Sheet sheet);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showAlert(const QString& title, const QString& message, bool confirmRemoval,
                 std::optional<CommunicationGroup> group = std::nullopt);
  void rebuildAddMenu();
  QMenu* popUpContextMenu(int row, const QPoint& viewportPoint);
  // Starts the pulse when a row of first … last pulses; stops it when none of them does.
  void updatePulseTimer(int first, int last);
  void repaintPulses();
  void write(const SessionConfiguration& configuration);
  // Tells the model which rows are on screen now, or after the pending layout.
  void reportShownRows();
  void reportShownRowsLater();

  std::shared_ptr<spdlog::logger> log_;
  QPointer<SidebarDataSource> source_;
  QListView* list_;
  ChannelsOutlineModel* model_;
  ChannelsOutlineDelegate* delegate_;
  QToolButton* addButton_;
  QLabel* emptyHint_;
  QMenu* addMenu_;
  QPointer<QMessageBox> alert_;
  QPointer<QMenu> contextMenu_;
  QTimer pulseTimer_;
  std::optional<QUuid> selection_;
  bool settingSelection_ = false;
  bool shownRowsReportPending_ = false;
};

}  // namespace quorvel
