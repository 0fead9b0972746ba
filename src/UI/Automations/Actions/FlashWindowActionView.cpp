/*
 * Edits the settings of a flash: mode, colour, duration, repeats, text, font size and cooldown.
 * The controls hold no state of their own that counts; an edit goes through write(), which changes
 * one field of a freshly read payload, stores it and calls refresh() to show what was really
 * stored. refresh() sets the controls without reporting changes, which keeps this loop from
 * feeding itself. The colour dialog joins the same path through chooseColor().
 */
#include "UI/Automations/Actions/FlashWindowActionView.h"

#include "Model/ColorHex.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ColorText.h"
#include "UI/Helpers/SecondsSpinBox.h"
#include "UI/Helpers/StepperTextField.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace {

// A 50-point text field in the platform's look, plus room for the stepper arrows that a spin
// box draws inside its frame.
constexpr int kFieldWidth = 80;

// Draws a preview of the colour over a checkerboard. The sum of the coordinates divided by the
// cell size gives the shade: the cell at (4, 0) yields 1 and is grey, the one at (4, 4) yields 2
// and is white.
QIcon swatch(const QColor& color, const QSize& size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Checks under the colour make its opacity visible.
  const int cell = 4;
  for (int y = 0; y < size.height(); y += cell)
    for (int x = 0; x < size.width(); x += cell)
      painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? Qt::lightGray : Qt::white);
  painter.fillRect(pixmap.rect(), color);
  painter.setPen(QColor(0, 0, 0, 80));
  // A one-pixel outline covers one pixel more than its rectangle in each direction. Without the
  // adjustment the right and bottom edges would fall outside the pixmap.
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

// Sets a stepper row without reporting it, and only when the shown value differs, so text
// being typed is left alone.
void showValue(StepperTextField* field, double value) {
  // The tolerance absorbs the rounding of decimal steps such as 0.1, which doubles cannot hold
  // exactly.
  if (std::abs(field->value() - value) < 1e-9) return;
  const QSignalBlocker blocker(field);
  field->setValue(value);
}

}  // namespace

FlashWindowActionView::FlashWindowActionView(Binding<FlashWindowPayload> flashWindow, QWidget* parent)
    : QWidget(parent), flashWindow_(std::move(flashWindow)) {
  const FlashWindowPayload payload = flashWindow_.get();
  form_ = new QFormLayout(this);
  form_->setContentsMargins(0, 0, 0, 0);

  mode_ = new QComboBox;
  mode_->setObjectName(QStringLiteral("flashModePicker"));
  mode_->setAccessibleName(QStringLiteral("Mode"));
  // The entries must follow the order of FlashWindowPayload::allModes, because the handler uses
  // the index to look up the mode. refresh() relies on it too, with timed at 0 and the other mode
  // at 1.
  mode_->addItem(QStringLiteral("Timed"));
  mode_->addItem(QStringLiteral("Until Acknowledged"));
  FormStyle::addLabelledRow(form_, QStringLiteral("Mode"), mode_);
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= int(FlashWindowPayload::allModes.size())) return;
    write([index](FlashWindowPayload& p) { p.mode = FlashWindowPayload::allModes[index]; });
  });

  colorWell_ = new QPushButton;
  colorWell_->setObjectName(QStringLiteral("flashColorWell"));
  colorWell_->setAccessibleName(QStringLiteral("Flash Color"));
  colorWell_->setIconSize(QSize(40, 16));
  colorWell_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  form_->addRow(FormStyle::plainLabel(QStringLiteral("Flash Color")), colorWell_);
  connect(colorWell_, &QPushButton::clicked, this, &FlashWindowActionView::openColorDialog);

  // Each seconds row has a format of its own, bounded to its own range.
  duration_ = new StepperTextField(QStringLiteral("Flash Duration"), new SecondsSpinBox, payload.duration, 0.1, 5.0,
                                   0.1, kFieldWidth);
  form_->addRow(duration_);
  connect(duration_, &StepperTextField::valueChanged, this,
          [this](double value) { write([value](FlashWindowPayload& p) { p.duration = value; }); });

  // The field accepts 0 to 10. When 0 is entered and the model keeps 1, the refresh after the
  // write finds the two values different and sets the field to 1.
  repeats_ = new StepperTextField(QStringLiteral("Repeats"), int(payload.repeats.value()), 0, 10, 1, kFieldWidth);
  form_->addRow(repeats_);
  // The model keeps at least one repeat; a 0 comes back as 1.
  connect(repeats_, &StepperTextField::valueChanged, this,
          [this](double value) { write([value](FlashWindowPayload& p) { p.repeats = std::llround(value); }); });

  text_ = new QLineEdit;
  text_->setObjectName(QStringLiteral("flashTextField"));
  text_->setAccessibleName(QStringLiteral("Text"));
  text_->setPlaceholderText(QStringLiteral("Optional"));
  form_->addRow(FormStyle::plainLabel(QStringLiteral("Text")), text_);
  // textEdited reports only the user's typing, not text set by the program, so refresh() can fill
  // the field without causing a write.
  connect(text_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([text](FlashWindowPayload& p) { p.text = text; }); });

  fontSize_ = new StepperTextField(QStringLiteral("Font Size"), int(std::lround(payload.fontSize)), 12, 200, 1,
                                   kFieldWidth);
  form_->addRow(fontSize_);
  connect(fontSize_, &StepperTextField::valueChanged, this,
          [this](double value) { write([value](FlashWindowPayload& p) { p.fontSize = value; }); });

  // Field and explanation share one container, so they form a single row of the form.
  auto* cooldownGroup = new QWidget;
  auto* cooldownLayout = new QVBoxLayout(cooldownGroup);
  cooldownLayout->setContentsMargins(0, 0, 0, 0);
  cooldown_ = new StepperTextField(QStringLiteral("Cooldown Period"), new SecondsSpinBox, payload.cooldownPeriod, 0,
                                   300, 10, kFieldWidth);
  cooldownLayout->addWidget(cooldown_);
  cooldownHelp_ =
      FormStyle::plainLabel(QStringLiteral("Prevents this flash window from being triggered again until this time has passed."));
  cooldownHelp_->setWordWrap(true);
  cooldownLayout->addWidget(cooldownHelp_);
  form_->addRow(cooldownGroup);
  connect(cooldown_, &StepperTextField::valueChanged, this,
          [this](double value) { write([value](FlashWindowPayload& p) { p.cooldownPeriod = value; }); });

  // Typed numbers count once the user commits them (Return or leaving the field), so the
  // prefix of an out-of-range number ("30" of "301") is never stored on the way.
  for (StepperTextField* field : {duration_, repeats_, fontSize_, cooldown_}) field->field()->setKeyboardTracking(false);

  untilAcknowledged_ =
      FormStyle::plainLabel(QStringLiteral("The flash will repeat continuously until the user clicks to dismiss it."));
  untilAcknowledged_->setWordWrap(true);
  form_->addRow(untilAcknowledged_);

  refresh();
}

