/*
 * Builds the rows of template placeholders for the current trigger kind and passes a pressed
 * chip's placeholder to the insert callback. Fixed tables supply the sections, sections() picks
 * from them, and rebuild() turns the result into widgets inside content_. The constructor
 * subscribes to the trigger kind and then runs the first rebuild; later ones come from its change
 * signal. Expanding touches only the arrow and the visibility of content_, so the rows stay
 * current while the palette is collapsed.
 */
#include "UI/Automations/Messages/ContextVariablePalette.h"

#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Helpers/LayoutClearing.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {
namespace {

using Section = ContextVariablePalette::Section;

Section generalSection() {
  return {QStringLiteral("General"),
          {{QStringLiteral("value"), QStringLiteral("Primary value from the triggering event")},
           {QStringLiteral("raw"), QStringLiteral("Full raw description of the event")}}};
}

Section messageSection() {
  return {QStringLiteral("Message Trigger"),
          {{QStringLiteral("source.channel"), QStringLiteral("Name of the channel that received the message")}}};
}

// The arg1 and 1 rows each stand for a numbered family: their chips pass {arg1} and {1}, and the
// higher numbers appear only in the descriptions.
Section oscSection() {
  return {QStringLiteral("OSC Trigger"),
          {{QStringLiteral("address"), QStringLiteral("OSC address pattern")},
           {QStringLiteral("arg1"), QStringLiteral("First OSC argument (arg2, arg3, \u2026)")},
           {QStringLiteral("<name>"), QStringLiteral("Named capture from trigger pattern, e.g. {channel_name}")},
           {QStringLiteral("1"), QStringLiteral("Positional capture from trigger pattern (1, 2, \u2026)")}}};
}

// Here `channel` is the MIDI channel; the channel of a message trigger has the separate token
// `source.channel`.
Section midiSection() {
  return {QStringLiteral("MIDI Trigger"),
          {{QStringLiteral("note"), QStringLiteral("MIDI note number")},
           {QStringLiteral("velocity"), QStringLiteral("Note velocity")},
           {QStringLiteral("channel"), QStringLiteral("MIDI channel")}}};
}

Section webhookSection() {
  return {QStringLiteral("HTTP Webhook Trigger"),
          {{QStringLiteral("body"), QStringLiteral("Request body text")},
           {QStringLiteral("method"), QStringLiteral("HTTP method (e.g. POST)")},
           {QStringLiteral("path"), QStringLiteral("Webhook path")},
           {QStringLiteral("query.<key>"), QStringLiteral("Query parameter value, e.g. {query.cue}")}}};
}

// The chip's look is the same whether it can be pressed or not.
void styleChip(QWidget* chip, const QFont& base) {
  chip->setFont(MessageEditorStyle::monospacedCaption(base));
  // The style sheet below selects by this name, so one rule fits both the button and the label
  // form of a chip. Renaming one without the other drops the styling.
  chip->setObjectName(QStringLiteral("variableChip"));
  // The tint is the text colour at 8% opacity, so it follows a light or dark palette. It is read
  // once, when the chip is built.
  QColor fill = chip->palette().color(QPalette::WindowText);
  fill.setAlphaF(0.08);
  chip->setStyleSheet(QStringLiteral("#variableChip { background-color: rgba(%1, %2, %3, %4); border: none;"
                                     " border-radius: 3px; padding: 1px 4px 1px 4px; }")
                          .arg(fill.red())
                          .arg(fill.green())
                          .arg(fill.blue())
                          .arg(fill.alphaF()));
}

}  // namespace

std::vector<Section> ContextVariablePalette::sections(std::optional<TriggerKind> kind) {
  std::vector<Section> result{generalSection()};
  // Without a kind the webhook section is left out, so {body} or {query.cue} is listed only once
  // the kind is known to be httpWebhook.
  if (!kind) {
    result.push_back(messageSection());
    result.push_back(oscSection());
    result.push_back(midiSection());
    return result;
  }
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a kind is added. A kind without a case would show "General" alone.
  switch (*kind) {
    case TriggerKind::message: result.push_back(messageSection()); break;
    case TriggerKind::osc: result.push_back(oscSection()); break;
    case TriggerKind::midi: result.push_back(midiSection()); break;
    case TriggerKind::httpWebhook: result.push_back(webhookSection()); break;
  }
  return result;
}

