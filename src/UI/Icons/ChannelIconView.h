#pragma once

#include "UI/Icons/ChannelIcon.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace quorvel {

// A channel icon as a widget of `size` points, keeping to the top with 2 points above it;
// while the pulse is enabled it repaints itself about 30 times a second.
class ChannelIconView : public QWidget {
  Q_OBJECT

 public:
  explicit ChannelIconView(ChannelIconStyle style = {}, QWidget* parent = nullptr);

  const ChannelIconStyle& style() const { return style_; }
  void setStyle(const ChannelIconStyle& style);
  // Whether the ring is drawn now (flags and setting, read when the style was last set).
  bool isPulsing() const { return pulsing_; }
  // The ring of the current frame; none while resting.
  std::optional<PulseFrame> currentPulse() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updatePulse();

  ChannelIconStyle style_;
  bool pulsing_ = false;
  QElapsedTimer pulseClock_;
  QTimer frameTimer_;
};

}  // namespace quorvel
