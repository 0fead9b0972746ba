#include "UI/Helpers/StatusColors.h"

#include "UI/Helpers/SecondaryText.h"

#include <QApplication>

#include <algorithm>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace quorvel {
namespace {

// Picked to clear 4.5:1 on the light and dark appearances' window, field and button colours;
// `color` darkens or lightens them further on any other background.
QColor fixedColor(Tone tone, bool dark) {
  switch (tone) {
    case Tone::success: return dark ? QColor(0x4C, 0xD9, 0x64) : QColor(0x23, 0x7A, 0x3B);
    case Tone::warning: return dark ? QColor(0xFF, 0xB3, 0x40) : QColor(0x8A, 0x53, 0x00);
    case Tone::error: return dark ? QColor(0xFF, 0x7A, 0x70) : QColor(0xB3, 0x26, 0x1E);
    case Tone::link: return dark ? QColor(0x6C, 0xB2, 0xFF) : QColor(0x0A, 0x58, 0xCA);
    case Tone::secondary: break;
  }
  return {};
}

const char* const kToneProperty = "quorvelTextTone";
constexpr auto kToneKeeperName = "quorvel-text-tone-keeper";

// A flat button or a raised-on-hover tool button draws no face: its text is on the window.
bool drawsNoFace(const QWidget* widget) {
  if (const auto* push = qobject_cast<const QPushButton*>(widget)) return push->isFlat();
  if (const auto* tool = qobject_cast<const QToolButton*>(widget)) return tool->autoRaise();
  return false;
}

void applyTone(QWidget* widget, Tone tone) {
  const QPalette::ColorRole buttonBackground = drawsNoFace(widget) ? QPalette::Window : QPalette::Button;
  QPalette palette = widget->palette();
  const QPalette base = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    QPalette groupPalette = base;
    groupPalette.setCurrentColorGroup(group);
    palette.setColor(group, QPalette::WindowText, StatusColors::color(tone, groupPalette, QPalette::Window));
    palette.setColor(group, QPalette::Text, StatusColors::color(tone, groupPalette, QPalette::Base));
    palette.setColor(group, QPalette::ButtonText, StatusColors::color(tone, groupPalette, buttonBackground));
  }
  // Only a real change: setting the palette reports a palette change again.
  if (palette != widget->palette()) widget->setPalette(palette);
}

// Re-applies the tone once the application's palette (light or dark appearance) changed. Found
// by its name: it has no meta-object of its own.
class ToneKeeper : public QObject {
 public:
  explicit ToneKeeper(QWidget* widget) : QObject(widget) {
    setObjectName(QLatin1String(kToneKeeperName));
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange || type == QEvent::ParentChange) {
      // Once every widget has its new palette: the parent's may not have been updated yet.
      QPointer<QWidget> widget = qobject_cast<QWidget*>(watched);
      QMetaObject::invokeMethod(
          this,
          [widget] {
            if (widget) applyTone(widget, static_cast<Tone>(widget->property(kToneProperty).toInt()));
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool StatusColors::isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor StatusColors::color(Tone tone, const QPalette& palette, QPalette::ColorRole background) {
  if (tone == Tone::secondary) return SecondaryText::color(palette, background);
  // An unusual background (a custom palette, the platform's own) still gets a legible colour.
  return legible(fixedColor(tone, isDark(palette)), palette, background);
}

QColor StatusColors::legible(QColor color, const QPalette& palette, QPalette::ColorRole background) {
  // A margin over the minimum: the edges of small glyphs are drawn lighter than their colour.
  constexpr double kTarget = SecondaryText::kMinimumContrast + 0.5;
  const QColor back = palette.color(background);
  // The style draws a button's face lighter than the palette's button colour, the more so the
  // darker it is (up to about a quarter in the dark appearance): the text reads on both.
  QColor face = back;
  if (background == QPalette::Button) face = back.lighter(100 + std::max(1, (180 - qGray(back.rgb())) / 6)).lighter(104);
  const bool darkBackground = SecondaryText::contrast(back, Qt::black) < SecondaryText::contrast(back, Qt::white);
  auto weakest = [&](const QColor& c) {
    return std::min(SecondaryText::contrast(c, back), SecondaryText::contrast(c, face));
  };
  for (int step = 0; step < 40 && weakest(color) < kTarget; ++step) color = SecondaryText::stepped(color, darkBackground);
  return color;
}

QColor StatusColors::controlEdge(const QPalette& palette) {
  // A margin over 3:1 for a circle's antialiased edge and for sections drawn a shade off the
  // window colour; starts from the style's own edge and moves only as far as needed.
  constexpr double kTarget = 3.8;
  const QColor window = palette.color(QPalette::Window);
  const QColor field = palette.color(QPalette::Base);
  const bool dark = isDark(palette);
  QColor edge = window.darker(140).lighter(110);
  auto weakest = [&](const QColor& c) {
    return std::min(SecondaryText::contrast(c, window), SecondaryText::contrast(c, field));
  };
  for (int step = 0; step < 40 && weakest(edge) < kTarget; ++step) {
    // Lightening black does nothing: a dark palette's edge starts again from a grey.
    if (dark && edge.value() < 16) edge = QColor(16, 16, 16);
    edge = dark ? edge.lighter(108) : edge.darker(108);
  }
  return edge;
}

QColor StatusColors::focusMark(const QPalette& palette, const QColor& background) {
  // On the selection, the selection's text colour reads.
  if (background == palette.color(QPalette::Highlight)) return palette.color(QPalette::HighlightedText);
  constexpr double kTarget = 3.5;  // a margin over 3:1 for a line one or two pixels wide
  const QColor backs[] = {background, palette.color(QPalette::Window), palette.color(QPalette::Base)};
  auto weakest = [&](const QColor& c) {
    double least = 21;
    for (const QColor& back : backs) least = std::min(least, SecondaryText::contrast(c, back));
    return least;
  };
  const bool darkBackground = SecondaryText::contrast(background, Qt::black) < SecondaryText::contrast(background, Qt::white);
  QColor mark = palette.color(QPalette::Highlight);
  for (int step = 0; step < 40 && weakest(mark) < kTarget; ++step) mark = SecondaryText::stepped(mark, darkBackground);
  return mark;
}

void StatusColors::apply(QWidget* widget, Tone tone) {
  if (!widget) return;
  widget->setProperty(kToneProperty, static_cast<int>(tone));
  applyTone(widget, tone);
  if (!widget->findChild<QObject*>(QLatin1String(kToneKeeperName), Qt::FindDirectChildrenOnly)) new ToneKeeper(widget);
}

void StatusColors::clear(QWidget* widget) {
  if (!widget || !widget->property(kToneProperty).isValid()) return;
  widget->setProperty(kToneProperty, QVariant());
  delete widget->findChild<QObject*>(QLatin1String(kToneKeeperName), Qt::FindDirectChildrenOnly);
  widget->setPalette(QPalette());
}

}  // namespace quorvel
