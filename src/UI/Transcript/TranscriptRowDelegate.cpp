/*
 * Measures, paints and hit-tests transcript rows from one shared geometry, so what is drawn and
 * what is clicked agree. layoutRow places the icon, header items and text relative to the row's
 * top left corner. sizeHint, paint and textHit reach it through cachedLayout, which keeps the
 * shaped text for each row id, while mouse and tooltip handling compute a fresh layout. Font size
 * and family come from the window state when there is one, and the row's revision tells whether a
 * cached result is still current.
 */
#include "UI/Transcript/TranscriptRowDelegate.h"

#include "UI/Helpers/ControlEdgeStyle.h"
#include "UI/Helpers/StatusColors.h"

#include "UI/Icons/AppColors.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Transcript/TranscriptListModel.h"
#include "UI/Transcript/TranscriptWindowState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTextCharFormat>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Asks the list model directly when the index belongs to it; an index of another model goes
// through the role data instead. The result may be null, and callers check for it.
const TranscriptRowViewModel* rowOf(const QModelIndex& index) {
  if (const auto* model = qobject_cast<const TranscriptListModel*>(index.model())) return model->rowAt(index.row());
  return qobject_cast<const TranscriptRowViewModel*>(index.data(TranscriptListModel::RowRole).value<QObject*>());
}

quint64 revisionOf(const QModelIndex& index) {
  if (const auto* model = qobject_cast<const TranscriptListModel*>(index.model())) return model->revision(index.row());
  return index.data(TranscriptListModel::RevisionRole).toULongLong();
}

QFont sized(const std::optional<QString>& family, double points) {
  QFont font = QApplication::font();
  if (family && !family->isEmpty()) font.setFamily(*family);
  // Qt accepts only point sizes above zero, so the size is held at 1 or more.
  font.setPointSizeF(std::max(1.0, points));
  return font;
}

// Attributes a run does not set are left out of its format, so the layout's font and the painter's
// pen show through there. Starts and lengths are used unchanged, which works because
// withLineBreaks swaps one character for one.
QList<QTextLayout::FormatRange> formatRanges(const FormattedText& text) {
  QList<QTextLayout::FormatRange> ranges;
  for (const TextAttributeRun& run : text.runs) {
    QTextCharFormat format;
    if (run.attributes.bold) format.setFontWeight(QFont::Bold);
    if (run.attributes.color) format.setForeground(run.attributes.color->toQColor());
    if (run.attributes.underline) {
      format.setFontUnderline(true);
      format.setUnderlineColor(AppColors::accent());
    }
    ranges.push_back({run.start, run.length, format});
  }
  return ranges;
}

// The text as laid out: a stored line break starts a new line (a text layout runs a plain "\n"
// into the words around it). One character for one, so positions in the shown text and in
// the entry's text stay the same for selection and copy.
QString withLineBreaks(QString text) {
  for (QChar& c : text)
    if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
  return text;
}

