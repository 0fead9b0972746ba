/*
 * Edits an OSC send held by a binding: its destination, address and arguments. Most edits go
 * through write, which changes a copy, stores it and refreshes the whole view; an argument's
 * editor writes through a binding to its position and refreshes only the rows. The refresh steps
 * rebuild what is shown from the stored send, and also run when destinations or device profiles
 * change. Hints and automatic arguments come from the device pattern that matches the address.
 * Without a data controller or pattern library the view still works, with all destinations as the
 * only choice or without hints.
 */
#include "UI/Automations/Messages/OSCSendView.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Automations/Messages/ContextVariablePalette.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Automations/Messages/MessageEditorSymbols.h"
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"
#include "UI/Automations/Messages/OSCArgumentEditor.h"
#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Icons/AppColors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quorvel {

QStringList OSCSendView::pathParameterNames(const QString& addressPattern) {
  // Static, so the expression is compiled once. The class leaves out the comma, which keeps
  // alternatives from passing as parameters: "/cue/{id}/{go,stop}" gives only "id", since after
  // "go" a closing brace is needed and a comma is found.
  static const QRegularExpression parameter(QStringLiteral("\\{([^},]+)\\}"));
  QStringList names;
  auto matches = parameter.globalMatch(addressPattern);
  while (matches.hasNext()) names << matches.next().captured(1);
  return names;
}

// The type's name is compared in lower case, so "Float32" and "float32" are the same. Numbers
// start from the first entry of the range, if it has one: an int with the range 1 to 512 starts at
// 1. Bool and text ignore the range.
OSCArgument OSCSendView::defaultArgument(const PatternArgumentDefinition& hint) {
  const QString type = hint.type.toLower();
  const std::optional<double> first =
      hint.range && !hint.range->empty() ? std::optional<double>(hint.range->front()) : std::nullopt;
  if (type == QStringLiteral("int") || type == QStringLiteral("int32")) {
    // NaN has to leave here, because clamp would let it through and its cast to an integer is
    // undefined. Infinity may go on, as clamp brings it to a limit.
    if (!first || std::isnan(*first)) return OSCArgument::int32(0);
    // Toward zero, held to the 32-bit range.
    const double truncated = std::trunc(*first);
    // A double holds both limits exactly, so the cast after clamp cannot overflow. 3e9 becomes
    // 2147483647 and -2.7 becomes -2.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return OSCArgument::int32(static_cast<std::int32_t>(std::clamp(truncated, lowest, highest)));
  }
  if (type == QStringLiteral("float") || type == QStringLiteral("float32")) {
    // Downloaded hints are outside input: a bound no 32-bit float holds gives the plain default.
    const bool fits = first && std::isfinite(*first) && std::fabs(*first) <= std::numeric_limits<float>::max();
    return OSCArgument::float32(fits ? static_cast<float>(*first) : 0.0f);
  }
  if (type == QStringLiteral("bool")) return OSCArgument::boolean(false);
  return OSCArgument::string(QString());  // "string" and every type we do not know
}

QString OSCSendView::hintText(const PatternArgumentDefinition& hint) {
  return hint.unit ? hint.type + QLatin1Char(' ') + *hint.unit : hint.type;
}

