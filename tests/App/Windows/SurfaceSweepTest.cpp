// Rules that hold in every window, page, sheet and editor, checked by visiting them all.
#include "ApplicationFixture.h"
#include "Control/ActivityLog.h"
#include "EveryAppearance.h"
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Sidebar/ChannelsOutlineDelegate.h"
#include "UI/Transcript/TranscriptListModel.h"
#include "UI/Transcript/TranscriptRowDelegate.h"
#include "UI/Transcript/TranscriptRowViewModel.h"
#include "UI/Transcript/TranscriptView.h"
#include "SurfaceTour.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QHelpEvent>
#include <QListView>
#include <QSet>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

bool isValueControl(QWidget* w) {
  return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
}

QString valueOf(QWidget* w) {
  if (auto* combo = qobject_cast<QComboBox*>(w)) return QString::number(combo->currentIndex()) + combo->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
  if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return QString::number(slider->value());
  return {};
}

// What the program keeps: the document it saves and its settings.
QStringList storedState(Application& a) {
  QStringList state = QString::fromStdString(a.data().makeDocument().DebugString()).split(QLatin1Char('\n'));
  for (const QString& key : a.settings->allKeys()) {
    // Window state (the selection the tour makes) is written when the windows get to it.
    if (key.startsWith(QLatin1String("scene-storage."))) continue;
    state.append(key + QLatin1Char('=') + a.settings->value(key).toString());
  }
  return state;
}

// The lines of `after` that `before` does not have, for a message that says what changed.
QString changedLines(const QStringList& before, const QStringList& after) {
  QStringList changed;
  for (const QString& line : after)
    if (!before.contains(line)) changed.append(line.trimmed());
  return changed.join(QStringLiteral(" | "));
}

void wheelOver(QWidget* widget, int delta) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// A notch of the wheel up and one down over every combo box, spin box and slider without
// focus, in every window: nothing it passes over changes, and nothing stored changes.
TEST(SurfaceSweep, TheWheelNeverEditsAValueItPassesOver) {
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  int controlCount = 0;
  const QStringList visited = tour.visitAll([&](const QString& surface, QWidget* window) {
    const QStringList before = storedState(a);
    // Guarded: a value that does change may rebuild the page under the loop.
    QList<QPointer<QWidget>> controls;
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (isValueControl(widget)) controls.append(widget);
    for (const QPointer<QWidget>& control : controls) {
      if (!control || !control->isVisible() || !control->isEnabled()) continue;
      if (QWidget* focus = QApplication::focusWidget(); focus && (focus == control || control->isAncestorOf(focus)))
        focus->clearFocus();
      ++controlCount;
      const QString value = valueOf(control);
      for (int delta : {-120, 120}) {
        if (!control) break;
        wheelOver(control, delta);
        QCoreApplication::processEvents();
        if (control) {
          EXPECT_EQ(valueOf(control), value) << surface.toStdString() << ": " << control->metaObject()->className()
                                             << " '" << control->objectName().toStdString() << "' changed under the wheel";
        }
      }
    }
    spinEventLoop(20ms);
    const QStringList after = storedState(a);
    EXPECT_TRUE(after == before) << surface.toStdString() << ": the wheel changed what is stored: "
                                 << changedLines(before, after).toStdString();
  });
  EXPECT_GE(visited.size(), 20) << visited.join(QStringLiteral(", ")).toStdString();
  EXPECT_GT(controlCount, 20);
  std::cout << "visited " << visited.size() << " surfaces, " << controlCount << " value controls\n";
}

// How a piece of text or an icon stands out from what is behind it, read off the window's
// own picture: the commonest colour in its box is the background, and the pixel furthest from
// it in contrast is the ink.
struct Ink {
  QColor background;
  QColor ink;
  double contrast = 21;
};

std::optional<Ink> inkIn(const QImage& picture, const QRect& box) {
  const QRect area = box.intersected(picture.rect());
  if (area.width() < 2 || area.height() < 2) return std::nullopt;
  QMap<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
  QRgb background = counts.firstKey();
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts[background]) background = it.key();
  Ink ink{QColor(background), QColor(background), 1};
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double contrast = SecondaryText::contrast(QColor(background), QColor(it.key()));
    if (contrast > ink.contrast) ink = {QColor(background), QColor(it.key()), contrast};
  }
  return ink;
}

// The box of `widget` that the window shows, in the window's picture (device pixels).
QRect shownBox(QWidget* widget, QWidget* window, qreal scale) {
  const QRect visible = widget->visibleRegion().boundingRect();
  if (visible.isEmpty()) return {};
  const QRect inWindow(widget->mapTo(window, visible.topLeft()), visible.size());
  return QRect((inWindow.topLeft() * scale), (inWindow.size() * scale));
}

QString shownText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->pixmap().isNull() ? label->text() : QString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->text().isEmpty() ? field->placeholderText() : field->text();
  return {};
}

