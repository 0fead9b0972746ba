#include "UI/Helpers/AppearanceManager.h"

#include "UI/Helpers/ControlEdgeStyle.h"
#include "UI/Helpers/StatusColors.h"

#include "UI/Helpers/SettingsValues.h"

#include <QApplication>
#include <QEvent>
#include <QThread>

namespace quorvel {

namespace {

// The roles the application takes from its one colour source whatever the appearance:
// placeholders and secondary text share one legible colour, softer than values, and links
// read as links, selected text reads on the highlight. Taken from the palette's own window,
// text and field colours.
void setTextRoles(QPalette& p) {
  const QColor secondary = StatusColors::color(Tone::secondary, p);
  const QColor link = StatusColors::color(Tone::link, p);
  // A selected row's text reads on the highlight (a platform's own accent may be too light).
  const QColor highlight = StatusColors::legible(p.color(QPalette::Highlight), p, QPalette::HighlightedText);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Highlight, highlight);
    p.setColor(group, QPalette::PlaceholderText, secondary);
    p.setColor(group, QPalette::Link, link);
    p.setColor(group, QPalette::LinkVisited, link);
  }
}

QPalette makePalette(QColor window, QColor text, QColor base, QColor alternateBase, QColor button,
                     QColor highlight, QColor highlightedText, QColor disabledText) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternateBase);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, highlightedText);
  p.setColor(QPalette::Light, button.lighter(150));
  p.setColor(QPalette::Midlight, button.lighter(125));
  p.setColor(QPalette::Mid, button.darker(130));
  p.setColor(QPalette::Dark, button.darker(160));
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
  setTextRoles(p);
  return p;
}

}  // namespace

AppearanceManager::AppearanceManager(QSettings& settings, Applier apply, QObject* parent)
    : QObject(parent), settings_(settings), apply_(apply ? std::move(apply) : Applier(&applyToApplication)) {
  Q_ASSERT(QThread::currentThread() == thread());
  // Tests that record what is applied leave the application's palette alone.
  if (!apply && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  setAppearance(storedAppearance(settings_));
  apply_(appearance_);
}

void AppearanceManager::setAppearance(Appearance appearance) {
  if (appearance == appearance_) return;
  appearance_ = appearance;
  settings_.setValue(QLatin1String(kSettingsKey), rawValue(appearance));
  apply_(appearance);
  emit appearanceChanged(appearance);
}

Appearance AppearanceManager::storedAppearance(const QSettings& settings) {
  const auto stored = settingsInteger(settings.value(QLatin1String(kSettingsKey)));
  if (stored == 2) return Appearance::light;
  if (stored == 1) return Appearance::dark;
  return Appearance::system;
}

std::optional<QPalette> AppearanceManager::paletteFor(Appearance appearance) {
  switch (appearance) {
    case Appearance::system:
      return std::nullopt;
    case Appearance::dark:
      return makePalette(QColor(0x2B, 0x2B, 0x2E), QColor(0xEC, 0xEC, 0xEC), QColor(0x1E, 0x1E, 0x20),
                         QColor(0x27, 0x27, 0x2A), QColor(0x3A, 0x3A, 0x3E), QColor(0x2F, 0x6F, 0xD6),
                         Qt::white, QColor(0x7A, 0x7A, 0x80));
    case Appearance::light:
      return makePalette(QColor(0xEF, 0xEF, 0xF1), QColor(0x1A, 0x1A, 0x1C), Qt::white,
                         QColor(0xF5, 0xF5, 0xF7), QColor(0xE4, 0xE4, 0xE7), QColor(0x2F, 0x6F, 0xD6),
                         Qt::white, QColor(0xA0, 0xA0, 0xA6));
  }
  return std::nullopt;
}

void AppearanceManager::applyToApplication(Appearance appearance) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  ControlEdgeStyle::install();
  if (const auto fixed = paletteFor(appearance)) {
    QApplication::setPalette(*fixed);
    return;
  }
  // A palette that sets no role resolves entirely to the platform's and follows its changes;
  // the text roles are then taken from it.
  QApplication::setPalette(QPalette());
  followPlatform();
}

void AppearanceManager::followPlatform() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Only the roles set here are pinned: window, text and field colours stay the platform's.
  QPalette palette = QApplication::palette();
  const QPalette before = palette;
  setTextRoles(palette);
  // Setting the palette reports a palette change again: only a real change is set.
  if (palette != before || palette.resolveMask() != before.resolveMask()) QApplication::setPalette(palette);
}

bool AppearanceManager::eventFilter(QObject* watched, QEvent* event) {
  // The platform's palette changed (light to dark, a new theme): the text roles follow it.
  if (watched == QCoreApplication::instance() && appearance_ == Appearance::system &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
    followPlatform();
  return QObject::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_AppearanceManager.cpp"
