/*
 * Edits an OSC address and offers completions under the text field. Typing, focus changes and
 * outside changes of the text lead to updateSuggestionVisibility(), which decides from focus and
 * the bound address whether the list may show; renderSuggestions() then asks the pattern library
 * and rebuilds the rows if the result differs. Changes in the library, the destinations or the
 * destination ID only render again under the decision already made. A click on a row runs
 * chooseSuggestion(), which writes the address, records its use and closes the list.
 */
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"

#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Automations/Messages/OSCAddressPatternHelp.h"
#include "UI/Helpers/LayoutClearing.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// One completion: the address (and the pattern's description), then where it comes from.
// Clicking it must not take the keyboard focus, or the list would close under the click.
class SuggestionRow : public QAbstractButton {
 public:
  SuggestionRow(const PatternLibrary::Suggestion& suggestion, QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Not painted, as paintEvent() draws only the highlight; the labels below show the text.
    setText(suggestion.address);
    setAccessibleName(suggestion.address);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* address = MessageEditorStyle::plainLabel(suggestion.address, this);
    address->setObjectName(QStringLiteral("address"));
    address->setFont(MessageEditorStyle::monospacedCaption(font()));
    texts->addWidget(address);
    if (suggestion.description) {
      auto* description = MessageEditorStyle::plainLabel(*suggestion.description, this);
      description->setObjectName(QStringLiteral("description"));
      description->setFont(MessageEditorStyle::secondCaption(font()));
      MessageEditorStyle::secondary(description);
      texts->addWidget(description);
    }
    layout->addLayout(texts, 1);
    auto* source = MessageEditorStyle::plainLabel(rawValue(suggestion.source), this);
    source->setObjectName(QStringLiteral("source"));
    source->setFont(MessageEditorStyle::secondCaption(font()));
    MessageEditorStyle::tertiary(source);
    layout->addWidget(source, 0, Qt::AlignVCenter);
    // Lets presses on the labels reach the row, which is the button.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Fills only under the mouse or while pressed, where it is stronger; otherwise the list's
    // background shows through.
    if (!underMouse() && !isDown()) return;
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(isDown() ? 0.3 : 0.15);
    painter.fillRect(rect(), fill);
  }
};

// The list's rounded background with its thin outline.
class SuggestionList : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the 0.5 wide pen, so that the outline's outer edge stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.95);
    painter.fillPath(path, background);
    QColor outline = palette().color(QPalette::Mid);
    painter.setPen(QPen(outline, 0.5));
    painter.drawPath(path);
  }
};

}  // namespace

OSCAddressAutocompleteField::OSCAddressAutocompleteField(Binding<QString> address, std::optional<QUuid> destinationID,
                                                         AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent),
      address_(std::move(address)),
      destinationID_(destinationID),
      environment_(std::move(environment)),
      field_(new QLineEdit(this)),
      help_(new OSCAddressPatternHelp({}, this)),
      list_(new SuggestionList(this)) {
  field_->setPlaceholderText(tr("Address Pattern"));
  field_->setAccessibleName(tr("Address Pattern"));
  field_->setMaximumWidth(300);
  // Focus events go to the line edit, not to this widget, so they are picked up in eventFilter().
  field_->installEventFilter(this);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(field_, 1);
  row->addWidget(help_);
  row->addStretch(0);

  auto* listLayout = new QVBoxLayout(list_);
  listLayout->setContentsMargins(0, 2, 0, 0);
  listLayout->setSpacing(0);
  list_->setMaximumWidth(340);
  list_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(row);
  layout->addWidget(list_);

  // textEdited reports typing but not setText(), so showing the bound value does not write it
  // back.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    QPointer<OSCAddressAutocompleteField> guard(this);
    address_.set(text);
    if (guard) updateSuggestionVisibility();
  });
  // Both sources may be absent: without a library nothing is suggested, without a data controller
  // no device profile is found.
  if (PatternLibrary* library = environment_.patternLibrary) {
    connect(library, &PatternLibrary::addressHistoryChanged, this, &OSCAddressAutocompleteField::renderSuggestions);
    connect(library, &PatternLibrary::deviceProfilesChanged, this, &OSCAddressAutocompleteField::renderSuggestions);
  }
  if (DataController* data = environment_.dataController) {
    connect(data, &DataController::oscDestinationsChanged, this, &OSCAddressAutocompleteField::renderSuggestions);
  }
  refresh();
}

void OSCAddressAutocompleteField::refresh() {
  const QString text = address_.get();
  // After typing, field and binding normally agree, so a refresh() leaves cursor and list alone.
  if (field_->text() == text) return;
  MessageEditorStyle::setText(field_, text);
  updateSuggestionVisibility();  // after every change of the text, whatever its cause
}

