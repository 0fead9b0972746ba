/*
 * Opens and closes a popover of pattern examples from a small tool button. The popover is built at
 * the first opening and reused after that, while its place on the screen is worked out anew each
 * time. Opening is reported by setPresented itself, closing by the event filter on the popover's
 * hide event, so a close by the button, by the link or by Qt all reach presentedChanged(false) on
 * one path. The icon is drawn again when the palette changes.
 */
#include "UI/Automations/Messages/OSCAddressPatternHelp.h"

#include "Control/OSCDocumentation.h"
#include "UI/Helpers/StatusColors.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Automations/Messages/MessageEditorSymbols.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Points at string literals, so the table below can be constexpr and nothing needs freeing.
struct Example {
  const char* pattern;
  const char* explanation;
};

// The rows appear in the popover in this order.
constexpr Example kExamples[] = {
    {"/cue/go", "Exact address"},
    {"/cue/*", "Any child of /cue/"},
    {"/cue/*/fire", "Wildcard in the middle"},
    {"/cue/{go,stop}", "Matches /cue/go or /cue/stop"},
    {"/cue/[1-5]", "Matches /cue/1 through /cue/5"},
    {"/cue/**", "Any address starting with /cue/"},
};

}  // namespace

OSCAddressPatternHelp::OSCAddressPatternHelp(std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QToolButton(parent), openUrl_(std::move(openUrl)) {
  // The header's default argument is an empty function, and calling one throws
  // std::bad_function_call. The fallback lets the link's handler call openUrl_ without a test.
  if (!openUrl_) openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  setAutoRaise(true);
  // Reached with Tab like any button; a click leaves the keyboard in the field beside it.
  setFocusPolicy(Qt::TabFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  updateIcon();
  setAccessibleName(tr("OSC Address Patterns"));
  setToolTip(tr("OSC Address Patterns"));
  connect(this, &QToolButton::clicked, this, [this] { setPresented(!isPresented()); });
}

// Also false before the first opening, while popover_ is still null.
bool OSCAddressPatternHelp::isPresented() const { return popover_ && popover_->isVisible(); }

void OSCAddressPatternHelp::setPresented(bool presented) {
  // Besides dropping repeats, this guards the hide below: asking for false gets past here only
  // when the popover is visible, so popover_ cannot be null there.
  if (presented == isPresented()) return;
  if (!presented) {
    popover_->hide();  // the hide event reports it
    return;
  }
  if (!popover_) buildPopover();
  // The placement below uses the popover's width and height, which have to be settled before it is
  // shown.
  popover_->adjustSize();
  // A popup is a window of its own and is moved in screen coordinates, so the button's lower left
  // corner is mapped to them.
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // Centres the popover under the button, then keeps it inside the screen. With a button 20 wide
    // at x 100 and a popover 340 wide, 100 - 170 + 10 gives -60, which becomes 0 on a screen whose
    // area starts at 0.
    at.setX(qBound(area.left(), at.x() - popover_->width() / 2 + width() / 2, area.right() - popover_->width()));
    // Without room below, the popover goes above, its lower edge at the button's top. With the
    // button's top at 1000, its height 20, a popover 300 high and the area ending at 1079, 1320 is
    // too low, so y becomes 700.
    if (at.y() + popover_->height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - popover_->height());
  }
  popover_->move(at);
  popover_->show();
  emit presentedChanged(true);
}

// In the text colour: the secondary colour reads on the window, but the thin stroke of the "i"
// at 16 px fades below 3:1 in it.
void OSCAddressPatternHelp::updateIcon() {
  setIcon(messageEditorSymbol(QStringLiteral("info.circle"), palette().color(QPalette::WindowText), 16));
}

void OSCAddressPatternHelp::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  // The symbol is drawn in a colour read once from the palette, so it would keep the old colour
  // after a theme change.
  if (event->type() == QEvent::PaletteChange) updateIcon();
}

bool OSCAddressPatternHelp::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event goes on to the base class and the popover hides as usual.
  if (watched == popover_ && event->type() == QEvent::Hide) emit presentedChanged(false);
  return QToolButton::eventFilter(watched, event);
}

void OSCAddressPatternHelp::buildPopover() {
  // A popup closes on a click outside it and on Escape; the closing click is not passed on,
  // so a click on this button while it shows only closes it.
  popover_ = new QFrame(this, Qt::Popup);
  popover_->setObjectName(QStringLiteral("oscPatternHelp"));
  popover_->setAttribute(Qt::WA_NoMouseReplay);
  popover_->setFrameShape(QFrame::StyledPanel);
  popover_->setFixedWidth(340);
  popover_->installEventFilter(this);

  auto* layout = new QVBoxLayout(popover_);
  layout->setSpacing(12);

  auto* title = MessageEditorStyle::plainLabel(tr("OSC Address Patterns"), popover_);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  layout->addWidget(title);

  auto* intro = new QLabel(popover_);
  intro->setTextFormat(Qt::RichText);
  intro->setWordWrap(true);
  intro->setText(tr("An OSC address is a path like a URL. Each segment is separated by <code>/</code>."));
  layout->addWidget(intro);

  // A container of its own, so the rows sit 8 px apart while the popover's sections keep 12 px.
  auto* examples = new QWidget(popover_);
  auto* examplesLayout = new QVBoxLayout(examples);
  examplesLayout->setContentsMargins(0, 0, 0, 0);
  examplesLayout->setSpacing(8);
  for (const Example& example : kExamples) {
    auto* row = new QWidget(examples);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    auto* pattern = MessageEditorStyle::plainLabel(QString::fromUtf8(example.pattern), row);
    pattern->setObjectName(QStringLiteral("pattern"));
    pattern->setFont(MessageEditorStyle::monospacedCaption(font()));
    // Each row has its own layout, so only a fixed width here makes the explanations line up.
    pattern->setFixedWidth(140);
    pattern->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* explanation = MessageEditorStyle::plainLabel(QString::fromUtf8(example.explanation), row);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setFont(MessageEditorStyle::caption(font()));
    explanation->setWordWrap(true);
    MessageEditorStyle::secondary(explanation);
    rowLayout->addWidget(pattern, 0, Qt::AlignTop);
    rowLayout->addWidget(explanation, 1, Qt::AlignTop);
    examplesLayout->addWidget(row);
  }
  layout->addWidget(examples);

  auto* divider = new QFrame(popover_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);

  auto* link = new QToolButton(popover_);
  link->setObjectName(QStringLiteral("documentationLink"));
  link->setText(tr("Learn more about OSC in Quorvel"));
  link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  link->setAutoRaise(true);
  link->setCursor(Qt::PointingHandCursor);
  StatusColors::apply(link, Tone::link);
  link->setIcon(messageEditorSymbol(QStringLiteral("book"), StatusColors::color(Tone::link, palette()), 16));
  connect(link, &QToolButton::clicked, this, [this] {
    // Hiding first means presentedChanged(false) goes out before the address is handed over, and
    // the popup no longer holds the input.
    setPresented(false);
    openUrl_(oscDocumentationUrl());
  });
  layout->addWidget(link, 0, Qt::AlignLeading);
}

}  // namespace quorvel

#include "moc_OSCAddressPatternHelp.cpp"