// Stacks the wrapped lines from y 0 and returns their total height, so three lines of 16 give 48.
// The text, font and formats must be set before the call.
double layoutText(QTextLayout& layout, double width) {
  // Kept rows are drawn many times: their shaped glyphs are kept with them, not shaped again.
  layout.setCacheEnabled(true);
  QTextOption option;
  // Breaks between words where possible and inside a word that is wider than the line, so long
  // words stay within the row.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

TranscriptRowDelegate::TranscriptRowDelegate(TranscriptWindowState* window, QObject* parent)
    : QStyledItemDelegate(parent), window_(window) {
  showTimestamps_ = QSettings().value(QLatin1String(kShowTimestampsKey), true).toBool();
}

void TranscriptRowDelegate::setShowTimestamps(bool show) {
  // An unchanged value returns early, so it does not cost an invalidation.
  if (show == showTimestamps_) return;
  showTimestamps_ = show;
  invalidate();
}

TranscriptRowFonts TranscriptRowDelegate::fonts(const TranscriptRowMetrics& metrics,
                                                const std::optional<QString>& fontName, bool italicText) {
  TranscriptRowFonts fonts{sized(fontName, metrics.nameSize), sized(fontName, metrics.smallSize),
                           sized(fontName, metrics.textSize)};
  fonts.name.setBold(true);
  fonts.text.setItalic(italicText);
  return fonts;
}

TranscriptRowLayout TranscriptRowDelegate::layout(const TranscriptRowViewModel& row, double width, double fontSize,
                                                  const std::optional<QString>& fontName, bool showTimestamps,
                                                  QTextLayout* textLayout) {
  return layoutRow(row, width, fontSize, fontName, showTimestamps, textLayout, std::nullopt);
}

TranscriptRowLayout TranscriptRowDelegate::layout(const TranscriptRowViewModel& row, double width, double fontSize,
                                                  const std::optional<QString>& fontName, bool showTimestamps,
                                                  double textHeight) {
  return layoutRow(row, width, fontSize, fontName, showTimestamps, nullptr, textHeight);
}

// Works in two passes over the header: first the widths of the items beside the name are added up,
// then the items are placed from left to right. Given a known text height it shapes no text and
// leaves `textLayout` unused; that height must come from the same text, font and width.
TranscriptRowLayout TranscriptRowDelegate::layoutRow(const TranscriptRowViewModel& row, double width, double fontSize,
                                                     const std::optional<QString>& fontName, bool showTimestamps,
                                                     QTextLayout* textLayout, std::optional<double> knownTextHeight) {
  TranscriptRowLayout l;
  l.metrics = TranscriptRowMetrics::forFontSize(fontSize);
  const TranscriptRowFonts f = fonts(l.metrics, fontName, row.isInProgress());
  const QFontMetricsF nameMetrics(f.name);
  const QFontMetricsF smallMetrics(f.small);

  l.icon = QRectF(kPadding, 2, l.metrics.iconSize, l.metrics.iconSize);
  const double left = l.icon.right() + kSpacing;
  const double right = width - kPadding;
  const double headerHeight = std::max(nameMetrics.height(), smallMetrics.height());
  const double smallSide = smallMetrics.height();

  // Trailing items first, so the name gets what is left.
  double trailing = right;
  if (!row.triggeredAutomations().isEmpty()) {
    // Centred in the header line: a mark of 16 in a header of 20 starts at y 2.
    l.automationMark = QRectF(trailing - smallSide, (headerHeight - smallSide) / 2, smallSide, smallSide);
    trailing = l.automationMark->left() - kSpacing;
  }
  double fixed = 0;
  const bool typed = row.entry().source() == TranscriptEntrySource::typed;
  const QString time = row.formattedTime();
  const double timeWidth = showTimestamps ? smallMetrics.horizontalAdvance(time) : 0;
  // Each width reserved here belongs to an item placed further down under the same condition; the
  // two lists must change together, or the header items would overlap or leave a gap.
  if (typed) fixed += smallSide + kSpacing;
  if (showTimestamps) fixed += timeWidth + kSpacing;
  if (row.translationAvailable()) fixed += smallSide + kSpacing;
  // With trailing edge 300, left edge 40 and 60 reserved, the name gets 200. In a very narrow row
  // this would go below zero, so it stops at 0.
  const double nameRoom = std::max(0.0, trailing - left - fixed);
  const QString name = row.resolvedChannel().name;
  l.elidedName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
  // A short name takes only its own width, so the items after it follow closely: 80 wide in a room
  // of 200 puts the next one after 80, not after 200.
  const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(l.elidedName));
  l.name = QRectF(left, 0, nameWidth, headerHeight);
  double x = l.name.right() + kSpacing;
  if (typed) {
    l.typedMark = QRectF(x, (headerHeight - smallSide) / 2, smallSide, smallSide);
    x = l.typedMark->right() + kSpacing;
  }
  if (showTimestamps) {
    l.time = QRectF(x, 0, timeWidth, headerHeight);
    x = l.time->right() + kSpacing;
  }
  if (row.translationAvailable()) {
    l.translateButton = QRectF(x, (headerHeight - smallSide) / 2, smallSide, smallSide);
  }

  const double textWidth = std::max(1.0, right - left);
  double textHeight = 0;
  if (knownTextHeight) {
    textHeight = *knownTextHeight;
  } else {
    QTextLayout local;
    // A caller that will draw the text passes its own layout and keeps the shaped result;
    // otherwise a local one serves for measuring and is thrown away.
    QTextLayout& text = textLayout ? *textLayout : local;
    text.setText(withLineBreaks(row.formattedText().text));
    text.setFont(f.text);
    text.setFormats(formatRanges(row.formattedText()));
    textHeight = layoutText(text, textWidth);
  }
  l.text = QRectF(left, headerHeight, textWidth, textHeight);
  // The lower of icon and text decides, so a one-line row still has room for its icon. Rounding up
  // keeps fractions from being cut off when sizeHint turns the height into an int: 50.3 becomes
  // 51.
  l.height = std::ceil(std::max(l.icon.bottom(), l.text.bottom()) + kRowGap);
  return l;
}

