/*
 * Turns SVG symbols from the application's resources into images and icons of a requested colour
 * and size. Requests go through svgSource(), which keeps the source text by name, and then
 * image(), which puts the colours into the text, renders it and keeps the result. icon() fixes its
 * colour when it is made, while paletteIcon() hands the work to an engine that asks for the colour
 * at each drawing. Both caches are plain statics without a lock, hence the single-thread rule.
 */
#include "UI/Icons/SymbolSet.h"

#include "UI/Helpers/PaintedIconEngine.h"
#include "UI/Helpers/SecondaryText.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// Q_INIT_RESOURCE must be used outside any namespace, so it has this function of its own before
// quorvel opens.
static void initSymbolResources() { Q_INIT_RESOURCE(QuorvelSymbols); }

namespace quorvel {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

// The SVG text of a symbol, loaded once per name.
const QByteArray* svgSource(const QString& name) {
  static bool initialised = false;
  if (!initialised) {
    initSymbolResources();
    initialised = true;
  }
  static QHash<QString, QByteArray> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    QFile file(resourcePath(name));
    QByteArray data;
    // A name with a slash would reach another resource folder, so it counts as unknown. Failures
    // are stored as empty data too, so an unknown name is looked up only once.
    if (!name.contains(QLatin1Char('/')) && file.open(QIODevice::ReadOnly)) data = file.readAll();
    it = cache.insert(name, data);
  }
  // The pointer leads into the hash, and a later call that inserts another name may move the data,
  // so use it at once and do not keep it.
  return it->isEmpty() ? nullptr : &*it;
}

// Asks the application palette for its colour at every drawing.
class PaletteSymbolEngine : public QIconEngine {
 public:
  PaletteSymbolEngine(QString name, QPalette::ColorRole role) : name_(std::move(name)), role_(role) {}

  QIconEngine* clone() const override { return new PaletteSymbolEngine(name_, role_); }
  QString key() const override { return QStringLiteral("quorvel-palette-symbol"); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // Rendering at the device's own resolution keeps the symbol sharp: a 16x16 rectangle at ratio
    // 1.5 needs a 24x24 image, which is then drawn back into the 16x16 rectangle.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage drawn = SymbolSet::image(name_, color(mode), (QSizeF(rect.size()) * ratio).toSize());
    drawn.setDevicePixelRatio(ratio);
    painter->drawImage(rect, drawn);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return QPixmap::fromImage(SymbolSet::image(name_, color(mode), size));
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pixmap = QPixmap::fromImage(SymbolSet::image(name_, color(mode), (QSizeF(size) * scale).toSize()));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

 private:
  QColor color(QIcon::Mode mode) const { return PaintedIconEngine::paletteSymbolColor(role_, mode); }

  QString name_;
  QPalette::ColorRole role_;
};

}  // namespace

bool SymbolSet::contains(const QString& name) { return svgSource(name) != nullptr; }

QStringList SymbolSet::names() {
  // Called only for its side effect of registering the resources; without it the folder could
  // still be empty when listed.
  svgSource(QStringLiteral("person"));
  QStringList result;
  for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
    result << file.chopped(4);
  }
  return result;
}

QImage SymbolSet::image(const QString& name, const QColor& color, const QSize& size) {
  const QByteArray* source = svgSource(name);
  if (!source || size.isEmpty()) return {};
  // Rows and sidebar items draw the same few symbols on every paint; SVG rendering is the
  // expensive part, so finished images are kept (bounded by their bytes).
  static QCache<QString, QImage> rendered(8 * 1024 * 1024);
  // The key holds all that affects the pixels, alpha included: opaque #336699 at 32x32 gives
  // "person|ff336699|32x32".
  const QString key = QStringLiteral("%1|%2|%3x%4")
                          .arg(name)
                          .arg(color.rgba(), 0, 16)
                          .arg(size.width())
                          .arg(size.height());
  if (const QImage* cached = rendered.object(key)) return *cached;
  QByteArray svg = *source;
  svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  // What is cut out of a filled shape (the arrow on a disc) takes black or white, whichever
  // stands out more from the fill.
  const QColor knockout = SecondaryText::contrast(color, Qt::black) > SecondaryText::contrast(color, Qt::white)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
  svg.replace("knockoutColor", knockout.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(svg);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is copied into the cache.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // HexRgb leaves out the alpha, so the SVG is drawn with opaque colours and the transparency is
    // applied here.
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  // The cost is in bytes: a 32x32 image takes 4096, so 2048 of them fill the 8 MiB. The cache owns
  // its copy and may drop it at any time, so the caller gets a separate QImage.
  rendered.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
  return image;
}

QIcon SymbolSet::paletteIcon(const QString& name, QPalette::ColorRole role) {
  if (!contains(name)) return {};
  return QIcon(new PaletteSymbolEngine(name, role));
}

QIcon SymbolSet::icon(const QString& name, const QColor& color, int size) {
  if (!contains(name)) return {};
  QIcon icon;
  // Size 16 yields pixmaps of 16 and 32 pixels; the second has ratio 2, so it still measures 16
  // points.
  for (int scale : {1, 2}) {
    const QSize pixels(size * scale, size * scale);
    QPixmap normal = QPixmap::fromImage(image(name, color, pixels));
    normal.setDevicePixelRatio(scale);
    icon.addPixmap(normal, QIcon::Normal);
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.35);
    QPixmap disabled = QPixmap::fromImage(image(name, faded, pixels));
    disabled.setDevicePixelRatio(scale);
    icon.addPixmap(disabled, QIcon::Disabled);
  }
  return icon;
}

}  // namespace quorvel