QColor FlashWindowActionView::displayColor(const QVColor& color) {
  return QColor::fromRgbF(float(color.red()), float(color.green()), float(color.blue()), float(color.alpha()));
}

void FlashWindowActionView::chooseColor(const QColor& color) {
  const RgbaColor rgba = rgbaComponents(color);
  QVColor stored;  // only the four components; nothing of the previous message
  stored.set_red(rgba.red);
  stored.set_green(rgba.green);
  stored.set_blue(rgba.blue);
  stored.set_alpha(rgba.alpha);
  // Capturing the local by reference is fine here because write() calls the function before it
  // returns and does not keep it.
  write([&stored](FlashWindowPayload& p) { p.color = stored; });
}

void FlashWindowActionView::openColorDialog() {
  // A click while a dialog is already up brings that one forward instead of opening a second.
  if (dialog_) {
    dialog_->raise();
    return;
  }
  auto* dialog = new QColorDialog(displayColor(flashWindow_.get().color), this);
  dialog->setOption(QColorDialog::ShowAlphaChannel);
  dialog->setWindowTitle(QStringLiteral("Flash Color"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The colour is stored while the user is still trying colours out, so the swatch follows along.
  // The accepted colour is written once more by the connection below.
  connect(dialog, &QColorDialog::currentColorChanged, this, &FlashWindowActionView::chooseColor);
  connect(dialog, &QColorDialog::colorSelected, this, &FlashWindowActionView::chooseColor);
  dialog_ = dialog;
  // open() returns at once, so the choice arrives through the signals above and not as a result
  // here.
  dialog->open();
}

// Reads the payload at the moment of the edit, so changing the text, for example, keeps a duration
// that was altered elsewhere since the last refresh.
void FlashWindowActionView::write(const std::function<void(FlashWindowPayload&)>& change) {
  FlashWindowPayload payload = flashWindow_.get();
  change(payload);
  // Storing the payload may cause this view to be deleted; the guard keeps refresh() from running
  // on a deleted object.
  QPointer<FlashWindowActionView> self(this);
  flashWindow_.set(payload);
  if (self) refresh();
}

// Brings every control into line with the stored payload and never writes. It may run while the
// user is typing, so the number rows are touched only when their value differs.
void FlashWindowActionView::refresh() {
  const FlashWindowPayload payload = flashWindow_.get();
  const bool timed = payload.mode == FlashWindowPayload::Mode::timed;
  {
    const QSignalBlocker blocker(mode_);
    mode_->setCurrentIndex(timed ? 0 : 1);
  }
  const QColor color = displayColor(payload.color);
  colorWell_->setIcon(swatch(color, colorWell_->iconSize()));
  // The tool tip is made from the stored components, not from the QColor above, whose values have
  // been narrowed to float.
  colorWell_->setToolTip(ColorHex::format(
      RgbaColor{payload.color.red(), payload.color.green(), payload.color.blue(), payload.color.alpha()}));
  colorWell_->setProperty("color", color);
  showValue(duration_, payload.duration);
  showValue(repeats_, double(payload.repeats.value()));
  FormStyle::setText(text_, payload.text);
  showValue(fontSize_, payload.fontSize);
  showValue(cooldown_, payload.cooldownPeriod);
  // Hiding a form row takes its label along and closes the gap. Just these two rows depend on the
  // mode, and exactly one of them is visible; the duration is shown in both modes.
  form_->setRowVisible(repeats_, timed);
  form_->setRowVisible(untilAcknowledged_, !timed);
}

}  // namespace quorvel

#include "moc_FlashWindowActionView.cpp"