// Computes the layout anew from the current font settings, without reading or filling the cache.
TranscriptRowLayout TranscriptRowDelegate::layoutFor(const TranscriptRowViewModel& row, const QRect& rect,
                                                     QTextLayout* text) const {
  const double size = window_ ? window_->fontSize() : TranscriptRowMetrics{}.textSize;
  return layout(row, rect.width(), size, window_ ? window_->fontName() : std::nullopt, showTimestamps_, text);
}

// Answers in three steps: an entry with the same revision is returned as it is, one whose text and
// italics are unchanged gets new header geometry only, and anything else is shaped again. The
// reference points to an entry in layouts_ that a later call may replace, so it should be used at
// once and not kept.
const TranscriptRowDelegate::CachedLayout& TranscriptRowDelegate::cachedLayout(const TranscriptRowViewModel& row,
                                                                                quint64 revision, int width) const {
  const double fontSize = window_ ? window_->fontSize() : TranscriptRowMetrics{}.textSize;
  const std::optional<QString> fontName = window_ ? window_->fontName() : std::nullopt;
  if (CachedLayout* cached = layouts_.object(row.id())) {
    // These settings affect wrapping or placement, so a difference in one of them rules out both
    // kinds of reuse.
    if (cached->width == width && cached->fontSize == fontSize && cached->fontName == fontName &&
        cached->showTimestamps == showTimestamps_) {
      if (cached->revision == revision) return *cached;
      // A new time label or seen mark leaves the shaped text as it is.
      if (cached->italic == row.isInProgress() && cached->formattedText == row.formattedText()) {
        // The old text height is passed back in, so only the header and the row height are
        // computed again. The shaped text in the entry stays valid, because width, font and text
        // are the same.
        cached->layout = layout(row, width, fontSize, fontName, showTimestamps_, cached->layout.text.height());
        cached->revision = revision;
        return *cached;
      }
    }
  }
  auto* made = new CachedLayout;
  made->width = width;
  made->revision = revision;
  made->fontSize = fontSize;
  made->fontName = fontName;
  made->showTimestamps = showTimestamps_;
  made->formattedText = row.formattedText();
  made->italic = row.isInProgress();
  // Shaped directly inside the entry, because a QTextLayout cannot be copied into it afterwards.
  made->layout = layout(row, width, fontSize, fontName, showTimestamps_, &made->text);
  layouts_.insert(row.id(), made);
  return *made;
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const TranscriptRowViewModel* row = rowOf(index);
  if (!row) return;
  // The list view paints with the width it measured with, so this normally finds the layout made
  // for sizeHint.
  const CachedLayout& cached = cachedLayout(*row, revisionOf(index), option.rect.width());
  const TranscriptRowLayout& l = cached.layout;
  const QTextLayout& text = cached.text;
  const TranscriptRowFonts f = fonts(l.metrics, window_ ? window_->fontName() : std::nullopt, row->isInProgress());
  const QPalette& palette = option.palette;
  const QColor secondary = palette.color(QPalette::PlaceholderText);
  const CommunicationChannel& channel = row->resolvedChannel();

  painter->save();
  // The layout's rectangles are relative to the row, so the painter's origin is moved to the row's
  // corner.
  painter->translate(option.rect.topLeft());
  painter->setRenderHint(QPainter::Antialiasing);

  ChannelIconStyle icon;
  icon.size = l.metrics.iconSize;
  // As in the sidebar: a picked colour close to the row's background is moved until the symbol reads.
  icon.color = ChannelIcon::legibleOn(channel.color, palette.color(QPalette::Base));
  icon.image = channel.image;
  // A row still in progress shows no unseen mark; it can appear once the row is finished and has
  // not been seen.
  icon.showUnseenIndicator = !row->isInProgress() && !row->hasBeenSeen();
  ChannelIcon::paint(*painter, l.icon, icon, std::nullopt);

  painter->setFont(f.name);
  // The channel's own colour, moved only as far as the row's background needs to read it.
  painter->setPen(StatusColors::legible(ChannelIcon::tint(channel.color), palette, QPalette::Base));
  painter->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.elidedName);

  auto drawSymbol = [&](const QRectF& rect, const char* name, const QColor& color) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The image is made in device pixels, so it stays sharp on scaled screens: a side of 16 at a
    // ratio of 1.5 asks for 24 pixels. Rounding up and the minimum of 1 avoid an empty image.
    const int side = std::max(1, static_cast<int>(std::ceil(rect.width() * dpr)));
    painter->drawImage(rect, SymbolSet::image(QString::fromLatin1(name), color, QSize(side, side)));
  };
  if (l.typedMark) drawSymbol(*l.typedMark, "keyboard", secondary);
  if (l.time) {
    painter->setFont(f.small);
    painter->setPen(secondary);
    painter->drawText(*l.time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row->formattedTime());
  }
  if (l.translateButton) {
    drawSymbol(*l.translateButton, "translate", row->showTranslatedText() ? AppColors::accent() : secondary);
  }
  if (l.automationMark) drawSymbol(*l.automationMark, "gearshape.2", secondary);

  // Used for text whose format sets no colour of its own.
  painter->setPen(palette.color(QPalette::Text));
  QList<QTextLayout::FormatRange> selections;
  // The selection is kept for one row id at a time, so other rows draw without one. Its start and
  // length count characters of the laid out text.
  if (selection_.length > 0 && selection_.rowID == row->id()) {
    const QPalette::ColorGroup group = selection_.active ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette.brush(group, QPalette::Highlight));
    selected.setForeground(palette.brush(group, QPalette::HighlightedText));
    selections.push_back({selection_.start, selection_.length, selected});
  }
  text.draw(painter, l.text.topLeft(), selections);
  // Undone before the focus mark is drawn, since option.rect is in the view's coordinates and the
  // moved origin would shift it.
  painter->restore();
  // The row the keyboard is on shows it, as the style marks any focused row.
  ControlEdgeStyle::drawItemFocus(option, painter);
}

