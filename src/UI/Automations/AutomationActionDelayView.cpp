/*
 * Shows and edits one wait in seconds, stored behind a binding, by typing or by stepping. Typed
 * text waits in the field until commit() parses it; the step buttons work from the stored value,
 * not from the text. Both end in write(), which stores the number and shows it again as format()
 * renders it. The field's modified flag tells unsaved typing from shown text, so code that fills
 * the field has to keep that flag right.
 */
#include "UI/Automations/AutomationActionDelayView.h"

#include "UI/Automations/AutomationIcon.h"
#include "UI/Settings/SettingsControls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace {

// The longest wait whose millisecond count fits a signed 64-bit integer.
constexpr double kLongestWait = 9.2e15;

// Hides itself on any click outside; the owner hears of it through the hide.
class InfoPopup : public QFrame {
 public:
  InfoPopup(QWidget* owner, std::function<void()> hidden)
      : QFrame(owner, Qt::Popup), hidden_(std::move(hidden)) {
    setFrameShape(QFrame::StyledPanel);
    // A click on the info button only closes the popup; it does not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
  }

 protected:
  // Reports each hide, including one caused by a click outside, so the owner's showInfo_ does not
  // stay true for a closed popup.
  void hideEvent(QHideEvent* event) override {
    QFrame::hideEvent(event);
    if (hidden_) hidden_();
  }

 private:
  std::function<void()> hidden_;
};

// Rounds to nine decimals to stop repeated steps from gathering binary error: 0.2 + 0.1 gives
// 0.30000000000000004, which becomes 0.3.
double snapped(double value) { return std::round(value * 1e9) / 1e9; }

}  // namespace

QString AutomationActionDelayView::format(double seconds) {
  const QLocale locale;
  QString text = locale.toString(seconds, 'f', 2);
  const QString point = locale.decimalPoint();
  // Trailing zeros go first, then a bare decimal point: 1.50 becomes 1.5, and 10.00 becomes 10
  // because the point stops the loop before the whole digits.
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  // A tiny negative such as -0.001 rounds to -0.00 and is trimmed to -0; it is shown as 0s.
  if (text == QStringLiteral("-0")) text = QStringLiteral("0");
  return seconds >= 0 || text == QStringLiteral("0") ? text + QLatin1Char('s') : text;
}

std::optional<double> AutomationActionDelayView::parse(const QString& input) {
  QString text = input.trimmed();
  if (text.endsWith(QLatin1Char('s'), Qt::CaseInsensitive)) text = text.chopped(1).trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  QLocale locale;
  // Where the comma is the decimal separator, the full stop may be the group separator, and 1.500
  // would read as 1500. Rejecting groups makes that attempt fail, and the C locale then reads 1.5.
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  double value = locale.toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(value) || std::fabs(value) > kLongestWait) return std::nullopt;
  return value;
}

