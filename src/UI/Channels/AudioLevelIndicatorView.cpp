/*
 * Shows the level of one audio input as a gradient bar, a range strip and a text label, and runs a
 * meter only while the view is visible. Showing the view starts the meter, whose reports pass
 * through applySnapshot() to updateDisplay(); hiding or destroying it stops the meter and resets
 * the display. The stop function doubles as the running flag, and a generation number rejects
 * reports from earlier meters. Bar and strip share one linear scale, so their marks line up.
 */
#include "UI/Channels/AudioLevelIndicatorView.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

AudioLevelMeterBar::AudioLevelMeterBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(static_cast<int>(kBarHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AudioLevelMeterBar::setLevels(float rmsDBFS, float peakHoldDBFS) {
  // Repeated reports of the same levels cause no repaint.
  if (rms_ == rmsDBFS && peakHold_ == peakHoldDBFS) return;
  rms_ = rmsDBFS;
  peakHold_ = peakHoldDBFS;
  update();
}

// Maps the scale linearly onto the width after clamping: on a bar 120 wide, -30 lands at 60, while
// -100 lands at 0 and +3 at 120.
double AudioLevelMeterBar::position(float level, double width) {
  const float clamped = std::min(kCeiling, std::max(level, kFloor));
  return (clamped - kFloor) / (kCeiling - kFloor) * width;
}

std::optional<double> AudioLevelMeterBar::peakMarkPosition(float peakHoldDBFS, double width) {
  // Written as a negated comparison so that NaN also yields no mark.
  if (!(peakHoldDBFS > kFloor)) return std::nullopt;
  // The mark is 2 wide, so its leading edge stops 2 short of the end: at level 0 on a bar 120 wide
  // it starts at 118, not 120.
  return std::min(position(peakHoldDBFS, width), width - 2);
}

QColor AudioLevelMeterBar::peakMarkColor(float peakHoldDBFS, const QColor& foreground) {
  // Exactly -3 still takes the half-transparent foreground; only levels above it turn red.
  return peakHoldDBFS > -3 ? QColor(Qt::red) : withAlpha(foreground, 0.5);
}

void AudioLevelMeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double width = this->width();
  const QRectF track(0, 0, width, kBarHeight);
  const QColor foreground = palette().color(QPalette::WindowText);
  const QPainterPath shape = rounded(track, kBarHeight / 2);
  painter.fillPath(shape, withAlpha(foreground, 0.08));

  const double fill = std::max(0.0, position(rms_, width));
  if (fill > 0) {
    // The gradient spans the full bar, not the filled part, so a colour always stands for the same
    // level. The stop at 0.8, for instance, lies at -12 dBFS.
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0.0, QColor::fromRgbF(0.18f, 0.72f, 0.30f));
    gradient.setColorAt(0.3, QColor::fromRgbF(0.30f, 0.82f, 0.35f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.70f, 0.82f, 0.22f));
    gradient.setColorAt(0.65, QColor::fromRgbF(0.85f, 0.82f, 0.20f));
    gradient.setColorAt(0.8, QColor::fromRgbF(0.95f, 0.55f, 0.15f));
    gradient.setColorAt(0.92, QColor::fromRgbF(0.92f, 0.20f, 0.18f));
    gradient.setColorAt(1.0, QColor::fromRgbF(1.0f, 0.1f, 0.1f));
    QPainterPath revealed;
    revealed.addRect(QRectF(0, 0, fill, kBarHeight));
    // Intersecting with the track keeps the rounded left end while the fill is cut straight at the
    // level.
    painter.fillPath(shape.intersected(revealed), gradient);
  }
  if (const auto mark = peakMarkPosition(peakHold_, width)) {
    painter.fillPath(rounded(QRectF(*mark, 0, 2, kBarHeight), 0.5), peakMarkColor(peakHold_, foreground));
  }
}

MeterRangeLabels::MeterRangeLabels(QWidget* parent) : QWidget(parent) {
  setFixedHeight(16);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Uses the bar's own floor and ceiling: on a strip 120 wide the boundary is 23 / 60 * 120 = 46.
double MeterRangeLabels::boundary(double width) {
  return (kWeakThreshold - AudioLevelMeterBar::kFloor) / (AudioLevelMeterBar::kCeiling - AudioLevelMeterBar::kFloor) *
         width;
}

void MeterRangeLabels::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double width = this->width();
  const double x = boundary(width);
  const QColor foreground = palette().color(QPalette::WindowText);
  for (double tick : {0.0, x, width - 0.5}) painter.fillRect(QRectF(tick, 0, 0.5, 4), withAlpha(foreground, 0.2));
  QFont font = this->font();
  font.setPixelSize(9);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(QRectF(0, 5, x, 11), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("weak"));
  painter.drawText(QRectF(x, 5, width - x, 11), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("ideal"));
}

