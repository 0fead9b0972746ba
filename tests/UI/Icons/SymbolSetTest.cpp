/*
 * Draws symbols by name and judges the resulting pixels, so a blank, solid or wrongly coloured
 * drawing fails without any reference picture. One test takes its names from the places that use
 * symbols, another from the set's own list. The last one tries names that must be refused.
 */
#include "UI/Channels/StockIcons.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Settings/SettingsTab.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// The symbols the views name: toolbars, menus, rows, sidebars, inspectors, empty states,
// settings, automation and configuration editors.
const QStringList kViewSymbols{
    // Transcript and window toolbars, rows and menus
    "textformat.size", "textformat.size.smaller", "textformat.size.larger", "checkmark.circle",
    "arrow.up.backward.circle", "arrow.up.backward.circle.fill", "xmark.circle", "sidebar.trailing", "sidebar.right",
    "keyboard", "translate", "gearshape.2", "gear", "app.translucent", "square.grid.3x3", "doc.text",
    "square.and.arrow.up", "square.and.arrow.down", "square.3.layers.3d.top.filled", "arrow.down.app.fill",
    "arrow.up.circle.fill", "text.magnifyingglass", "macwindow.badge.plus",
    // Sidebar, routing matrix and inspector
    "person", "person.2", "person.badge.plus", "person.2.badge.plus", "plus", "plus.circle", "trash",
    "arrow.clockwise", "network", "network.slash", "antenna.radiowaves.left.and.right", "chevron.up", "chevron.down",
    "chevron.left", "chevron.right", "rectangle.3.group", "speaker.slash", "waveform", "cable.connector",
    "cable.connector.slash", "character.textbox", "checkmark", "checkmark.circle.fill", "xmark", "xmark.circle.fill",
    "eye", "eye.slash",
    // Automations and their editors
    "document.on.document", "ellipsis.circle", "info.circle", "minus.circle", "book", "play", "pencil",
    "arrow.up.arrow.down", "questionmark.circle", "pianokeys", "dot.radiowaves.left.and.right", "clock", "flag",
    "text.bubble", "bolt",
    // Settings pages
    "doc.on.doc", "exclamationmark.triangle", "exclamationmark.triangle.fill", "circle", "circle.fill",
    "line.3.horizontal.decrease.circle", "pause.circle", "play.circle", "hare", "tortoise", "wand.and.sparkles.inverse",
    "slider.horizontal.2.square", "bolt.horizontal", "hand.raised", "arrow.triangle.2.circlepath"};

// Picker and settings symbols join by themselves, but a name newly used in a view has to be added
// to kViewSymbols by hand. Repeats are dropped so that a shared symbol is drawn once.
QStringList namesInUse() {
  QStringList names = kViewSymbols;
  for (const auto& category : StockIcons::symbolCategories()) names += category.symbols;
  for (SettingsTab tab : kSettingsSidebarTabs) names << systemImage(tab);
  names.removeDuplicates();
  return names;
}

// Share of pixels that carry ink: a drawn symbol has some, and is not a filled square.
double coverage(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Faint edge pixels count as ink too, since any alpha above 0 is enough.
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  // The cast keeps this from being an integer division, which would give 0 for a partly inked
  // image. An empty image would give 0 / 0, so the caller asserts the size first.
  return double(inked) / (image.width() * image.height());
}

TEST(SymbolSet, EverySymbolTheViewsAndThePickerNameIsDrawn) {
  for (const QString& name : namesInUse()) {
    SCOPED_TRACE(name.toStdString());
    // An ASSERT leaves the whole test, so names after the first missing one go unchecked in that
    // run.
    ASSERT_TRUE(SymbolSet::contains(name));
    const QImage image = SymbolSet::image(name, Qt::black, QSize(24, 24));
    ASSERT_EQ(image.size(), QSize(24, 24));
    const double inked = coverage(image);
    // Of the 576 pixels in a 24 x 24 image, at least 18 and at most 547 must carry ink.
    EXPECT_GT(inked, 0.03);
    EXPECT_LT(inked, 0.95);
  }
}

TEST(SymbolSet, SymbolsTakeTheColourTheyAreDrawnIn) {
  // Every symbol's lines follow the requested colour: none is drawn in a fixed colour of its own.
  for (const QString& name : SymbolSet::names()) {
    SCOPED_TRACE(name.toStdString());
    const QImage image = SymbolSet::image(name, QColor(0, 160, 0), QSize(48, 48));
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = QColor::fromRgba(image.pixel(x, y));
        // Half-transparent edge pixels are left out. A line with a fixed colour fails the limits:
        // black has no green, and white has red at 255.
        if (pixel.alpha() == 255 && pixel.green() > 120 && pixel.red() < 40) ++green;
      }
    }
    // That is at least 21 of the 2304 pixels, low enough for a symbol made of thin lines.
    EXPECT_GT(green, 20);
  }
}

TEST(SymbolSet, UnknownAndUnsafeNamesDrawNothing) {
  for (const QString& name : {QStringLiteral("no.such.symbol"), QStringLiteral(""), QStringLiteral("../symbols/person"),
                              QStringLiteral("person.svg")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(SymbolSet::contains(name));
    EXPECT_TRUE(SymbolSet::image(name, Qt::black, QSize(16, 16)).isNull());
    EXPECT_TRUE(SymbolSet::icon(name, Qt::black).isNull());
  }
  // A name that does exist, so that an empty set cannot pass by refusing everything.
  EXPECT_TRUE(SymbolSet::names().contains(QStringLiteral("person")));
}

}  // namespace
}  // namespace quorvel::test