// Icons, and glyphs standing for icons ("›", "●"), need 3:1 as graphics do.
bool showsIconOnly(QWidget* widget, const QString& text) {
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (button && button->text().isEmpty() && !button->icon().isNull()) return true;
  return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The commonest colour in `box`: the background of what is drawn there.
std::optional<QColor> commonestIn(const QImage& picture, const QRect& box) {
  const auto ink = inkIn(picture, box);
  return ink ? std::optional(ink->background) : std::nullopt;
}

// How the edge of a check box's square (a radio button's circle) stands out from what is
// around it: the strongest pixel near the middle of its left edge (antialiasing spreads it
// over two) against the background two pixels further left.
Ink edgeOf(const QImage& picture, const QRect& indicator) {
  const int middle = indicator.center().y();
  const QColor outside = picture.pixelColor(std::max(0, indicator.left() - 2), middle);
  Ink edge{outside, outside, 1};
  for (int y = middle - 1; y <= middle + 1; ++y) {
    for (int x = indicator.left() - 1; x <= indicator.left() + 2; ++x) {
      const QColor pixel = picture.pixelColor(std::clamp(x, 0, picture.width() - 1), y);
      if (const double c = SecondaryText::contrast(outside, pixel); c > edge.contrast) edge = {outside, pixel, c};
    }
  }
  return edge;
}

// Where a table cell draws its check box: what differs from the cell's background, if that is
// the size of the style's indicator (a drawn marker is not a check box).
std::optional<QRect> checkBoxIn(const QImage& picture, const QRect& cell, int indicatorSize) {
  const auto background = commonestIn(picture, cell);
  if (!background) return std::nullopt;
  QRect found;
  const QRect inner = cell.adjusted(2, 2, -2, -2).intersected(picture.rect());
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x)
      if (QColor(picture.pixel(x, y)) != *background) found |= QRect(x, y, 1, 1);
  if (found.isEmpty() || std::abs(found.width() - indicatorSize) > 3 || std::abs(found.height() - indicatorSize) > 3)
    return std::nullopt;
  return found;
}

// A colour well shows the colour the user chose, whatever its contrast.
bool isColorWell(QWidget* widget) { return widget->objectName().contains(QLatin1String("color"), Qt::CaseInsensitive); }

// The device pixel ratio the sweep is run at (its 2x run says 2), so a screen that ignored the
// ratio fails the run instead of passing it at 1x.
qreal requestedScale() {
  const int scale = qEnvironmentVariableIntValue("QUORVEL_SWEEP_SCALE");
  return scale > 0 ? scale : 1;
}

// The middle of an icon-only button's symbol: what is cut out of a filled shape (the arrow on a
// disc) has to stand out from the fill too, not only the shape from the window.
QRect symbolCore(QAbstractButton* button, QWidget* window, qreal scale) {
  const int side = std::max(4, button->iconSize().width() / 3);
  const QPoint centre = button->mapTo(window, button->rect().center());
  return QRect((centre - QPoint(side / 2, side / 2)) * scale, QSize(side, side) * scale);
}

// Whether some pixel in `box` is drawn in `color`: a stroke of a glyph is, at its middle.
bool showsColor(const QImage& picture, const QRect& box, const QColor& color) {
  const QRect area = box.intersected(picture.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (std::abs(pixel.red() - color.red()) <= 16 && std::abs(pixel.green() - color.green()) <= 16 &&
          std::abs(pixel.blue() - color.blue()) <= 16)
        return true;
    }
  }
  return false;
}

// What reads as a link: a label's anchors, and the buttons that open documentation.
bool isLink(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("<a "));
  auto* button = qobject_cast<QAbstractButton*>(widget);
  return button && button->text() == QLatin1String("Learn more about OSC in Quorvel");
}

// What an item without a name shows in its place ("Untitled", "Untitled Destination").
bool isUntitledPlaceholder(const QString& text) {
  const QString untitled = ShownName::orUntitled(QString());
  return text == untitled || text.startsWith(untitled + QLatin1Char(' '));
}

// The appearances a run shows, in turn: the first before any surface is opened, each next one
// switched to while every surface of the tour exists.
using AppearancePath = std::vector<Appearance>;

class EveryTextIsReadable : public ::testing::TestWithParam<AppearancePath> {};

// The box of a header's section in its viewport: the room of its title, without the edges the
// style draws, and after the row's dot.
QRect sectionTitleBox(QHeaderView* header, int section) {
  const int position = header->sectionViewportPosition(section);
  const int size = header->sectionSize(section);
  if (header->orientation() == Qt::Horizontal) return QRect(position + 3, 3, size - 6, header->viewport()->height() - 6);
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int icon = header->model()->headerData(section, Qt::Vertical, Qt::DecorationRole).isNull()
                       ? 0
                       : header->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header) + margin;
  return QRect(margin + icon + 2, position + 3, header->viewport()->width() - margin - icon - 5, size - 6);
}

// Where a combo box draws the icon of its current entry.
QRect comboIconBox(QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.currentIcon = combo->itemIcon(combo->currentIndex());
  option.iconSize = combo->iconSize();
  QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  field.setWidth(option.iconSize.width() + 4);
  return QStyle::alignedRect(combo->layoutDirection(), Qt::AlignCenter, option.iconSize, field);
}

// The keyboard focus mark of `view`'s current cell or row: what giving the view the keyboard
// changes in that cell, against what was there before. None when the view has no current cell.
std::optional<Ink> focusMarkOf(QAbstractItemView* view) {
  QModelIndex current = view->currentIndex();
  if (!current.isValid()) {
    // The first cell that can take it; only the current cell moves, not the selection.
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), 5) && !current.isValid(); ++row)
      for (int column = 0; column < model->columnCount(view->rootIndex()) && !current.isValid(); ++column)
        if (const QModelIndex index = model->index(row, column, view->rootIndex()); index.flags() & Qt::ItemIsEnabled)
          current = index;
    if (!current.isValid() || !view->selectionModel()) return std::nullopt;
    view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
  const QRect cell = view->visualRect(current).intersected(view->viewport()->rect());
  if (cell.width() < 4 || cell.height() < 4) return std::nullopt;
  // The keyboard is in the view's window, as a person's is.
  if (!view->isActiveWindow() && !bringToFront(view->window())) return std::nullopt;
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QCoreApplication::processEvents();
  const QImage before = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Given again should something else take it meanwhile (a window brought forward).
  EXPECT_TRUE(waitUntil([&] {
    if (!view->isActiveWindow()) bringToFront(view->window());
    if (!view->hasFocus()) view->setFocus(Qt::TabFocusReason);
    return view->hasFocus();
  })) << view->metaObject()->className() << " takes no keyboard focus";
  const QImage after = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  view->clearFocus();
  QCoreApplication::processEvents();
  const qreal scale = before.devicePixelRatio();
  const QRect area = QRect(cell.topLeft() * scale, cell.size() * scale).intersected(before.rect()).intersected(after.rect());
  const auto background = commonestIn(before, area);
  if (!background) return std::nullopt;
  Ink mark{*background, *background, 1};
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      const double c = SecondaryText::contrast(before.pixelColor(x, y), after.pixelColor(x, y));
      if (c > mark.contrast) mark = {before.pixelColor(x, y), after.pixelColor(x, y), c};
    }
  }
  return mark;
}