AutomationActionDelayView::AutomationActionDelayView(const QString& title, Binding<double> value, QWidget* parent)
    : QWidget(parent), value_(std::move(value)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  title_ = SettingsControls::plainLabel(title);
  QFont plain = title_->font();
  plain.setBold(false);
  title_->setFont(plain);
  row->addWidget(title_);

  field_ = new QLineEdit;
  field_->setAccessibleName(title);
  field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field_->setFixedWidth(kFieldWidth);
  row->addWidget(field_);

  auto* stepper = new QVBoxLayout;
  stepper->setContentsMargins(0, 0, 0, 0);
  stepper->setSpacing(0);
  up_ = new QToolButton;
  up_->setArrowType(Qt::UpArrow);
  up_->setAccessibleName(tr("Increase %1").arg(title));
  up_->setAutoRepeat(true);
  up_->setFixedSize(16, 11);
  down_ = new QToolButton;
  down_->setArrowType(Qt::DownArrow);
  down_->setAccessibleName(tr("Decrease %1").arg(title));
  down_->setAutoRepeat(true);
  down_->setFixedSize(16, 11);
  stepper->addWidget(up_);
  stepper->addWidget(down_);
  row->addLayout(stepper);

  info_ = new QToolButton;
  info_->setAutoRaise(true);
  const QIcon infoIcon = AutomationIcon::icon(QStringLiteral("info.circle"), this);
  if (infoIcon.isNull()) info_->setText(QStringLiteral("\u24D8"));
  else info_->setIcon(infoIcon);
  info_->setAccessibleName(tr("About %1").arg(title));
  row->addWidget(info_);

  // If setShowInfo() itself hides the popup, showInfo_ is already false, so this callback returns
  // at once.
  popup_ = new InfoPopup(this, [this] { setShowInfo(false); });
  auto* popupLayout = new QVBoxLayout(popup_);
  infoText_ = SettingsControls::plainLabel(tr("The time after the previous step completes, before this one begins."));
  infoText_->setWordWrap(true);
  infoText_->setFixedWidth(150);
  QFont caption = infoText_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  infoText_->setFont(caption);
  popupLayout->addWidget(infoText_);

  connect(field_, &QLineEdit::editingFinished, this, &AutomationActionDelayView::commit);
  connect(up_, &QToolButton::clicked, this, &AutomationActionDelayView::stepUp);
  connect(down_, &QToolButton::clicked, this, &AutomationActionDelayView::stepDown);
  connect(info_, &QToolButton::clicked, this, [this] { setShowInfo(!showInfo_); });
  refresh();
}

void AutomationActionDelayView::refresh() {
  const double value = value_.get();
  // Unsaved typing in the focused field is kept; in other cases the field follows the stored
  // value.
  if (!field_->hasFocus() || !field_->isModified()) SettingsControls::setText(field_, format(value));
  up_->setEnabled(value < kStepperMaximum);
  down_->setEnabled(value > kStepperMinimum);
}

void AutomationActionDelayView::write(double seconds) {
  value_.set(seconds);
  // Cleared before the refresh, which would otherwise keep the typed text. The value is read back
  // from the binding, so the field shows what was really stored.
  field_->setModified(false);
  SettingsControls::setText(field_, format(value_.get()));
  refresh();
}

void AutomationActionDelayView::commit() {
  // editingFinished comes on Return and again on leaving the field. Without this check an
  // untouched field would also store its rounded text, turning 1.234 into 1.23.
  if (!field_->isModified()) return;
  if (const auto seconds = parse(field_->text())) {
    write(*seconds);
  } else {
    // Unreadable: the stored wait stays, and the field shows it again.
    field_->setModified(false);
    SettingsControls::setText(field_, format(value_.get()));
  }
}

void AutomationActionDelayView::stepUp() {
  const double value = value_.get();
  if (value >= kStepperMaximum) return;
  // A value below the range is first raised to one step under the minimum, so -3 becomes -0.1 +
  // 0.1 = 0. Near the top the result is capped: 9.95 gives 10, not 10.05.
  write(std::min(snapped(std::max(value, kStepperMinimum - kStep) + kStep), kStepperMaximum));
}

void AutomationActionDelayView::stepDown() {
  const double value = value_.get();
  if (value <= kStepperMinimum) return;
  // The mirror of stepUp(): 25 is first lowered to 10.1, so one click lands on 10 instead of 24.9.
  write(std::max(snapped(std::min(value, kStepperMaximum + kStep) - kStep), kStepperMinimum));
}

void AutomationActionDelayView::setShowInfo(bool show) {
  if (show == showInfo_) return;
  // Set before the popup is shown or hidden, because hiding calls back into this method.
  showInfo_ = show;
  if (show) {
    popup_->adjustSize();
    popup_->move(info_->mapToGlobal(QPoint(0, info_->height())));
    popup_->show();
  } else if (popup_->isVisible()) {
    popup_->hide();
  }
}

}  // namespace quorvel

#include "moc_AutomationActionDelayView.cpp"
