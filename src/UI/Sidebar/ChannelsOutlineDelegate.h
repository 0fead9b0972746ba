#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>

namespace quorvel {

class SidebarDataSource;

// Draws a sidebar row: the 34-point channel icon (unseen dot, in-progress pulse, and for a
// managed member channel a cut-out with its group's badge), the title over a one-line
// subtitle, the network indicator and the red keyword badge. Names are drawn as plain text.
class ChannelsOutlineDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr double kIconSize = 34;

  explicit ChannelsOutlineDelegate(SidebarDataSource* source, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The keyword badge's text for a count ("" when none is shown).
  static QString badgeText(long long unseenKeywordCount);

 private:
  QPointer<SidebarDataSource> source_;
  QElapsedTimer pulseClock_;
};

}  // namespace quorvel