// Every visible text in every window, in the platform's appearance (what a new user gets),
// light and dark, stands out from its background by 4.5:1 at least (3:1 for icons, markers,
// the keyboard focus mark and the controls drawn as icons), and a placeholder never looks like
// a value: the "Untitled" an unnamed item shows is drawn as a placeholder, never as its name.
// The same holds after the appearance is switched while every window is open: every colour
// follows the switch.
TEST_P(EveryTextIsReadable, InEveryWindow) {
  const AppearancePath path = GetParam();
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  a.control.activityLog().append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::receive,
                                 QStringLiteral("/cue/1 go"));
  // The lowest contrast measured for each minimum (texts 4.5:1, icons and edges 3:1), and where.
  std::map<double, std::pair<double, QString>> lowest;
  int measured = 0;
  int indicators = 0;
  int sidebarParts = 0;
  int markers = 0;
  int symbols = 0;
  int links = 0;
  int untitledShown = 0;
  // The channel names the transcripts draw in their picked colours, and the weakest of them.
  int channelNames = 0;
  std::pair<double, QString> weakestChannelName{21.0, QString()};
  QStringList markedSurfaces;
  int focusMarks = 0;
  int headerTitles = 0;
  int comboIcons = 0;
  // The lowest contrast on each surface in each appearance, and what it needed.
  QString shownSurface;
  std::map<QString, std::tuple<double, double, QString>> lowestOnSurface;
  qreal shownScale = 0;
  auto expectContrast = [&](const Ink& ink, double needed, const QString& what) {
    ++measured;
    auto& [surfaceContrast, surfaceNeeded, surfaceWhat] =
        lowestOnSurface.try_emplace(shownSurface, 21.0, 0.0, QString()).first->second;
    if (ink.contrast / needed < surfaceContrast / std::max(surfaceNeeded, 1.0) || surfaceNeeded == 0) {
      surfaceContrast = ink.contrast;
      surfaceNeeded = needed;
      surfaceWhat = what;
    }
    EXPECT_GE(ink.contrast, needed) << what.toStdString() << " is " << ink.contrast << ":1 ("
                                    << ink.ink.name().toStdString() << " on " << ink.background.name().toStdString() << ")";
    auto& [contrast, where] = lowest.try_emplace(needed, 21.0, QString()).first->second;
    if (ink.contrast < contrast) {
      contrast = ink.contrast;
      where = what;
    }
  };
  // A channel's icon in `icon`, on a row whose box is `row`: the faint tile is a backdrop, so the
  // symbol on it is what has to stand out, from the tile and from the row around it. Returns
  // the parts measured.
  auto measureChannelIcon = [&](const QImage& picture, const QRect& icon, const QRect& row, const QString& what) {
    int parts = 0;
    if (const auto rowBackground = commonestIn(picture, row)) {
      Ink symbol{*rowBackground, *rowBackground, 1};
      const QRect area = icon.adjusted(2, 2, -2, -2).intersected(picture.rect());
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (const double c = SecondaryText::contrast(*rowBackground, picture.pixelColor(x, y)); c > symbol.contrast)
            symbol = {*rowBackground, picture.pixelColor(x, y), c};
      ++parts;
      expectContrast(symbol, 3.0, what + QStringLiteral("its icon against the row"));
    }
    if (const auto symbol = inkIn(picture, icon.adjusted(2, 2, -2, -2))) {
      ++parts;
      expectContrast(*symbol, 3.0, what + QStringLiteral("its icon's symbol"));
    }
    return parts;
  };
  wear(a, path.front());
  tour.visitAll([&](const QString& surface, QWidget* window) {
   // Each appearance of the path in turn, switched to while this surface is open.
   for (std::size_t stage = 0; stage < path.size(); ++stage) {
    const Appearance appearance = path[stage];
    if (stage > 0) wear(a, appearance);
    const QString shown = stage == 0 ? description(appearance)
                                     : description(appearance) + QStringLiteral(" after a switch from ") +
                                           description(path[stage - 1]);
    [&] {
      spinEventLoop(30ms);  // colours that follow a palette change are applied queued
      if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();  // no text cursor in the picture
      const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const qreal scale = picture.devicePixelRatio();
      EXPECT_EQ(scale, requestedScale()) << surface.toStdString() << " is drawn at " << scale << "x";
      shownScale = scale;
      const QString where = surface + QStringLiteral(" (") + shown + QStringLiteral(")");
      shownSurface = where;
      if (qEnvironmentVariableIsSet("QUORVEL_SWEEP_PICTURES"))
        picture.save(qEnvironmentVariable("QUORVEL_SWEEP_PICTURES") + QLatin1Char('/') + QString(where).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".png"));
      // The rows of lists and tables: what their delegates draw.
      for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || qobject_cast<QHeaderView*>(view) || !view->model()) continue;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), 30); ++row) {
          for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data().toString().trimmed();
            const QRect cell = view->visualRect(index).intersected(view->viewport()->rect());
            // A cell that is on (a check mark, the marker of a summary cell) shows it as a graphic.
            if (text.isEmpty() && cell.height() >= 8 && cell.width() >= 8 &&
                index.data(Qt::CheckStateRole).toInt() == Qt::Checked && (index.flags() & Qt::ItemIsEnabled)) {
              const QRect inWindow(view->viewport()->mapTo(window, cell.topLeft()), cell.size());
              if (const auto mark = inkIn(picture, QRect(inWindow.topLeft() * scale, inWindow.size() * scale))) {
                ++markers;
                if (!markedSurfaces.contains(surface)) markedSurfaces.append(surface);
                expectContrast(*mark, 3.0, where + QStringLiteral(": the mark of row %1 column %2").arg(row).arg(column));
              }
            }
            if (text.isEmpty() || cell.height() < view->fontMetrics().height()) continue;
            const QRect inWindow(view->viewport()->mapTo(window, cell.topLeft()), cell.size());
            const QRect shown(inWindow.topLeft() * scale, inWindow.size() * scale);
            // A check box drawn in the cell: its square's edge.
            if (index.data(Qt::CheckStateRole).isValid() && (index.flags() & Qt::ItemIsEnabled)) {
              const int size = qRound(view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) * scale);
              if (const auto box = checkBoxIn(picture, shown, size)) {
                ++indicators;
                expectContrast(edgeOf(picture, *box), 3.0, where + QStringLiteral(": the check box of row %1 column %2").arg(row).arg(column));
              }
            }
            // The sidebar's rows: the channel icon, and the title over the subtitle.
            if (qobject_cast<ChannelsOutlineDelegate*>(view->itemDelegate()) && column == 0) {
              const QString name = where + QStringLiteral(": the sidebar row \"") + text + QStringLiteral("\" (") +
                                   (view->selectionModel() && view->selectionModel()->isSelected(index)
                                        ? QStringLiteral("selected")
                                        : QStringLiteral("not selected")) + QStringLiteral("), ");
              const auto inWindowRect = [&](const QRect& r) {
                return QRect(view->viewport()->mapTo(window, r.topLeft()) * scale, r.size() * scale);
              };
              const QRect rowRect = view->visualRect(index);
              const QRect icon = inWindowRect(ChannelsOutlineDelegate::iconRect(rowRect));
              sidebarParts += measureChannelIcon(picture, icon, shown, name);
              const int left = qRound(ChannelsOutlineDelegate::textLeft(rowRect));
              const int middle = rowRect.center().y();
              // The first letters of each line: the trailing marks stand further right.
              for (const auto& [line, band] :
                   {std::pair{QStringLiteral("its title"), QRect(left, rowRect.top() + 2, 28, middle - rowRect.top() - 2)},
                    std::pair{QStringLiteral("its subtitle"), QRect(left, middle + 1, 28, rowRect.bottom() - middle - 2)}}) {
                if (const auto ink = inkIn(picture, inWindowRect(band))) {
                  ++sidebarParts;
                  expectContrast(*ink, 4.5, name + line);
                }
              }
            }
            // A transcript row: its channel's icon and name, drawn in the colour picked for the channel.
            if (auto* rows = qobject_cast<TranscriptRowDelegate*>(view->itemDelegate()); rows && column == 0) {
              const QRect rowRect = view->visualRect(index);
              const TranscriptRowLayout parts = rows->layoutAt(index, rowRect);
              const auto inWindowRect = [&](const QRectF& r) {
                const QRect aligned = r.translated(rowRect.topLeft()).toAlignedRect();
                return QRect(view->viewport()->mapTo(window, aligned.topLeft()) * scale, aligned.size() * scale);
              };
              const QString what = where + QStringLiteral(": transcript row %1, ").arg(row);
              if (view->viewport()->rect().contains(parts.icon.translated(rowRect.topLeft()).toAlignedRect()))
                measureChannelIcon(picture, inWindowRect(parts.icon), shown, what);
              const auto ink = inkIn(picture, inWindowRect(parts.name));
              if (ink && view->viewport()->rect().contains(parts.name.translated(rowRect.topLeft()).toAlignedRect())) {
                ++channelNames;
                const QString name = what + QStringLiteral("its channel's name \"") + parts.elidedName + QLatin1Char('"');
                expectContrast(*ink, 4.5, name);
                if (ink->contrast < weakestChannelName.first) weakestChannelName = {ink->contrast, name};
              }
            }
            const auto ink = inkIn(picture, shown);
            if (!ink) continue;
            if (isUntitledPlaceholder(text)) {
              ++untitledShown;
              const QColor name = view->palette().color(QPalette::Text);
              EXPECT_GT(std::abs(ink->ink.lightness() - name.lightness()), 20)
                  << where.toStdString() << ": row " << row << " shows \"" << text.toStdString()
                  << "\" in " << ink->ink.name().toStdString() << ", as a name is drawn";
            }
            const bool glyph = std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
            expectContrast(*ink, glyph ? 3.0 : 4.5,
                           where + QStringLiteral(": row %1 column %2 \"%3\"").arg(row).arg(column).arg(text.left(40)));
          }
        }
      }
      // The titles of tables' headers (the routing matrix's channels and groups).
      for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->window() != window || !header->model()) continue;
        const int count = header->count();
        for (int section = 0; section < std::min(count, 40); ++section) {
          const QString text = header->model()->headerData(section, header->orientation()).toString().trimmed();
          if (text.isEmpty() || header->isSectionHidden(section)) continue;
          const QRect box = sectionTitleBox(header, section).intersected(header->viewport()->rect());
          if (box.width() < 4 || box.height() < 4) continue;
          const auto ink = inkIn(picture, QRect(header->viewport()->mapTo(window, box.topLeft()) * scale, box.size() * scale));
          if (!ink) continue;
          ++headerTitles;
          const QString name = where + QStringLiteral(": the header \"%1\"").arg(text.left(40));
          if (isUntitledPlaceholder(text)) {
            ++untitledShown;
            const QColor value = header->palette().color(QPalette::ButtonText);
            EXPECT_GT(std::abs(ink->ink.lightness() - value.lightness()), 20)
                << name.toStdString() << " is drawn as a name is (" << ink->ink.name().toStdString() << ")";
          }
          expectContrast(*ink, 4.5, name);
        }
      }
      for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != window) continue;
        // The icon of a menu's chosen entry (the source picker's plug).
        if (auto* combo = qobject_cast<QComboBox*>(widget);
            combo && combo->isEnabled() && !combo->itemIcon(combo->currentIndex()).isNull() && !combo->visibleRegion().isEmpty()) {
          const QRect icon = comboIconBox(combo);
          if (const auto ink = inkIn(picture, QRect(combo->mapTo(window, icon.topLeft()) * scale, icon.size() * scale))) {
            ++comboIcons;
            expectContrast(*ink, 3.0, where + QStringLiteral(": the icon of the menu showing \"%1\"").arg(combo->currentText().left(40)));
          }
        }
        // The square of a check box, the circle of a radio button.
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && button->isEnabled() && (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) &&
            !widget->visibleRegion().isEmpty()) {
          QStyleOptionButton option;
          option.initFrom(button);
          const QRect indicator = button->style()->subElementRect(
              qobject_cast<QRadioButton*>(widget) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
              button);
          const QRect inWindow(button->mapTo(window, indicator.topLeft()) * scale, indicator.size() * scale);
          if (picture.rect().contains(inWindow.adjusted(-3, 0, 0, 0)) && widget->visibleRegion().contains(indicator)) {
            ++indicators;
            expectContrast(edgeOf(picture, inWindow), 3.0,
                           where + QStringLiteral(": the box of %1 \"%2\"")
                                       .arg(QString::fromLatin1(widget->metaObject()->className()), button->text().left(40)));
          }
        }
        const QString text = shownText(widget).trimmed();
        const bool icon = showsIconOnly(widget, text);
        if ((text.isEmpty() && !icon) || isColorWell(widget)) continue;
        // Only what is shown whole: a row cut off by its scroll area shows no text to measure.
        if (widget->visibleRegion().boundingRect().height() < std::min(widget->height(), widget->fontMetrics().height()))
          continue;
        QRect box = shownBox(widget, window, scale);
        // Inside a button's frame, where its text and icon are.
        const int inset = qRound(4 * scale);
        if (qobject_cast<QAbstractButton*>(widget)) box = box.adjusted(inset, inset, -inset, -inset);
        const auto ink = inkIn(picture, box);
        if (!ink) continue;
        auto* elided = qobject_cast<ElidedLabel*>(widget);
        if (isUntitledPlaceholder(elided ? elided->fullText() : text)) {
          ++untitledShown;
          const QColor name = window->palette().color(QPalette::WindowText);
          EXPECT_TRUE(widget->font().italic() && std::abs(ink->ink.lightness() - name.lightness()) > 20)
              << where.toStdString() << ": \"" << text.toStdString() << "\" is drawn as a name is ("
              << (widget->font().italic() ? "italic, " : "upright, ") << ink->ink.name().toStdString() << ")";
        }
        if (widget->objectName() == QLatin1String("placeholder") && widget->parentWidget()) {
          const QColor value = widget->parentWidget()->palette().color(QPalette::Text);
          EXPECT_GT(std::abs(ink->ink.lightness() - value.lightness()), 20)
              << where.toStdString() << ": the placeholder \"" << text.toStdString() << "\" is drawn like a value";
        }
        const double needed = icon || !widget->isEnabled() ? 3.0 : 4.5;
        if (!widget->isEnabled()) continue;  // disabled text is exempt; it only has to look disabled
        const QString name = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                              icon ? widget->objectName() : text.left(40));
        expectContrast(*ink, needed, where + QStringLiteral(": ") + name);
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text().isEmpty() && !button->icon().isNull()) {
          if (const auto core = inkIn(picture, symbolCore(button, window, scale))) {
            ++symbols;
            expectContrast(*core, 3.0, where + QStringLiteral(": ") + name + QStringLiteral(", the middle of its symbol"));
          }
        }
        if (isLink(widget)) {
          ++links;
          const QColor link = window->palette().color(QPalette::Link);
          EXPECT_TRUE(showsColor(picture, box, link))
              << where.toStdString() << ": " << name.toStdString() << " is a link not drawn in the link colour "
              << link.name().toStdString() << " (its ink is " << ink->ink.name().toStdString() << ")";
        }
        auto* field = qobject_cast<QLineEdit*>(widget);
        if (field && field->text().isEmpty() && !field->placeholderText().isEmpty()) {
          const QColor value = field->palette().color(QPalette::Text);
          EXPECT_GT(std::abs(ink->ink.lightness() - value.lightness()), 20)
              << where.toStdString() << ": the placeholder \"" << field->placeholderText().toStdString()
              << "\" is drawn like a value";
        }
      }
      // The keyboard focus mark of every list and table's current cell or row, last: it moves
      // the keyboard.
      for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->isEnabled() || qobject_cast<QHeaderView*>(view) || !view->model() ||
            !(view->focusPolicy() & Qt::TabFocus) || view->window() != window)
          continue;
        if (const auto mark = focusMarkOf(view)) {
          ++focusMarks;
          expectContrast(*mark, 3.0,
                         where + QStringLiteral(": the focus mark of the current row of %1 \"%2\"")
                                     .arg(QString::fromLatin1(view->metaObject()->className()), view->objectName()));
        }
      }
    }();
   }
  });
  EXPECT_GT(measured, 200);
  // The sidebar's and the matrix's focus marks at least; the matrix's titles; the source picker's plug.
  EXPECT_GE(focusMarks, 3);
  EXPECT_GT(headerTitles, 5);
  EXPECT_GT(comboIcons, 0);
  // Selected and unselected sidebar rows, check boxes and marks are all measured.
  EXPECT_GT(indicators, 20);
  EXPECT_GT(sidebarParts, 40);
  EXPECT_GT(markers, 0);
  // The routing matrix's "in use" marker, the filled symbols' cut-outs, and the links.
  EXPECT_TRUE(markedSurfaces.contains(QStringLiteral("Routing Matrix"))) << markedSurfaces.join(QStringLiteral(", ")).toStdString();
  EXPECT_GT(symbols, 5);
  EXPECT_GE(links, 3);
  // The unnamed channel and destination show their placeholders.
  EXPECT_GE(untitledShown, 2);
  // Black, white and blue names in the group's transcript window at least.
  EXPECT_GE(channelNames, 3);
  QStringList shownPath;
  for (Appearance appearance : path) shownPath.append(description(appearance));
  const QString run = shownPath.join(QStringLiteral(" then ")) + QLatin1Char(' ') + QString::number(shownScale) + QLatin1Char('x');
  std::cout << run.toStdString() << ": " << measured << " texts and icons measured (" << indicators
            << " check box and radio button edges, " << sidebarParts << " parts of sidebar rows, " << markers
            << " marks in cells, " << symbols << " middles of symbols, " << links << " links, " << untitledShown
            << " placeholders of missing names, " << focusMarks << " focus marks, " << headerTitles
            << " header titles, " << comboIcons << " menu icons)\n";
  std::cout << "lowest contrast " << run.toStdString() << " of " << channelNames << " channel names in transcripts: "
            << QString::number(weakestChannelName.first, 'f', 2).toStdString() << ":1 at "
            << weakestChannelName.second.toStdString() << "\n";
  for (const auto& [needed, at] : lowest)
    std::cout << "lowest contrast " << run.toStdString() << " where " << needed << ":1 is needed: "
              << QString::number(at.first, 'f', 2).toStdString() << ":1 at " << at.second.toStdString() << "\n";
  for (const auto& [surface, at] : lowestOnSurface)
    std::cout << "lowest on " << surface.toStdString() << ": " << QString::number(std::get<0>(at), 'f', 2).toStdString()
              << ":1 where " << std::get<1>(at) << ":1 is needed, at " << std::get<2>(at).toStdString() << "\n";
}

