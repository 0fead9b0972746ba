#pragma once

#include "AudioUtility/AudioLevelMeasurement.h"
#include "UI/Channels/ChannelViewsServices.h"

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace quorvel {

// The level bar of the indicator: a track, the level gradient revealed up to the level, and
// the peak-hold mark.
class AudioLevelMeterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr float kFloor = -60;
  static constexpr float kCeiling = 0;
  static constexpr double kBarHeight = 6;

  explicit AudioLevelMeterBar(QWidget* parent = nullptr);
  void setLevels(float rmsDBFS, float peakHoldDBFS);

  // Where a level lies on a bar `width` wide (clamped to the scale).
  static double position(float level, double width);
  // Leading edge of the peak-hold mark; none when the hold is at or below the floor.
  static std::optional<double> peakMarkPosition(float peakHoldDBFS, double width);
  static QColor peakMarkColor(float peakHoldDBFS, const QColor& foreground);
  QSize sizeHint() const override { return {120, static_cast<int>(kBarHeight)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  float rms_ = -100;
  float peakHold_ = -100;
};

// The strip under the bar that marks the "weak" and "ideal" ranges.
class MeterRangeLabels : public QWidget {
  Q_OBJECT

 public:
  static constexpr float kWeakThreshold = -37;

  explicit MeterRangeLabels(QWidget* parent = nullptr);
  // The weak/ideal boundary on a strip `width` wide.
  static double boundary(double width);
  QSize sizeHint() const override { return {120, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The live level of one input of one audio device: bar, scale strip and level in dBFS.
// Meters while shown; a new device or input restarts the meter.
class AudioLevelIndicatorView : public QWidget {
  Q_OBJECT

 public:
  AudioLevelIndicatorView(QString deviceIdentifier, std::int64_t channelIndex, LevelMeterStarter meters,
                          QWidget* parent = nullptr);
  ~AudioLevelIndicatorView() override;

  void setInput(const QString& deviceIdentifier, std::int64_t channelIndex);
  const LevelSnapshot& snapshot() const { return snapshot_; }
  bool isMetering() const { return static_cast<bool>(stop_); }
  QString levelText() const;
  static QString levelText(float rmsDBFS);
  static QString statusText(SignalStatus status);
  AudioLevelMeterBar* bar() const { return bar_; }
  QLabel* levelLabel() const { return level_; }

  // Applies a level report (what the meter's callback does).
  void applySnapshot(const LevelSnapshot& snapshot);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startMeter();
  void stopMeter();
  void updateDisplay();

  QString deviceIdentifier_;
  std::int64_t channelIndex_;
  LevelMeterStarter meters_;
  std::function<void()> stop_;
  std::uint64_t generation_ = 0;  // reports of a stopped meter are dropped
  LevelSnapshot snapshot_;
  AudioLevelMeterBar* bar_;
  MeterRangeLabels* labels_;
  QLabel* level_;
};

}  // namespace quorvel