OSCSendView::OSCSendView(Binding<OSCSend> send, AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent), send_(std::move(send)), environment_(std::move(environment)) {
  destinationTitle_ = MessageEditorStyle::plainLabel(tr("Destination"));
  destination_ = new QComboBox;
  ComboBoxFitting::askForWholeChoice(destination_);
  // The picker's index is the index in destinationOptions_, whose first entry is empty and stands
  // for all destinations.
  connect(destination_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(destinationOptions_.size())) return;
    const auto id = destinationOptions_[index];
    write([id](OSCSend& send) { send.destinationID = id; });
  });

  // The field sees only the address part of the send. Its edits go through write, so the path
  // parameters, hints and auto-populate button follow the new address.
  address_ = new OSCAddressAutocompleteField(
      Binding<QString>([this] { return send_.get().message.addressPattern; },
                       [this](const QString& address) {
                         write([address](OSCSend& send) { send.message.addressPattern = address; });
                       }),
      send_.get().destinationID, environment_, this);

  parameters_ = new QWidget(this);
  parametersDisclosure_ = new QToolButton(parameters_);
  parametersDisclosure_->setText(tr("Path Parameters"));
  parametersDisclosure_->setAutoRaise(true);
  parametersDisclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  parametersDisclosure_->setArrowType(Qt::RightArrow);
  parametersDisclosure_->setFont(MessageEditorStyle::caption(font()));
  parameterRows_ = new QWidget(parameters_);
  parameterRows_->setFont(MessageEditorStyle::caption(font()));
  auto* parameterForm = new QFormLayout(parameterRows_);
  parameterForm->setContentsMargins(16, 0, 0, 0);
  parameterRows_->hide();
  connect(parametersDisclosure_, &QToolButton::clicked, this, [this] {
    // isHidden looks at the rows' own flag. isVisible would also be false while the whole view is
    // off screen and would give the wrong state then.
    const bool expanded = parameterRows_->isHidden();
    parametersDisclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    parameterRows_->setVisible(expanded);
  });
  auto* parametersLayout = new QVBoxLayout(parameters_);
  parametersLayout->setContentsMargins(0, 0, 0, 0);
  parametersLayout->addWidget(parametersDisclosure_, 0, Qt::AlignLeading);
  parametersLayout->addWidget(parameterRows_);

  auto* arguments = new QWidget(this);
  argumentsLayout_ = new QVBoxLayout(arguments);
  argumentsLayout_->setContentsMargins(0, 0, 0, 0);

  const QColor buttonColor = palette().color(QPalette::ButtonText);
  add_ = new QPushButton(messageEditorSymbol(QStringLiteral("plus.circle"), buttonColor), tr("Add Argument"), this);
  add_->setFlat(true);
  connect(add_, &QPushButton::clicked, this, &OSCSendView::addArgument);
  autoPopulate_ = new QPushButton(tr("Auto-populate from pattern"), this);
  autoPopulate_->setFlat(true);
  StatusColors::apply(autoPopulate_, Tone::link);
  // Looks the pattern up again at the click, so the arguments come from the address and profiles
  // as they are now.
  connect(autoPopulate_, &QPushButton::clicked, this, [this] {
    if (auto pattern = matchingPattern()) autoPopulateArguments(*pattern);
  });
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(add_);
  buttons->addWidget(autoPopulate_);
  buttons->addStretch(1);

  palette_ = new ContextVariablePalette(environment_.triggerKind, {}, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MessageEditorStyle::pickerRow(destinationTitle_, destination_, this));
  layout->addWidget(address_);
  layout->addWidget(parameters_);
  layout->addWidget(arguments);
  layout->addLayout(buttons);
  layout->addWidget(palette_);

  // A destination added, renamed or deleted elsewhere changes the picker's entries.
  if (DataController* data = environment_.dataController) {
    connect(data, &DataController::oscDestinationsChanged, this, &OSCSendView::refresh);
  }
  // Another set of profiles can change which pattern matches, and with it the hints and the
  // auto-populate button.
  if (PatternLibrary* library = environment_.patternLibrary) {
    connect(library, &PatternLibrary::deviceProfilesChanged, this, &OSCSendView::refresh);
  }
  refresh();
}

// Runs the change on a copy and stores the result in one step, so the binding never gets a
// half-changed send. Storing may run code that deletes this view, hence the guard before refresh.
// The change is finished before the store, so it may use references that last only for this call.
void OSCSendView::write(const std::function<void(OSCSend&)>& change) {
  OSCSend send = send_.get();
  change(send);
  QPointer<OSCSendView> guard(this);
  send_.set(send);
  if (guard) refresh();
}

void OSCSendView::refresh() {
  const OSCSend send = send_.get();
  refreshDestinations();
  // The address field was given the destination when it was built; a later choice has to be passed
  // on here.
  address_->setDestinationID(send.destinationID);
  address_->refresh();
  refreshParameters();
  refreshArguments();
}

