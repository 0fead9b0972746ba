/*
 * Paints one sidebar row from the item and row view model that ChannelsOutlineModel holds for it.
 * The static geometry helpers and the painting share tileRect, so the areas a caller asks for
 * match what is drawn. Painting goes from background to icon, then from the right edge inwards
 * through badge and indicator, and the texts get the width left between. When the region given to
 * setPaintRegion touches only the icon's side, painting stops after the icon. One clock drives the
 * pulse, so rows painted together share a phase.
 */
#include "UI/Sidebar/ChannelsOutlineDelegate.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Icons/AppColors.h"
#include "UI/Icons/EmojiFont.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Sidebar/ChannelsOutlineModel.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace {
constexpr double kSpacing = 8;
// The ring grows to 1.1 times the tile and is stroked outside it.
constexpr int kRingOverhang = 5;

// Centred vertically in the row: a row at (0, 0) of 200 by 46 gives a tile from x 8 to 42 and y 6
// to 40.
QRectF tileRect(const QRectF& row) {
  return QRectF(row.left() + kSpacing, row.center().y() - ChannelsOutlineDelegate::kIconSize / 2,
                ChannelsOutlineDelegate::kIconSize, ChannelsOutlineDelegate::kIconSize);
}
}  // namespace

ChannelsOutlineDelegate::ChannelsOutlineDelegate(SidebarDataSource* source, QObject* parent)
    : QStyledItemDelegate(parent), source_(source), pulseAllowed_(ChannelIcon::pulseEnabled(true, true)) {
  // paint() is const and reads elapsed(), which is meaningless on a timer that was never started.
  pulseClock_.start();
}

// Rounds outwards to whole pixels before growing: the tile at (8, 6) of 34 by 34 gives (3, 1) of
// 44 by 44.
QRect ChannelsOutlineDelegate::pulseRect(const QRect& rowRect) {
  return tileRect(rowRect).toAlignedRect().adjusted(-kRingOverhang, -kRingOverhang, kRingOverhang, kRingOverhang);
}

QRect ChannelsOutlineDelegate::iconRect(const QRect& rowRect) { return tileRect(rowRect).toAlignedRect(); }

double ChannelsOutlineDelegate::textLeft(const QRect& rowRect) { return tileRect(rowRect).right() + kSpacing + 4; }

QString ChannelsOutlineDelegate::badgeText(long long unseenKeywordCount) {
  return unseenKeywordCount > 0 ? QString::number(unseenKeywordCount) : QString();
}

// Two text lines or the icon, whichever is taller, plus 12. The icon gives 46, so the font decides
// only once its height passes 17: at 20 the row is 52 high.
QSize ChannelsOutlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics metrics(option.font);
  return QSize(200, std::max(static_cast<int>(kIconSize) + 12, metrics.height() * 2 + 12));
}

void ChannelsOutlineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const auto* model = qobject_cast<const ChannelsOutlineModel*>(index.model());
  const CommunicationItem* item = model ? model->itemAt(index.row()) : nullptr;
  const SidebarRowViewModel* row = model ? model->rowModel(index.row()) : nullptr;
  // A row whose model is still to be made stays blank; the model's dataChanged brings the repaint
  // once it exists. The source is held weakly and may be gone.
  if (!item || !row || !source_) return;
  const QRectF rect = option.rect;
  const QRectF tile = tileRect(rect);
  // A repaint of the pulse alone leaves the texts as they are, and a plain row's background too.
  const bool pulseOnly =
      paintRegion_ && !paintRegion_->intersects(QRectF(tile.right() + kRingOverhang + 1, rect.top(),
                                                       rect.right() - tile.right() - kRingOverhang, rect.height())
                                                    .toAlignedRect());
  // A selected, focused or hovered row has a background of its own, which even a pulse repaint
  // must lay down again under the icon.
  if (!pulseOnly || (option.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver))) {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // initStyleOption fills in the display text; left there, the style would draw the title a
    // second time beneath ours.
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  }

  const ConfigurationGroupIndex& groups = model->groupIndex();
  const double spacing = kSpacing;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  // Icon, with the managed-member cut-out and the parent group's badge.
  ChannelIconStyle icon;
  icon.size = kIconSize;
  // On the selection the icon turns the selection's text colour, as the title does; elsewhere
  // the item's colour is shifted as far as its symbol needs to stay legible on the row.
  const bool selectedRow = option.state & QStyle::State_Selected;
  const auto itemColor = item->isChannel() ? item->channel()->color : item->group()->color;
  if (selectedRow) {
    const QColor text = option.palette.color(QPalette::HighlightedText);
    icon.color = RgbaColor{text.redF(), text.greenF(), text.blueF(), 1.0};
  } else {
    icon.color = ChannelIcon::legibleOn(itemColor, option.palette.color(QPalette::Base));
  }
  icon.image = item->isChannel() ? item->channel()->image : item->group()->image;
  icon.showUnseenIndicator = row->unseenEntryCount() > 0;
  icon.showInProgressAnimation = row->inProgressCount() > 0 && pulseAllowed_;
  icon.enableAnimation = true;
  const bool managed = SidebarItemRules::isManagedMemberChannel(*item, groups);
  const QPointF holeCentre(tile.right() + 3, tile.bottom() - 3);
  if (managed) {
    QPainterPath visible;
    // The 8-point margin exceeds the ring's overhang of 5, so the clip takes away the hole and
    // nothing of the ring.
    visible.addRect(tile.adjusted(-8, -8, 8, 8));
    QPainterPath hole;
    hole.addEllipse(holeCentre, 9.1, 9.1);
    painter->setClipPath(visible.subtracted(hole));
  }
  std::optional<PulseFrame> pulse;
  if (icon.showInProgressAnimation) pulse = ChannelIcon::pulseFrame(pulseClock_.elapsed() / 1000.0);
  ChannelIcon::paint(*painter, tile, icon, pulse);
  // The badge sits inside the hole just cut, so the clip has to go before it is drawn.
  painter->setClipping(false);
  if (managed) {
    if (auto group = SidebarItemRules::parentGroup(*item, groups)) {
      // With the tile ending at x 42, the hole's centre is at 45 and the badge spans 39.5 to 53.5,
      // half a point short of the title at 54.
      const QRectF badge(holeCentre.x() - 7 + 1.5, holeCentre.y() - 7 - 1.5, 14, 14);
      painter->fillPath(ChannelIcon::iconShape(badge), ChannelIcon::tint(group->color));
      if (const auto* symbol = std::get_if<ImageRepresentable::System>(&group->image.value)) {
        // Rendered in device pixels to stay sharp: at a ratio of 2, a 20-pixel image fills the
        // 10-point square.
        const int side = static_cast<int>(10 * painter->device()->devicePixelRatioF());
        painter->drawImage(badge.adjusted(2, 2, -2, -2), SymbolSet::image(symbol->name, Qt::white, QSize(side, side)));
      } else if (const auto* emoji = std::get_if<ImageRepresentable::Emoji>(&group->image.value)) {
        painter->setFont(EmojiFont::font(option.font, 10));
        painter->drawText(badge, Qt::AlignCenter, emoji->text);
      }
    }
  }

  // The early way out needs its own restore() to match the save() above.
  if (pulseOnly) {
    painter->restore();
    return;
  }

  // Trailing parts: keyword badge, then the network indicator.
  double right = rect.right() - spacing;
  // `right` is the free edge, moved left by each part drawn. In a row ending at 200 it starts at
  // 192; a badge 30 wide leaves 154, an indicator without text leaves 132, and the texts get 54 to
  // 132.
  const QString badge = badgeText(row->unseenKeywordCount());
  QFont captionBold = option.font;
  captionBold.setPointSizeF(option.font.pointSizeF() * 0.85);
  captionBold.setBold(true);
  if (!badge.isEmpty()) {
    const QFontMetricsF metrics(captionBold);
    const double w = metrics.horizontalAdvance(badge) + 16;
    const double h = metrics.height() + 4;
    const QRectF capsule(right - w, rect.center().y() - h / 2, w, h);
    QPainterPath path;
    path.addRoundedRect(capsule, h / 2, h / 2);
    QColor red = StatusColors::color(Tone::error, option.palette);
    red.setAlphaF(0.3);
    painter->fillPath(path, red);
    painter->setFont(captionBold);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(capsule, Qt::AlignCenter, badge);
    right = capsule.left() - spacing;
  }
  std::optional<SidebarItemRules::Indicator> indicator;
  // An item that is not a group is a channel, so the later branches use channel() unchecked.
  // std::get throws on any other alternative, so a further kind of source needs its own branch
  // before the local one.
  if (const CommunicationGroup* group = item->group()) {
    if (row->isNetworkGroup()) {
      indicator = SidebarItemRules::stateIndicator(row->groupNetworkState());
    } else if (group->shareOnNetwork) {
      indicator = SidebarItemRules::Indicator{QStringLiteral("antenna.radiowaves.left.and.right"), Tone::success, {}};
    }
  } else if (std::holds_alternative<NetworkChannelSource>(item->channel()->source)) {
    indicator = SidebarItemRules::stateIndicator(row->networkState());
  } else if (std::get<LocalAudioSource>(item->channel()->source).shareOnNetwork && row->consumerCount() > 0) {
    indicator = SidebarItemRules::Indicator{QStringLiteral("antenna.radiowaves.left.and.right"), Tone::success,
                                            QString::number(row->consumerCount())};
  }
  if (indicator) {
    const QColor indicatorColor = StatusColors::color(indicator->tone, option.palette);
    const double side = 14;
    QFont caption = option.font;
    caption.setPointSizeF(option.font.pointSizeF() * 0.8);
    // The width includes the 3-point gap after the symbol, and is 0 without text so the symbol
    // moves to the edge.
    const double textWidth = indicator->text.isEmpty() ? 0 : QFontMetricsF(caption).horizontalAdvance(indicator->text) + 3;
    const double left = right - side - textWidth;
    const int pixels = static_cast<int>(side * painter->device()->devicePixelRatioF());
    painter->drawImage(QRectF(left, rect.center().y() - side / 2, side, side),
                       SymbolSet::image(indicator->symbol, indicatorColor, QSize(pixels, pixels)));
    if (!indicator->text.isEmpty()) {
      painter->setFont(caption);
      painter->setPen(indicatorColor);
      painter->drawText(QRectF(left + side + 3, rect.top(), textWidth, rect.height()), Qt::AlignVCenter,
                        indicator->text);
    }
    right = left - spacing;
  }

  // Title and subtitle, as plain text.
  const double left = textLeft(option.rect);
  // In a very narrow row the trailing parts can pass the text's start; the width then stays 0
  // instead of turning negative.
  const double width = std::max(0.0, right - left);
  QFont titleFont = option.font;
  titleFont.setWeight(QFont::Medium);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF subtitleMetrics(option.font);
  // Centres both lines as one block: heights of 16 and 15 in a 46-point row start at 7.5.
  const double top = rect.center().y() - (titleMetrics.height() + subtitleMetrics.height()) / 2;
  const bool selected = option.state & QStyle::State_Selected;
  painter->setFont(titleFont);
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
                    titleMetrics.elidedText(SidebarItemRules::title(*item), Qt::ElideRight, width));
  painter->setFont(option.font);
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
  // Built anew at each full paint; the model's dataChanged for its text roles brings that paint
  // when devices or services change.
  QString subtitle = SidebarItemRules::subtitle(*item, groups, source_->inputDevices(), source_->discoveredServices());
  // A local channel that is not simply running keeps its input as its subtitle, coloured by
  // its state; the row's tooltip says why (a sentence would be cut off here).
  if (const auto& condition = row->speechCondition(); condition && item->channel()) {
    // fittedSubtitle keeps this ending whole only if stateSuffixOf recognises it, so the two must
    // agree on its form.
    subtitle += SidebarItemRules::conditionSuffix(*condition);
    // On the selection the text keeps the highlight's colour, and only the suffix tells the state.
    if (!selected) {
      const bool failed = condition->kind == SpeechChannelCondition::Kind::failed;
      painter->setPen(StatusColors::color(failed ? Tone::error : Tone::warning, option.palette));
    }
  }
  painter->drawText(QRectF(left, top + titleMetrics.height(), width, subtitleMetrics.height()),
                    Qt::AlignLeft | Qt::TextSingleLine, fittedSubtitle(subtitle, subtitleMetrics, width));
  painter->restore();
}

// Sets the suffix's width aside and elides only what precedes it: with 100 points and a suffix of
// 40, the name is cut to 60.
QString ChannelsOutlineDelegate::fittedSubtitle(const QString& subtitle, const QFontMetricsF& metrics, double width) {
  const QString suffix = SidebarItemRules::stateSuffixOf(subtitle);
  if (suffix.isEmpty() || metrics.horizontalAdvance(subtitle) <= width) {
    return metrics.elidedText(subtitle, Qt::ElideRight, width);
  }
  const double room = width - metrics.horizontalAdvance(suffix);
  // When the suffix alone fills the width, nothing is left for the name, so the whole text is
  // elided as one.
  if (room <= 0) return metrics.elidedText(subtitle, Qt::ElideRight, width);
  // chopped() removes by length, which relies on the suffix being the exact end of the subtitle.
  return metrics.elidedText(subtitle.chopped(suffix.size()), Qt::ElideRight, room) + suffix;
}

}  // namespace quorvel

#include "moc_ChannelsOutlineDelegate.cpp"
