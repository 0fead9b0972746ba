#pragma once

#include <QElapsedTimer>
#include <QFontMetricsF>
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

  // The subtitle as drawn in `width`: elided at its end, except that the state it ends with
  // (" (Offline)", " (No Audio)", …) always shows in full, the device name giving way instead.
  static QString fittedSubtitle(const QString& subtitle, const QFontMetricsF& metrics, double width);

  // The keyword badge's text for a count ("" when none is shown).
  static QString badgeText(long long unseenKeywordCount);

  // Whether in-progress rows draw the pulse ring (the stored setting, read by the caller).
  bool pulseAllowed() const { return pulseAllowed_; }
  void setPulseAllowed(bool allowed) { pulseAllowed_ = allowed; }
  // Where the icon of a row at `rowRect` draws, ring included.
  static QRect pulseRect(const QRect& rowRect);
  // The icon's tile, and where the title and the subtitle under it begin.
  static QRect iconRect(const QRect& rowRect);
  static double textLeft(const QRect& rowRect);
  // The part of the viewport being painted now (set by the list around its paint), so rows
  // repainted only for their pulse skip their texts.
  void setPaintRegion(const QRegion* region) { paintRegion_ = region; }

 private:
  QPointer<SidebarDataSource> source_;
  QElapsedTimer pulseClock_;
  bool pulseAllowed_ = true;
  const QRegion* paintRegion_ = nullptr;
};

}  // namespace quorvel