void OSCSendView::refreshDestinations() {
  const std::optional<QUuid> current = send_.get().destinationID;
  // Options and labels grow in step, so one index serves both. A send without a destination id
  // matches the empty first entry and selects index 0.
  destinationOptions_ = {std::nullopt};
  QStringList labels{tr("All Destinations")};
  if (DataController* data = environment_.dataController) {
    for (const OSCDestination& destination : data->oscDestinations()) {
      destinationOptions_.push_back(destination.id);
      // A destination without a name is shown by its host, so its entry is not blank.
      labels << (destination.name.isEmpty() ? destination.host : destination.name);
    }
  }
  // A deleted destination matches no option; its id stays stored until the user chooses.
  const auto it = std::find(destinationOptions_.begin(), destinationOptions_.end(), current);
  MessageEditorStyle::setEntries(destination_, labels,
                                 it == destinationOptions_.end() ? -1 : static_cast<int>(it - destinationOptions_.begin()));
}

void OSCSendView::refreshParameters() {
  // Each name once: the engine fills every occurrence with the same value.
  QStringList names = pathParameterNames(send_.get().message.addressPattern);
  names.removeDuplicates();
  // Set before the early return: at the first refresh an address without parameters equals the
  // empty shownParameters_, and the section would otherwise stay visible.
  parameters_->setVisible(!names.isEmpty());
  // Most edits leave the names as they are, and the rows are then kept.
  if (names == shownParameters_) return;
  shownParameters_ = names;
  // The cast holds because the constructor gave parameterRows_ a QFormLayout. removeRow also
  // deletes the labels in the row.
  auto* form = static_cast<QFormLayout*>(parameterRows_->layout());
  while (form->rowCount() > 0) form->removeRow(0);
  for (const QString& name : names) {
    auto* label = MessageEditorStyle::plainLabel(name);
    auto* value = MessageEditorStyle::plainLabel(tr("resolved from trigger context"));
    value->setObjectName(QStringLiteral("parameterValue"));
    MessageEditorStyle::secondary(value);
    // The labels were made without a parent and get one here, which is why they are shown only
    // after this.
    form->addRow(label, value);
    label->show();
    value->show();
  }
}

// Uses the stored address at each call and keeps no result, so it cannot go stale.
std::optional<PatternDefinition> OSCSendView::matchingPattern() const {
  if (!environment_.patternLibrary) return std::nullopt;
  return environment_.patternLibrary->patternDefinition(send_.get().message.addressPattern);
}

// A pattern may describe fewer arguments than the send has. With two described, indexes 0 and 1
// have hints and index 2 has none.
std::optional<QString> OSCSendView::argumentHint(std::size_t index) const {
  const auto pattern = matchingPattern();
  if (!pattern || index >= pattern->args.size()) return std::nullopt;
  return hintText(pattern->args[index]);
}

Binding<OSCArgument> OSCSendView::argumentBinding(std::size_t index) {
  // Rows are tied to positions; a position that has gone stale reads Int 0 and drops writes.
  return Binding<OSCArgument>(
      [this, index] {
        const OSCSend send = send_.get();
        return index < send.message.arguments.size() ? send.message.arguments[index] : OSCArgument::int32(0);
      },
      [this, index](const OSCArgument& argument) {
        OSCSend send = send_.get();
        // Returning before the store means a dropped write changes nothing and starts no refresh.
        if (index >= send.message.arguments.size()) return;
        send.message.arguments[index] = argument;
        QPointer<OSCSendView> guard(this);
        send_.set(send);
        // Only the rows need it: an argument's value affects neither destination nor address.
        if (guard) refreshArguments();
      });
}