// Each appearance from the start, and the switches a person makes while everything is open.
INSTANTIATE_TEST_SUITE_P(SurfaceSweep, EveryTextIsReadable,
                         ::testing::Values(AppearancePath{Appearance::system}, AppearancePath{Appearance::light},
                                           AppearancePath{Appearance::dark},
                                           AppearancePath{Appearance::system, Appearance::dark, Appearance::light,
                                                          Appearance::system}),
                         [](const ::testing::TestParamInfo<AppearancePath>& info) {
                           if (info.param.size() == 1) return description(info.param.front()).toStdString();
                           std::string name = "AfterLiveSwitches";
                           for (Appearance appearance : info.param) name += description(appearance).toStdString();
                           return name;
                         });

// What of `widget` its window shows. A scroll area (a table's header too) is covered whole by
// its own viewport, which shows it.
QRegion shownRegion(QWidget* widget) {
  QRegion region = widget->visibleRegion();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
    region += area->viewport()->visibleRegion().translated(area->viewport()->pos());
  return region;
}

// Whether a person can scroll `area` sideways: it has somewhere to go and a bar that shows it.
bool scrollsSideways(const QAbstractScrollArea* area) {
  return area->horizontalScrollBar()->maximum() > 0 && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

// Whether some scroll area around `widget` can scroll sideways to what is cut off.
bool canScrollSideways(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && scrollsSideways(area)) return true;
  return false;
}