AudioLevelIndicatorView::AudioLevelIndicatorView(QString deviceIdentifier, std::int64_t channelIndex,
                                                 LevelMeterStarter meters, QWidget* parent)
    : QWidget(parent),
      deviceIdentifier_(std::move(deviceIdentifier)),
      channelIndex_(channelIndex),
      meters_(meters ? std::move(meters) : ChannelViewsServices::audioCaptureMeters()) {
  setObjectName(QStringLiteral("audioLevelIndicator"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  bar_ = new AudioLevelMeterBar;
  labels_ = new MeterRangeLabels;
  column->addWidget(bar_);
  column->addWidget(labels_);
  row->addLayout(column, 1);
  level_ = new QLabel;
  level_->setTextFormat(Qt::PlainText);
  // A fixed width keeps the bar from changing size as the digits change.
  level_->setFixedWidth(62);
  level_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QFont font = level_->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  font.setStyleHint(QFont::Monospace);
  level_->setFont(font);
  level_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(level_, 0, Qt::AlignTop);
  updateDisplay();
}

AudioLevelIndicatorView::~AudioLevelIndicatorView() { stopMeter(); }

void AudioLevelIndicatorView::setInput(const QString& deviceIdentifier, std::int64_t channelIndex) {
  if (deviceIdentifier == deviceIdentifier_ && channelIndex == channelIndex_) return;
  deviceIdentifier_ = deviceIdentifier;
  channelIndex_ = channelIndex;
  // A hidden view only stores the new input; showEvent() starts the meter with it later.
  if (isVisible()) {
    stopMeter();
    startMeter();
  }
}

QString AudioLevelIndicatorView::levelText(float rmsDBFS) {
  // The floor itself counts as silence, so -60 shows the infinity sign and -59.9 shows its number.
  if (rmsDBFS <= -60) return QStringLiteral("-∞ dBFS");
  return QString::asprintf("%.1f dBFS", static_cast<double>(rmsDBFS));
}

QString AudioLevelIndicatorView::levelText() const { return levelText(snapshot_.rmsDBFS); }

QString AudioLevelIndicatorView::statusText(SignalStatus status) {
  switch (status) {
    case SignalStatus::noSignal: return QStringLiteral("No Signal");
    case SignalStatus::weak: return QStringLiteral("Weak Signal");
    case SignalStatus::optimal: return QStringLiteral("Optimal");
    case SignalStatus::clipping: return QStringLiteral("Clipping");
  }
  return {};
}

void AudioLevelIndicatorView::applySnapshot(const LevelSnapshot& snapshot) {
  snapshot_ = snapshot;
  updateDisplay();
}

void AudioLevelIndicatorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startMeter();
}

void AudioLevelIndicatorView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopMeter();
}

void AudioLevelIndicatorView::startMeter() {
  if (stop_) stopMeter();
  // Taken before the meter starts, so a report delivered during the call below already matches.
  const std::uint64_t generation = ++generation_;
  QPointer<AudioLevelIndicatorView> self(this);
  stop_ = meters_(deviceIdentifier_, channelIndex_, [self, generation](const LevelSnapshot& snapshot) {
    if (self && self->generation_ == generation) self->applySnapshot(snapshot);
  });
  // A starter may return no stop function; the placeholder keeps isMetering() true and lets
  // stopMeter() do its reset.
  if (!stop_) stop_ = [] {};
}

// Does nothing when no meter runs, so hiding and then destroying the view stops it once. The
// generation moves on and stop_ is cleared before stop() is called, so a late report is ignored
// and a nested call returns early.
void AudioLevelIndicatorView::stopMeter() {
  if (!stop_) return;
  ++generation_;
  auto stop = std::move(stop_);
  stop_ = nullptr;
  snapshot_ = LevelSnapshot{};
  updateDisplay();
  stop();
}

void AudioLevelIndicatorView::updateDisplay() {
  bar_->setLevels(snapshot_.rmsDBFS, snapshot_.peakHoldDBFS);
  level_->setText(levelText());
  setAccessibleName(QStringLiteral("Audio signal: ") + statusText(snapshot_.signalStatus) + QStringLiteral(", ") +
                    levelText());
}

}  // namespace quorvel

#include "moc_AudioLevelIndicatorView.cpp"
