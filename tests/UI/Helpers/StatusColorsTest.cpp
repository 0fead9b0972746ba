#include "UI/Helpers/StatusColors.h"

#include "UI/Helpers/AppearanceManager.h"
#include "UI/Helpers/SecondaryText.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Every tone is legible on every background of the light and dark palettes, and on an odd one;
// so is the edge of a control drawn as a graphic.
TEST(StatusColors, EveryToneIsLegibleOnEveryBackground) {
  QPalette odd;  // mid grey: the fixed colours alone would not do
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) odd.setColor(role, QColor(0x8A, 0x8A, 0x8A));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) odd.setColor(role, Qt::black);
  const std::vector<std::pair<const char*, QPalette>> palettes{
      {"light", *AppearanceManager::paletteFor(Appearance::light)},
      {"dark", *AppearanceManager::paletteFor(Appearance::dark)},
      {"odd", odd}};
  for (const auto& [name, palette] : palettes) {
    for (Tone tone : {Tone::secondary, Tone::success, Tone::warning, Tone::error, Tone::link}) {
      for (auto background : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        const QColor color = StatusColors::color(tone, palette, background);
        EXPECT_GE(SecondaryText::contrast(color, palette.color(background)), SecondaryText::kMinimumContrast)
            << name << " tone " << static_cast<int>(tone) << " on role " << background;
      }
    }
    // A check box's square stands out from the window around it and from its own field.
    const QColor edge = StatusColors::controlEdge(palette);
    for (auto background : {QPalette::Window, QPalette::Base})
      EXPECT_GE(SecondaryText::contrast(edge, palette.color(background)), 3.0)
          << name << " control edge " << edge.name().toStdString() << " on role " << background;
    // A placeholder is legible and still unlike a value.
    const QColor placeholder = palette.color(QPalette::PlaceholderText);
    if (std::string(name) != "odd") {
      EXPECT_GE(SecondaryText::contrast(placeholder, palette.color(QPalette::Base)), SecondaryText::kMinimumContrast) << name;
      EXPECT_NE(placeholder, palette.color(QPalette::Text)) << name;
    }
  }
}

// A colour the user picked (a channel's name) is made legible on light and dark fields alike,
// from black and white too: scaling a colour's value leaves black black on a dark field.
TEST(StatusColors, APickedColourIsMadeLegibleOnEitherAppearance) {
  const QColor picked[] = {Qt::black, Qt::white, QColor(0x00, 0x00, 0x80), QColor(0x0A, 0x84, 0xFF),
                           QColor(0xFF, 0xFF, 0x00), QColor(0x80, 0x80, 0x80), QColor(0x20, 0x10, 0x05)};
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    const QPalette palette = *AppearanceManager::paletteFor(appearance);
    for (const QColor& color : picked) {
      const QColor shown = StatusColors::legible(color, palette, QPalette::Base);
      EXPECT_GE(SecondaryText::contrast(shown, palette.color(QPalette::Base)), SecondaryText::kMinimumContrast)
          << color.name().toStdString() << (appearance == Appearance::dark ? " on dark" : " on light") << " became "
          << shown.name().toStdString();
    }
  }
}

// A label keeps its tone across a change of appearance, and a later tone replaces an earlier one.
TEST(StatusColors, ALabelKeepsItsToneWhenTheAppearanceChanges) {
  QLabel label(QStringLiteral("Listening on port 8080"));
  StatusColors::apply(&label, Tone::secondary);
  StatusColors::apply(&label, Tone::success);
  AppearanceManager::applyToApplication(Appearance::dark);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(label.palette().color(QPalette::WindowText), StatusColors::color(Tone::success, QApplication::palette()));
  AppearanceManager::applyToApplication(Appearance::light);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(label.palette().color(QPalette::WindowText), StatusColors::color(Tone::success, QApplication::palette()));
  AppearanceManager::applyToApplication(Appearance::system);
}

}  // namespace
}  // namespace quorvel