// How wide a sheet, or the list a menu opens, may be: a usual width, whatever the names in it.
constexpr int kUsualWidth = 720;

// Where the text shown at `at` of a view's viewport says itself whole, if it does: the
// tooltip a pause of the pointer there brings up, as read.
QString toolTipAt(QAbstractItemView* view, const QPoint& at) {
  QHelpEvent ask(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &ask);
  const QString tip = QToolTip::isVisible() ? QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText() : QString();
  QToolTip::hideText();
  return tip;
}

// The text a field shows while empty, and the room it has for it.
std::optional<std::pair<QString, int>> placeholderOf(QWidget* widget) {
  if (auto* field = qobject_cast<QLineEdit*>(widget); field && field->text().isEmpty() && !field->placeholderText().isEmpty()) {
    QStyleOptionFrame option;
    option.initFrom(field);
    const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    return std::pair{field->placeholderText(), room.width() - 4};
  }
  if (auto* field = qobject_cast<QTextEdit*>(widget); field && field->document()->isEmpty() && !field->placeholderText().isEmpty())
    return std::pair{field->placeholderText(),
                     field->viewport()->width() - 2 * static_cast<int>(std::ceil(field->document()->documentMargin()))};
  return std::nullopt;
}

// At each window's own size, with usual names and with every name 200 characters long, nothing
// is cut off without a way to read it: no label's text is wider than its room unless it can
// scroll there, a shortened one ends in "…" and says its whole text in its tooltip, no control
// hangs past its window's edge, no sheet grows past a usual width, a placeholder fits its field or ends in
// "…", a list's cut row says its whole text in its tooltip, and a table's headers show their
// whole titles or say them in a tooltip. An unnamed channel is never a blank entry. The list a
// menu opens is a usual width too, and no row is laid out past its list's edge. In transcript
// rows a cut channel name says itself whole in a tooltip, and a line break in what was said
// starts a new line. In every appearance: each can change which widgets are shown.
class NothingIsCutOff : public ::testing::TestWithParam<std::tuple<SurfaceTour::Names, Appearance>> {};