ContextVariablePalette::ContextVariablePalette(TriggerKindValue* triggerKind,
                                               std::function<void(const QString&)> onInsert, QWidget* parent)
    : QWidget(parent),
      triggerKind_(triggerKind),
      onInsert_(std::move(onInsert)),
      disclosure_(new QToolButton(this)),
      content_(new QWidget(this)) {
  // Set on the palette itself so that child widgets without a font of their own inherit the
  // caption size.
  setFont(MessageEditorStyle::caption(font()));
  disclosure_->setText(tr("Template Variables"));
  disclosure_->setAutoRaise(true);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setArrowType(Qt::RightArrow);
  connect(disclosure_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });

  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(8);
  // Matches the initial expanded_ == false and the right arrow. The explicit hide also keeps the
  // content closed when the palette itself is first shown.
  content_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(disclosure_, 0, Qt::AlignLeading);
  layout->addWidget(content_);

  // With a null trigger kind nothing is connected, and the palette keeps the sections for an
  // absent kind.
  if (triggerKind_) connect(triggerKind_, &TriggerKindValue::valueChanged, this, &ContextVariablePalette::rebuild);
  rebuild();
}

// Reads the flag, not the visibility of content_, which would be false whenever an enclosing
// widget is hidden.
bool ContextVariablePalette::isExpanded() const { return expanded_; }

void ContextVariablePalette::setExpanded(bool expanded) {
  expanded_ = expanded;
  disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  content_->setVisible(expanded);
}

void ContextVariablePalette::rebuild() {
  // The QPointer turns null if the value object is destroyed first, and a later rebuild then reads
  // the kind as absent.
  const std::optional<TriggerKind> kind = triggerKind_ ? triggerKind_->value() : std::nullopt;
  // built_ is needed because shownKind_ starts out empty, which equals an absent kind; without it
  // the first build would be skipped and the palette would stay blank.
  if (built_ && kind == shownKind_) return;
  built_ = true;
  shownKind_ = kind;

  // The cast relies on the constructor having installed a QVBoxLayout on content_.
  auto* layout = static_cast<QVBoxLayout*>(content_->layout());
  LayoutClearing::clearLater(layout);  // a chip may be the sender of the running insert

  for (const Section& section : sections(kind)) {
    auto* box = new QWidget(content_);
    box->setObjectName(QStringLiteral("variableSection"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(2);
    auto* header = MessageEditorStyle::plainLabel(section.title.toUpper(), box);
    header->setObjectName(QStringLiteral("sectionHeader"));
    // Starts from the application font, since font() is already reduced to caption size and the
    // header would be derived from that.
    header->setFont(MessageEditorStyle::secondCaption(QApplication::font(this)));
    MessageEditorStyle::secondary(header);
    boxLayout->addWidget(header);

    for (const Variable& variable : section.variables) {
      auto* row = new QWidget(box);
      // The row carries its bare token as object name, so it can be looked up as, say, `velocity`.
      row->setObjectName(variable.token);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 0, 0, 0);
      rowLayout->setSpacing(4);
      QWidget* chip = nullptr;
      if (onInsert_) {
        auto* button = new QToolButton(row);
        button->setText(variable.placeholder());
        button->setCursor(Qt::PointingHandCursor);
        // The placeholder is captured by value because the section list is gone once rebuild()
        // returns, while the button lives on.
        connect(button, &QToolButton::clicked, this, [this, placeholder = variable.placeholder()] {
          if (onInsert_) onInsert_(placeholder);
        });
        chip = button;
      } else {
        chip = MessageEditorStyle::plainLabel(variable.placeholder(), row);
      }
      styleChip(chip, QApplication::font(this));
      rowLayout->addWidget(chip, 0, Qt::AlignVCenter);
      auto* description = MessageEditorStyle::plainLabel(QStringLiteral("\u2014 ") + variable.description, row);
      description->setObjectName(QStringLiteral("variableDescription"));
      MessageEditorStyle::secondary(description);
      rowLayout->addWidget(description, 1, Qt::AlignVCenter);
      boxLayout->addWidget(row);
    }
    layout->addWidget(box);
    box->show();  // at once, not on the next turn of the event loop
  }
}

}  // namespace quorvel

#include "moc_ContextVariablePalette.cpp"
