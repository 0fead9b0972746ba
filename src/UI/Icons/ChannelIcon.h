#pragma once

#include "DocumentSchema/RgbaColor.h"
#include "Model/ImageRepresentable.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

namespace quorvel {

// The settings key that switches the pulsing in-progress ring of channel icons.
inline constexpr const char* kShowInProgressAnimationKey = "showInProgressAnimation";

// What one channel icon shows: the picture on a lightly tinted rounded tile in the item's
// colour (the accent colour when none), an optional unseen dot and an optional pulse ring.
struct ChannelIconStyle {
  double size = 34;
  std::optional<RgbaColor> color;
  ImageRepresentable image = ImageRepresentable::system(QStringLiteral("person"));
  bool showUnseenIndicator = false;
  bool showInProgressAnimation = false;
  bool enableAnimation = false;
};

// One moment of the pulse: the ring's scale about the tile's centre and its opacity.
struct PulseFrame {
  double scale = 0.96;
  double opacity = 1.0;
  bool operator==(const PulseFrame&) const = default;
};

struct ChannelIcon {
  static constexpr double kPulsePeriodSeconds = 1.3;
  static constexpr double kRingWidth = 1.5;
  static constexpr double kDotSize = 5.5;

  // The shared rounded tile outline: radius 12, limited to half the shorter side.
  static QPainterPath iconShape(const QRectF& rect);
  static QColor tint(const std::optional<RgbaColor>& color);
  // The item's colour lightened or darkened as little as needed for its symbol to stand out
  // 3:1 from its tile drawn on `background` (the tile is the colour faintly over it).
  static RgbaColor legibleOn(const std::optional<RgbaColor>& color, const QColor& background);
  // Whether the ring shows: both flags and the stored setting (read now, default on).
  static bool pulseEnabled(bool showInProgressAnimation, bool enableAnimation);
  static bool pulseEnabled(const ChannelIconStyle& style) {
    return pulseEnabled(style.showInProgressAnimation, style.enableAnimation);
  }
  // The ring at `elapsed` seconds into the repeating 1.3 s ease-out cycle.
  static PulseFrame pulseFrame(double elapsedSeconds);
  // The unseen dot's rectangle for a tile at `tile`: top-trailing, moved out by 5 % of the size.
  static QRectF dotRect(const QRectF& tile);

  // The tile alone, in `tile`.
  static void paintTile(QPainter& painter, const QRectF& tile, const std::optional<RgbaColor>& color,
                        const ImageRepresentable& image);
  // The same without the cache of finished tiles.
  static void paintTileDirectly(QPainter& painter, const QRectF& tile, const std::optional<RgbaColor>& color,
                                const ImageRepresentable& image);
  // Tile, dot and (when `pulse` is given) the ring.
  static void paint(QPainter& painter, const QRectF& tile, const ChannelIconStyle& style,
                    std::optional<PulseFrame> pulse);
};

}  // namespace quorvel