TEST_P(NothingIsCutOff, WithoutAWayToReadIt) {
  const auto [names, appearance] = GetParam();
  Application a;
  SurfaceTour tour(a);
  tour.furnish(names);
  wear(a, appearance);
  int checked = 0;
  int shortened = 0;
  int menuLists = 0;
  int transcriptNamesCut = 0;
  int transcriptLineBreaks = 0;
  // The rows of a list or of the list a menu opens.
  auto checkRows = [&](const QString& surface, QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), 30); ++row) {
      const QModelIndex index = model->index(row, 0, view->rootIndex());
      const QString text = index.data().toString();
      const QRect cell = view->visualRect(index);
      // A menu's separator is a line, not an entry.
      if (cell.isEmpty() || index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) continue;
      ++checked;
      // A list of names (one column, no widgets standing in its rows) shows each.
      EXPECT_FALSE(model->columnCount(view->rootIndex()) == 1 && !view->indexWidget(index) &&
                   text.trimmed().isEmpty() && index.data(Qt::DecorationRole).isNull())
          << surface.toStdString() << ": row " << row << " of a list is blank";
      if (view->fontMetrics().horizontalAdvance(text) > cell.width())
        EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().contains(text))
            << surface.toStdString() << ": the row \"" << text.left(40).toStdString()
            << "…\" is cut and its tooltip does not say it whole: \""
            << index.data(Qt::ToolTipRole).toString().left(60).toStdString() << "\"";
      // What a row shows past the list's edge is cut off, unless the list scrolls there: the
      // widget standing in it, or its text.
      const int reach = view->indexWidget(index) ? cell.right() : cell.left() + view->fontMetrics().horizontalAdvance(text);
      EXPECT_TRUE(reach <= view->viewport()->width() + 1 || scrollsSideways(view) || canScrollSideways(view) ||
                  index.data(Qt::ToolTipRole).toString().contains(text))
          << surface.toStdString() << ": the row \"" << text.left(40).toStdString() << "…\" reaches " << reach
          << " px in a list " << view->viewport()->width() << " px wide";
    }
  };
  // A transcript's rows: a channel name cut to fit says itself whole in a tooltip, and a line
  // break in what was said starts a new line of the row.
  auto checkTranscriptRows = [&](const QString& surface, TranscriptView* transcript) {
    QListView* list = transcript->list();
    TranscriptListModel* rows = transcript->model();
    for (int row = 0; row < std::min(rows->rowCount(), 30); ++row) {
      const QModelIndex index = rows->index(row);
      const QRect rect = list->visualRect(index);
      const TranscriptRowViewModel* shown = rows->rowAt(row);
      if (!shown || rect.isEmpty()) continue;
      ++checked;
      const TranscriptRowLayout layout = transcript->delegate()->layoutAt(index, rect);
      const QString name = shown->resolvedChannel().name;
      if (layout.elidedName != name) {
        ++transcriptNamesCut;
        EXPECT_EQ(toolTipAt(list, rect.topLeft() + layout.name.center().toPoint()), name)
            << surface.toStdString() << ": a transcript row shows its channel as \"" << layout.elidedName.toStdString()
            << "\" and says no more when the pointer rests on it";
      }
      const QString text = shown->formattedText().text;
      if (!text.contains(QLatin1Char('\n'))) continue;
      ++transcriptLineBreaks;
      // Down the left edge of the text, within the row: the character each shown line begins with.
      QSet<int> lineStarts;
      const double left = rect.left() + layout.text.left() + 0.5;
      for (int y = rect.top() + static_cast<int>(layout.text.top()) + 1; y < rect.bottom(); y += 2)
        lineStarts.insert(transcript->delegate()->textHit(index, rect, QPointF(left, y)).cursor);
      for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
        EXPECT_TRUE(lineStarts.contains(static_cast<int>(at) + 1))
            << surface.toStdString() << ": \"" << text.mid(at + 1).toStdString() << "\" does not begin a line of its row";
    }
  };
  const QStringList visited = tour.visitAll([&](const QString& surface, QWidget* window) {
    if (qobject_cast<QDialog*>(window)) {
      ++checked;
      EXPECT_LE(window->width(), kUsualWidth) << surface.toStdString() << " is " << window->width() << " px wide";
    }
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
      if (!view->isVisible() || qobject_cast<QHeaderView*>(view) || !view->model()) continue;
      checkRows(surface, view);
    }
    for (TranscriptView* transcript : window->findChildren<TranscriptView*>())
      if (transcript->isVisible()) checkTranscriptRows(surface, transcript);
    // The list each menu opens stays a usual width, its names cut to fit and said whole in tooltips.
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
      if (!combo->isVisible() || !combo->isEnabled() || combo->window() != window || combo->count() == 0) continue;
      combo->showPopup();
      QWidget* popup = combo->view()->window();
      if (popup->isVisible() && popup != window) {
        ++menuLists;
        const QString list = surface + QStringLiteral(", the list of the menu showing \"") + combo->currentText().left(40) +
                             QLatin1Char('"');
        // As wide as its menu at most (give or take the list's frame) where the menu is wider.
        EXPECT_LE(popup->width(), std::max(kUsualWidth, combo->width() + 24))
            << list.toStdString() << " opens " << popup->width() << " px wide from a menu " << combo->width() << " px wide";
        checkRows(list, combo->view());
      }
      combo->hidePopup();
      QCoreApplication::processEvents();
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      // Scrolled out of sight is not cut off: the page scrolls to it.
      if (!widget->isVisible() || widget->window() != window || shownRegion(widget).isEmpty()) continue;
      const QString name = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") +
                           shownText(widget).left(40) + QLatin1Char('"');
      if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull() && !label->wordWrap() &&
                                                        !Qt::mightBeRichText(label->text()) && !label->text().isEmpty()) {
        ++checked;
        // What the label has, and what its parents leave of it. A tooltip does not excuse a cut
        // nobody can see: a text too long for its room is shown shortened, ending in "…".
        const int room = std::min(label->contentsRect().width(), widget->visibleRegion().boundingRect().width());
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_TRUE(needed <= room + 1 || canScrollSideways(widget))
            << surface.toStdString() << ": " << name.toStdString() << " needs " << needed << " px and has " << room;
        if (auto* elided = qobject_cast<ElidedLabel*>(label); elided && elided->isElided()) {
          ++shortened;
          EXPECT_TRUE(label->text().contains(QChar(0x2026)) && label->toolTip() == elided->fullText())
              << surface.toStdString() << ": " << name.toStdString() << " is shortened from \""
              << elided->fullText().toStdString() << "\" without \"…\" or without the whole text in its tooltip";
          // A screen reader reads it whole, as the tooltip shows it.
          QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(label);
          EXPECT_TRUE(spoken && spoken->text(QAccessible::Name) == elided->fullText())
              << surface.toStdString() << ": " << name.toStdString() << " is read as \""
              << (spoken ? spoken->text(QAccessible::Name).toStdString() : std::string()) << "\", not as \""
              << elided->fullText().toStdString() << "\"";
        }
      }
      if (const auto placeholder = placeholderOf(widget)) {
        ++checked;
        const auto& [text, room] = *placeholder;
        EXPECT_TRUE(widget->fontMetrics().horizontalAdvance(text) <= room ||
                    (text.contains(QChar(0x2026)) && !widget->toolTip().isEmpty()))
            << surface.toStdString() << ": the placeholder \"" << text.left(40).toStdString() << "…\" needs "
            << widget->fontMetrics().horizontalAdvance(text) << " px and has " << room
            << ", without \"…\" and the whole text in a tooltip";
      }
      if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->currentText().isEmpty()) {
        ++checked;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + icon;
        EXPECT_TRUE(needed <= field.width() + 1 || !combo->toolTip().isEmpty())
            << surface.toStdString() << ": the menu showing \"" << combo->currentText().toStdString() << "\" needs "
            << needed << " px and has " << field.width() << ", with no tooltip";
      }
      if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)) {
        const QRect inWindow(widget->mapTo(window, QPoint()), widget->size());
        EXPECT_TRUE(inWindow.right() <= window->width() + 1 || canScrollSideways(widget))
            << surface.toStdString() << ": " << name.toStdString() << " reaches " << inWindow.right()
            << " px in a window " << window->width() << " px wide";
      }
      if (auto* page = qobject_cast<QScrollArea*>(widget)) {
        ++checked;
        EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0)
            << surface.toStdString() << ": a page (" << page->widget()->metaObject()->className() << ") is "
            << page->horizontalScrollBar()->maximum() << " px wider than its pane";
      }
      if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
        const QAbstractItemModel* model = header->model();
        const int count = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int section = 0; section < count; ++section) {
          const QString title = model->headerData(section, header->orientation()).toString();
          if (title.isEmpty() || header->isSectionHidden(section)) continue;
          ++checked;
          const bool icon = !model->headerData(section, header->orientation(), Qt::DecorationRole).isNull();
          const int needed = header->fontMetrics().horizontalAdvance(title) + 8 + (icon ? header->iconSize().width() + 4 : 0);
          const QString tip = model->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
          // A section taller than it is wide reads upwards.
          const bool upward = header->orientation() == Qt::Horizontal && header->height() > header->sectionSize(section);
          const int room = header->orientation() == Qt::Vertical ? header->width()
                           : upward                               ? header->height()
                                                                  : header->sectionSize(section);
          EXPECT_TRUE(needed <= room || (tip == title && header->textElideMode() != Qt::ElideNone))
              << surface.toStdString() << ": the header \"" << title.toStdString() << "\" needs " << needed
              << " px and has " << room << ", without an ellipsis and its whole title in a tooltip";
        }
      }
    }
  });
  EXPECT_GT(checked, 100);
  EXPECT_GT(menuLists, 20);
  // The desk said two lines, shown in its own transcript and its group's.
  EXPECT_GE(transcriptLineBreaks, 2);
  if (names == SurfaceTour::Names::long200) EXPECT_GT(transcriptNamesCut, 0);
  // The tour holds texts too long for their rows (automation summaries, a revealed key).
  EXPECT_GT(shortened, 0);
  std::cout << description(appearance).toStdString() << ", "
            << (names == SurfaceTour::Names::usual ? "usual names" : "200-character names") << ": " << visited.size()
            << " surfaces, " << checked << " labels, menus, pages and headers checked; " << shortened
            << " shown shortened; " << menuLists << " lists of menus opened; " << transcriptNamesCut
            << " channel names cut in transcript rows; " << transcriptLineBreaks << " transcript rows of several lines\n";
}

const auto kNamesTitle = [](const ::testing::TestParamInfo<std::tuple<SurfaceTour::Names, Appearance>>& info) {
  const auto [names, appearance] = info.param;
  return (names == SurfaceTour::Names::usual ? std::string("WithUsualNames") : std::string("WithNames200CharactersLong")) +
         "In" + appearanceTitle({appearance, info.index});
};
INSTANTIATE_TEST_SUITE_P(SurfaceSweep, NothingIsCutOff,
                         ::testing::Combine(::testing::Values(SurfaceTour::Names::usual, SurfaceTour::Names::long200),
                                            everyAppearance()),
                         kNamesTitle);

}  // namespace
}  // namespace quorvel::test