void TranscriptRowDelegate::setTextSelection(const QUuid& rowID, int start, int length, bool active) {
  // Only stores the range for the next paint; the caller has to ask for the repaint.
  selection_ = Selection{rowID, start, length, active};
}

// Gives two positions for one point: `cursor` is the nearest gap between characters and
// `character` is the one under the point. On the right half of character 4 in left-to-right text
// the cursor is 5 and the character 4. `point` and `rowRect` must share one coordinate system.
TranscriptTextHit TranscriptRowDelegate::textHit(const QModelIndex& index, const QRect& rowRect,
                                                 const QPointF& point) const {
  TranscriptTextHit hit;
  const TranscriptRowViewModel* row = rowOf(index);
  if (!row || rowRect.width() <= 0) return hit;
  const CachedLayout& cached = cachedLayout(*row, revisionOf(index), rowRect.width());
  const QRectF& area = cached.layout.text;
  const QPointF local = point - QPointF(rowRect.topLeft()) - area.topLeft();
  hit.onText = local.x() >= 0 && local.x() < area.width() && local.y() >= 0 && local.y() < area.height();
  const QTextLayout& text = cached.text;
  const int length = static_cast<int>(text.text().size());
  const int lines = text.lineCount();
  if (lines == 0) return hit;
  // Stops at the line containing the point. A point above the text gives the first line and one
  // below it the last, so a drag outside the text still has a position.
  int lineIndex = 0;
  while (lineIndex + 1 < lines && local.y() >= text.lineAt(lineIndex).rect().bottom()) ++lineIndex;
  const QTextLine line = text.lineAt(lineIndex);
  hit.cursor = std::clamp(line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters), 0, length);
  const bool last = lineIndex + 1 == lines;
  // Below the text, or to the right of its last line, there is no character to hit, which is told
  // by a value equal to the text length.
  if (local.y() >= line.rect().bottom() || (last && local.x() >= line.x() + line.naturalTextWidth())) {
    hit.character = length;
  } else {
    const int lineEnd = line.textStart() + line.textLength();
    // Right of an earlier line the hit stays on that line's last character: a line starting at 10
    // with length 8 gives 17 at most.
    hit.character = std::clamp(line.xToCursor(local.x(), QTextLine::CursorOnCharacter), line.textStart(),
                               std::max(line.textStart(), lineEnd - 1));
  }
  return hit;
}