// Matches the number of rows to the arguments, then fills every row by position. Rows are reused,
// so the editor being typed in survives its own write. When the first of three arguments is
// removed, the last row goes and the other two show the values that moved up.
void OSCSendView::refreshArguments() {
  const OSCSend send = send_.get();
  const std::size_t count = send.message.arguments.size();
  while (rows_.size() > count) {
    ArgumentRow row = rows_.back();
    rows_.pop_back();
    argumentsLayout_->removeWidget(row.widget);
    row.widget->hide();
    row.widget->deleteLater();  // its remove button may be the running click
  }
  while (rows_.size() < count) {
    // The row's binding and remove button keep this index for good. That is right only because
    // rows are added and removed at the end, never in the middle.
    const std::size_t index = rows_.size();
    auto* widget = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(widget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* hint = MessageEditorStyle::plainLabel({}, widget);
    hint->setObjectName(QStringLiteral("argumentHint"));
    hint->setFont(MessageEditorStyle::secondCaption(font()));
    MessageEditorStyle::tertiary(hint);
    hint->setFixedWidth(50);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* editor = new OSCArgumentEditor(argumentBinding(index), widget);
    auto* remove = new QToolButton(widget);
    remove->setAutoRaise(true);
    const QIcon minus = messageEditorSymbol(QStringLiteral("minus.circle"), StatusColors::color(Tone::error, palette()));
    // Falls back to a minus sign as text when there is no symbol, so the button is not blank.
    if (minus.isNull()) remove->setText(QStringLiteral("\u2212"));
    else remove->setIcon(minus);
    remove->setAccessibleName(tr("Remove Argument"));
    remove->setToolTip(tr("Remove Argument"));
    connect(remove, &QToolButton::clicked, this, [this, index] { removeArgument(index); });
    rowLayout->addWidget(hint);
    rowLayout->addWidget(editor, 1);
    rowLayout->addWidget(remove);
    argumentsLayout_->addWidget(widget);
    widget->show();  // at once, not on the next turn of the event loop
    rows_.push_back({widget, hint, editor, remove});
  }

  // Looked up once for all rows; argumentHint would repeat the search for each.
  const auto pattern = matchingPattern();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::optional<QString> hint =
        pattern && i < pattern->args.size() ? std::optional<QString>(hintText(pattern->args[i])) : std::nullopt;
    rows_[i].hint->setText(hint.value_or(QString()));
    rows_[i].hint->setVisible(hint.has_value());  // no hint keeps no space
    rows_[i].editor->refresh();
  }
  // Offered only while there are no arguments, because auto-populating clears the list first.
  autoPopulate_->setVisible(pattern && !pattern->args.empty() && count == 0);
}

// This and the two accessors below give null for a row out of range; the negative case is tested
// before the number is used as an index.
OSCArgumentEditor* OSCSendView::argumentEditor(int row) const {
  return row >= 0 && row < argumentRowCount() ? rows_[row].editor : nullptr;
}

QLabel* OSCSendView::argumentHintLabel(int row) const {
  return row >= 0 && row < argumentRowCount() ? rows_[row].hint : nullptr;
}

QToolButton* OSCSendView::removeArgumentButton(int row) const {
  return row >= 0 && row < argumentRowCount() ? rows_[row].remove : nullptr;
}

// Starts as Int 0 at the end of the list; the new row's type picker changes it from there.
void OSCSendView::addArgument() {
  write([](OSCSend& send) { send.message.arguments.push_back(OSCArgument::int32(0)); });
}

// An index past the end leaves the arguments as they are. The refresh that follows takes away the
// last row, whichever button was clicked.
void OSCSendView::removeArgument(std::size_t index) {
  write([index](OSCSend& send) {
    if (index < send.message.arguments.size())
      send.message.arguments.erase(send.message.arguments.begin() + static_cast<std::ptrdiff_t>(index));
  });
}

// Replaces all arguments with one default for each the pattern describes, in its order. An int
// with a range from 1 followed by a string gives Int 1 and an empty String.
void OSCSendView::autoPopulateArguments(const PatternDefinition& pattern) {
  write([&pattern](OSCSend& send) {
    send.message.arguments.clear();
    for (const auto& hint : pattern.args) send.message.arguments.push_back(defaultArgument(hint));
  });
}

}  // namespace quorvel

#include "moc_OSCSendView.cpp"
