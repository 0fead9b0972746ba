/*
 * Paints a channel's rounded, tinted tile with its picture, then the unseen dot and the pulsing
 * ring over it. `paint` is the entry: it calls `paintTile`, which copies a finished tile from a
 * cache or has `paintTileDirectly` render one. `pulseFrame` turns elapsed time into the scale and
 * opacity that `paint` takes for the ring. The tile and ring caches are static and unsynchronised,
 * so all painting must stay on one thread, and whatever changes the pixels must be part of their
 * keys.
 */
#include "UI/Icons/ChannelIcon.h"

#include "UI/Helpers/ImageData.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Icons/AppColors.h"
#include "UI/Icons/EmojiFont.h"
#include "UI/Icons/SymbolSet.h"

#include <QCache>
#include <QEasingCurve>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// How strongly the tile shows the item's colour over what is behind it.
constexpr double kTileOpacity = 0.15;
}  // namespace

QPainterPath ChannelIcon::iconShape(const QRectF& rect) {
  // Half the shorter side caps the radius: a 40 by 40 tile gets 12, a 10 by 10 one gets 5 and
  // becomes a circle.
  const double radius = std::min(12.0, std::min(rect.width(), rect.height()) / 2.0);
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QColor ChannelIcon::tint(const std::optional<RgbaColor>& color) {
  if (!color) return AppColors::accent();
  QColor c = color->toQColor();
  // The colour's own alpha is dropped; the tile's translucency comes from `kTileOpacity` alone.
  c.setAlphaF(1.0);
  return c;
}

bool ChannelIcon::pulseEnabled(bool showInProgressAnimation, bool enableAnimation) {
  if (!showInProgressAnimation || !enableAnimation) return false;
  // Read at each call, so a changed setting takes effect at the next one. A missing key counts as
  // on.
  return QSettings().value(QLatin1String(kShowInProgressAnimationKey), true).toBool();
}

// The ring grows from 0.96 to 1.1 while fading from 1 to 0, fast at first, then starts over.
// Halfway through a period the eased value is 0.75, giving scale 1.065 and opacity 0.25. Negative
// times count as 0.
PulseFrame ChannelIcon::pulseFrame(double elapsedSeconds) {
  double phase = std::fmod(std::max(0.0, elapsedSeconds), kPulsePeriodSeconds) / kPulsePeriodSeconds;
  const double eased = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(phase);
  return PulseFrame{0.96 + (1.1 - 0.96) * eased, 1.0 - eased};
}

// The dot overhangs the top right corner by 5% of the tile's width: 2 units on a tile 40 wide.
QRectF ChannelIcon::dotRect(const QRectF& tile) {
  const double shift = tile.width() * 0.05;
  return QRectF(tile.right() - kDotSize + shift, tile.top() - shift, kDotSize, kDotSize);
}

namespace {

// Tells pictures apart for the tile cache; none for a picture that is not worth keeping.
std::optional<QString> pictureKey(const ImageRepresentable& image, const QFont& font) {
  // The prefix keeps a system symbol and an application image of the same name apart.
  if (const auto* system = std::get_if<ImageRepresentable::System>(&image.value)) return "s:" + system->name;
  if (const auto* app = std::get_if<ImageRepresentable::Application>(&image.value)) return "a:" + app->name;
  if (const auto* bytes = std::get_if<ImageRepresentable::Bytes>(&image.value)) {
    // Hash and length stand in for the bytes, which keeps the key short.
    return QStringLiteral("b:%1:%2").arg(qHash(bytes->data)).arg(bytes->data.size());
  }
  if (const auto* emoji = std::get_if<ImageRepresentable::Emoji>(&image.value)) {
    // The emoji's font is derived from the painter's, so the family belongs in the key. The point
    // size does not, as the glyph is sized from the tile.
    return "e:" + font.family() + ":" + emoji->text;
  }
  return std::nullopt;
}

}  // namespace

RgbaColor ChannelIcon::legibleOn(const std::optional<RgbaColor>& color, const QColor& background) {
  // A margin over 3:1: the symbol's thin strokes are drawn softer than its colour.
  constexpr double kTarget = 4.3;
  auto tileOver = [&background](const QColor& c) {
    auto mix = [](double a, double b) { return kTileOpacity * a + (1 - kTileOpacity) * b; };
    return QColor::fromRgbF(mix(c.redF(), background.redF()), mix(c.greenF(), background.greenF()),
                            mix(c.blueF(), background.blueF()));
  };
  const bool darkBackground = SecondaryText::contrast(background, Qt::black) < SecondaryText::contrast(background, Qt::white);
  QColor c = tint(color);
  // The tile is tinted with the candidate colour itself, so its background is worked out again at
  // every step. The limit of 40 steps ends the search even if the target is not reached.
  for (int step = 0; step < 40 && SecondaryText::contrast(c, tileOver(c)) < kTarget; ++step)
    c = SecondaryText::stepped(c, darkBackground);
  return RgbaColor{c.redF(), c.greenF(), c.blueF(), 1.0};
}

void ChannelIcon::paintTile(QPainter& painter, const QRectF& tile, const std::optional<RgbaColor>& color,
                            const ImageRepresentable& image) {
  // Every row and sidebar item paints its tile on each repaint (and the sidebar repaints
  // while channels pulse), so finished tiles are kept per picture, colour and pixel size.
  static QCache<QString, QImage> tiles(8 * 1024 * 1024);
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(std::max(1, static_cast<int>(std::ceil(tile.width() * dpr))),
                     std::max(1, static_cast<int>(std::ceil(tile.height() * dpr))));
  const auto picture = pictureKey(image, painter.font());
  if (!picture || tile.isEmpty()) {
    paintTileDirectly(painter, tile, color, image);
    return;
  }
  // `tint` is applied before keying, so an item without a colour shares its tile with one in the
  // accent colour.
  const QString key =
      QStringLiteral("%1|%2|%3x%4|%5").arg(*picture).arg(tint(color).rgba(), 0, 16).arg(pixels.width()).arg(pixels.height()).arg(dpr);
  const QImage* cached = tiles.object(key);
  if (!cached) {
    QImage rendered(pixels, QImage::Format_ARGB32_Premultiplied);
    rendered.setDevicePixelRatio(dpr);
    rendered.fill(Qt::transparent);
    {
      QPainter tilePainter(&rendered);
      tilePainter.setFont(painter.font());
      // Fills the whole pixel grid, which may be slightly larger than the tile because of rounding
      // up; the final draw scales it back into `tile`.
      paintTileDirectly(tilePainter, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), color, image);
    }
    auto* kept = new QImage(std::move(rendered));
    const qsizetype cost = std::max<qsizetype>(1, kept->sizeInBytes());
    // `insert` takes ownership and deletes the image at once if it costs more than the whole
    // cache. This copy shares the pixels and keeps them alive for drawing in that case.
    const QImage copy = *kept;
    if (!tiles.insert(key, kept, cost)) {
      painter.drawImage(tile, copy);
      return;
    }
    cached = tiles.object(key);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(tile, *cached);
  painter.restore();
}

void ChannelIcon::paintTileDirectly(QPainter& painter, const QRectF& tile, const std::optional<RgbaColor>& color,
                                    const ImageRepresentable& image) {
  const QColor base = tint(color);
  const QPainterPath shape = iconShape(tile);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Intersecting keeps any clip the caller has set, and also crops pictures larger than the tile
  // to its rounded shape.
  painter.setClipPath(shape, Qt::IntersectClip);
  QColor fill = base;
  fill.setAlphaF(kTileOpacity);
  painter.fillPath(shape, fill);

  const double glyph = tile.width() * 0.65;
  const QRectF glyphRect(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph);
  auto drawSymbol = [&](const QString& name) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendered at device resolution to stay sharp: a tile 40 wide has a glyph of 26, which is 39
    // pixels at ratio 1.5.
    const int pixels = std::max(1, static_cast<int>(std::ceil(glyph * dpr)));
    const QImage symbol = SymbolSet::image(name, base, QSize(pixels, pixels));
    if (!symbol.isNull()) painter.drawImage(glyphRect, symbol);
  };
  // Draws the picture centred at its own size, never scaled to the tile.
  auto drawNatural = [&](const QImage& picture) {
    const QSizeF natural = picture.deviceIndependentSize();
    painter.drawImage(QRectF(tile.center().x() - natural.width() / 2, tile.center().y() - natural.height() / 2,
                             natural.width(), natural.height()),
                      picture);
  };

  if (const auto* system = std::get_if<ImageRepresentable::System>(&image.value)) {
    drawSymbol(system->name);
  } else if (const auto* app = std::get_if<ImageRepresentable::Application>(&image.value)) {
    const QImage picture(QStringLiteral(":/images/%1").arg(app->name));
    if (!picture.isNull()) drawNatural(picture);
  } else if (const auto* bytes = std::get_if<ImageRepresentable::Bytes>(&image.value)) {
    if (auto picture = imageFromData(bytes->data)) {
      drawNatural(*picture);
    } else {
      // Data that cannot be decoded as an image falls back to this symbol.
      drawSymbol(QStringLiteral("person"));
    }
  } else if (const auto* emoji = std::get_if<ImageRepresentable::Emoji>(&image.value)) {
    painter.setFont(EmojiFont::font(painter.font(), static_cast<int>(std::lround(glyph))));
    painter.setPen(Qt::black);
    painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, emoji->text);
  }
  painter.restore();
}