// An index without a row gives an empty layout, so callers can test its optional parts without a
// check of their own.
TranscriptRowLayout TranscriptRowDelegate::layoutAt(const QModelIndex& index, const QRect& rowRect) const {
  const TranscriptRowViewModel* row = rowOf(index);
  return row ? layoutFor(*row, rowRect) : TranscriptRowLayout{};
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TranscriptRowViewModel* row = rowOf(index);
  if (!row) return {0, 0};
  // Without a width in the option, 400 stands in, so the text can still be wrapped and measured.
  const int width = std::max(1, option.rect.width() > 0 ? option.rect.width() : 400);
  const quint64 revision = revisionOf(index);
  auto it = heights_.find(row->id());
  // A hit answers without touching the shaped layouts. The entry is matched on width and revision
  // alone; unlike cachedLayout, it does not compare the font or the timestamp setting.
  if (it != heights_.end() && it->width == width && it->revision == revision) return {width, it->height};
  const int height = static_cast<int>(cachedLayout(*row, revision, width).layout.height);
  heights_.insert(row->id(), CachedHeight{width, revision, height});
  return {width, height};
}

bool TranscriptRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  // The button acts on release; other events are reported as not handled.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  // rowOf gives read-only access, which suits painting and measuring, but the toggle below changes
  // the row.
  auto* row = const_cast<TranscriptRowViewModel*>(rowOf(index));
  if (!row) return false;
  const TranscriptRowLayout l = layoutFor(*row, option.rect);
  const QPointF point = static_cast<QMouseEvent*>(event)->position() - QPointF(option.rect.topLeft());
  // The target is 2 pixels larger on each side than the symbol, so a side of 16 accepts clicks
  // over 20.
  if (l.translateButton && l.translateButton->adjusted(-2, -2, 2, 2).contains(point)) {
    row->toggleTranslation();
    return true;
  }
  return false;
}

bool TranscriptRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  const TranscriptRowViewModel* row = rowOf(index);
  if (!row || event->type() != QEvent::ToolTip) return false;
  const TranscriptRowLayout l = layoutFor(*row, option.rect);
  const QPointF point = QPointF(event->pos()) - QPointF(option.rect.topLeft());
  if (l.automationMark && l.automationMark->contains(point)) {
    // Automation names are the user's own text: never read as markup.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(row->automationDescription()), view);
    return true;
  }
  // A channel name cut to fit the header is said whole.
  const QString& name = row->resolvedChannel().name;
  // A name that fits is already readable in full, so it gets no tooltip.
  if (l.name.contains(point) && l.elidedName != name) {
    // The name's rectangle is relative to the row, so it is moved by the row's position before it
    // is passed as the tooltip's area.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal), view,
                       l.name.translated(option.rect.topLeft()).toAlignedRect());
    return true;
  }
  // Elsewhere in the row a tooltip left from another spot is taken down, and the event counts as
  // handled.
  QToolTip::hideText();
  return true;
}

}  // namespace quorvel

#include "moc_TranscriptRowDelegate.cpp"
