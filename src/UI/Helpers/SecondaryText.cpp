/*
 * Picks a softened text colour by measuring contrast rather than by a fixed shade. color() mixes
 * the text with its background and tests each mix with contrast(), which compares relative
 * luminances. apply() leaves the painting to StatusColors, which comes back to color() for the
 * secondary tone.
 */
#include "UI/Helpers/SecondaryText.h"

#include "UI/Helpers/StatusColors.h"


#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

double relativeLuminance(const QColor& color) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixColours(const QColor& from, const QColor& to, double amount) {
  const QColor a = from.toRgb(), b = to.toRgb();
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * amount, a.greenF() + (b.greenF() - a.greenF()) * amount,
                          a.blueF() + (b.blueF() - a.blueF()) * amount);
}

}  // namespace

QColor SecondaryText::stepped(const QColor& color, bool lighter) {
  if (!lighter) return color.darker(110);
  // Scaling the value keeps the hue; a colour near black hardly moves that way, so it is
  // mixed toward white instead.
  const QColor scaled = color.lighter(110);
  // A value of 100 rises to 110 and passes; 70 rises only to 77, a gain of 7, so it is mixed. Pure
  // red is already at full value and gains nothing, so it is mixed too.
  if (scaled.value() - color.value() >= 8) return scaled;
  constexpr double kStep = 0.12;
  auto step = [](double channel) { return channel + (1.0 - channel) * kStep; };
  return QColor::fromRgbF(step(color.redF()), step(color.greenF()), step(color.blueF()));
}

double SecondaryText::contrast(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // The lighter colour goes on top, so the order of arguments does not matter; white on black
  // gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SecondaryText::color(const QPalette& palette, QPalette::ColorRole background) {
  const QColor back = palette.color(background);
  const QColor text = palette.color(background == QPalette::Base     ? QPalette::Text
                                    : background == QPalette::Button ? QPalette::ButtonText
                                                                     : QPalette::WindowText);
  // As soft as legibility allows: from a light tint of the text toward the text itself.
  for (double amount = 0.35; amount > 0.0; amount -= 0.05) {
    const QColor candidate = mixColours(text, back, amount);
    if (contrast(candidate, back) >= kMinimumContrast) return candidate;
  }
  // No softened mix reached the minimum, so the text colour is used as it is, even if its own
  // contrast is lower.
  return text;
}

void SecondaryText::apply(QWidget* widget) { StatusColors::apply(widget, Tone::secondary); }

}  // namespace quorvel