void ChannelIcon::paint(QPainter& painter, const QRectF& tile, const ChannelIconStyle& style,
                        std::optional<PulseFrame> pulse) {
  paintTile(painter, tile, style.color, style.image);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (style.showUnseenIndicator) {
    QColor red(Qt::red);
    red.setAlphaF(0.7);
    painter.fillPath(iconShape(dotRect(tile)), red);
  }
  if (pulse) {
    // The sidebar draws the ring of every channel hearing speech many times a second, so each
    // step of the pulse (scale and fade, in small steps) is stroked once per tile size and
    // colour and then only copied.
    static QCache<QString, QImage> rings(4 * 1024 * 1024);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding to steps of 0.005 in scale and 0.02 in opacity lets later pulses reuse the same
    // images. Scales from 0.96 to 1.1 give just 29 values; an opacity of 0.25 becomes 0.26.
    const double scale = std::round(pulse->scale * 200.0) / 200.0;
    const double opacity = std::clamp(std::round(pulse->opacity * 50.0) / 50.0, 0.0, 1.0);
    // The stroke is centred on the outline, so half of it falls outside the tile. A full scaled
    // ring width on each side leaves room for that and for soft edges.
    const double margin = kRingWidth * scale;
    const QSizeF ringSize(tile.width() * scale, tile.height() * scale);
    const QSize pixels(std::max(1, static_cast<int>(std::ceil((ringSize.width() + 2 * margin) * dpr))),
                       std::max(1, static_cast<int>(std::ceil((ringSize.height() + 2 * margin) * dpr))));
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(tile.width())
                            .arg(tile.height())
                            .arg(tint(style.color).rgba(), 0, 16)
                            .arg(dpr)
                            .arg(scale)
                            .arg(opacity);
    const QImage* ringImage = rings.object(key);
    // A fully faded ring is neither made nor drawn.
    if (!ringImage && opacity > 0) {
      auto* made = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      made->setDevicePixelRatio(dpr);
      made->fill(Qt::transparent);
      {
        QPainter ringPainter(made);
        ringPainter.setRenderHint(QPainter::Antialiasing);
        ringPainter.setOpacity(opacity);
        QPen pen(tint(style.color), kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        ringPainter.setPen(pen);
        ringPainter.setBrush(Qt::NoBrush);
        // The outline scaled about the tile's centre, as the whole ring is.
        ringPainter.scale(scale, scale);
        ringPainter.drawPath(iconShape(QRectF(QPointF(kRingWidth, kRingWidth), tile.size())));
      }
      rings.insert(key, made, std::max<qsizetype>(1, made->sizeInBytes()));
      // Looked up again because the cache owns the image and may have refused it; a null result
      // skips the ring for this paint.
      ringImage = rings.object(key);
    }
    if (ringImage) {
      const QPointF c = tile.center();
      const QSizeF logical = QSizeF(ringImage->size()) / dpr;
      // Snaps the corner to whole device pixels so the ring is copied without being resampled: at
      // ratio 2, 10.3 becomes 10.5.
      const QPointF topLeft(std::round((c.x() - ringSize.width() / 2 - margin) * dpr) / dpr,
                            std::round((c.y() - ringSize.height() / 2 - margin) * dpr) / dpr);
      painter.drawImage(QRectF(topLeft, logical), *ringImage);
    }
  }
  painter.restore();
}

}  // namespace quorvel
