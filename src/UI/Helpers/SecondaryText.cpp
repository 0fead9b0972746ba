#include "UI/Helpers/SecondaryText.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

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

void applySecondaryColor(QWidget* widget) {
  QPalette palette = widget->palette();
  const QPalette base = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    QPalette groupPalette = base;
    groupPalette.setCurrentColorGroup(group);
    const QColor window = SecondaryText::color(groupPalette, QPalette::Window);
    const QColor field = SecondaryText::color(groupPalette, QPalette::Base);
    const QColor button = SecondaryText::color(groupPalette, QPalette::Button);
    palette.setColor(group, QPalette::WindowText, window);
    palette.setColor(group, QPalette::Text, field);
    palette.setColor(group, QPalette::ButtonText, button);
  }
  // Only a real change: setting the palette reports a palette change again.
  if (palette != widget->palette()) widget->setPalette(palette);
}

// Re-applies the colour once the application's palette (light or dark appearance) changed.
// Found by its name: it has no meta-object of its own, so a search by its type would take
// any other child of the widget for it (a label's text control, say).
constexpr auto kSecondaryTextKeeperName = "quorvel-secondary-text-keeper";

class SecondaryTextKeeper : public QObject {
 public:
  explicit SecondaryTextKeeper(QWidget* widget) : QObject(widget) {
    setObjectName(QLatin1String(kSecondaryTextKeeperName));
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange || type == QEvent::ParentChange) {
      // Once every widget has its new palette: the parent's may not have been updated yet.
      QPointer<QWidget> widget = qobject_cast<QWidget*>(watched);
      QMetaObject::invokeMethod(this, [widget] { if (widget) applySecondaryColor(widget); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

double SecondaryText::contrast(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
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
  return text;
}

void SecondaryText::apply(QWidget* widget) {
  if (!widget) return;
  applySecondaryColor(widget);
  if (!widget->findChild<QObject*>(QLatin1String(kSecondaryTextKeeperName), Qt::FindDirectChildrenOnly)) {
    new SecondaryTextKeeper(widget);
  }
}

}  // namespace quorvel