void OSCAddressAutocompleteField::setDestinationID(std::optional<QUuid> destinationID) {
  if (destinationID == destinationID_) return;
  destinationID_ = destinationID;
  renderSuggestions();
}

std::optional<QString> OSCAddressAutocompleteField::destinationDeviceProfile() const {
  if (!destinationID_ || !environment_.dataController) return std::nullopt;
  for (const OSCDestination& destination : environment_.dataController->oscDestinations()) {
    if (destination.id == *destinationID_) return destination.deviceProfile;
  }
  // The ID may name a destination that is not in the list; that counts as having no profile.
  return std::nullopt;
}

QList<QAbstractButton*> OSCAddressAutocompleteField::suggestionRows() const {
  QList<QAbstractButton*> rows;
  if (!list_->isVisibleTo(const_cast<OSCAddressAutocompleteField*>(this))) return rows;
  // The layout also holds the dividers between rows; the cast drops them, so five items give three
  // rows.
  for (int i = 0; i < list_->layout()->count(); ++i) {
    if (auto* row = qobject_cast<QAbstractButton*>(list_->layout()->itemAt(i)->widget())) rows << row;
  }
  return rows;
}

bool OSCAddressAutocompleteField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    focused_ = event->type() == QEvent::FocusIn;
    updateSuggestionVisibility();
  }
  // The event is only observed; the base class lets it go on to the field.
  return QWidget::eventFilter(watched, event);
}

void OSCAddressAutocompleteField::updateSuggestionVisibility() {
  // Uses the bound address and not the field's text, so what the binding kept decides.
  showSuggestions_ = focused_ && !address_.get().isEmpty();
  renderSuggestions();
}

void OSCAddressAutocompleteField::chooseSuggestion(const PatternLibrary::Suggestion& suggestion) {
  // Both the write and the recording may run handlers that delete this field, so the guard is
  // checked after each.
  QPointer<OSCAddressAutocompleteField> guard(this);
  address_.set(suggestion.address);  // braces and pattern characters as they are
  if (!guard) return;
  MessageEditorStyle::setText(field_, suggestion.address);
  // Cleared before the use is recorded: a history change signalled from recordUsage() runs
  // renderSuggestions(), which could otherwise fill the list anew.
  showSuggestions_ = false;
  if (PatternLibrary* library = environment_.patternLibrary) library->recordUsage(suggestion.address, destinationID_);
  if (!guard) return;
  // A completion ends the typing: the field gives up the focus, so the list stays closed
  // until the user comes back to the field.
  if (field_->hasFocus()) field_->clearFocus();
  // Set here too, since a field without focus gets no FocusOut event from which eventFilter()
  // could clear it.
  focused_ = false;
  updateSuggestionVisibility();
}

void OSCAddressAutocompleteField::renderSuggestions() {
  std::vector<PatternLibrary::Suggestion> next;
  if (showSuggestions_ && environment_.patternLibrary) {
    next = environment_.patternLibrary->suggestions(address_.get(), destinationID_, destinationDeviceProfile(),
                                                    kSuggestionLimit);
  }
  // Equal suggestions with the list already in the right state leave the rows in place, so a row
  // under the mouse is not replaced for nothing. isVisibleTo() tells whether the list was hidden
  // itself, even while the window is not shown.
  if (next == shown_ && list_->isVisibleTo(this) == !next.empty()) return;
  shown_ = std::move(next);

  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  LayoutClearing::clearLater(layout);  // a row may be the sender of the running choice
  if (shown_.empty()) {
    list_->hide();  // no empty box
    return;
  }
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    // Each row's handler keeps its own copy, since shown_ is replaced while the choice is still
    // running.
    const PatternLibrary::Suggestion suggestion = shown_[i];
    auto* row = new SuggestionRow(suggestion, list_);
    connect(row, &QAbstractButton::clicked, this, [this, suggestion] { chooseSuggestion(suggestion); });
    layout->addWidget(row);
    row->show();  // at once, not on the next turn of the event loop
    // Dividers stand only between rows: three suggestions get two.
    if (i + 1 < shown_.size()) {
      auto* divider = new QFrame(list_);
      divider->setObjectName(QStringLiteral("divider"));
      divider->setFrameShape(QFrame::HLine);
      divider->setFrameShadow(QFrame::Plain);
      divider->setFixedHeight(1);
      divider->setForegroundRole(QPalette::Midlight);
      layout->addWidget(divider);
      divider->show();
    }
  }
  list_->show();
}

}  // namespace quorvel

#include "moc_OSCAddressAutocompleteField.cpp"
